#pragma once

#include <windows.h>
// The device-setup and HID headers need windows.h first; this hidsdi.h
// declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include "core/win/owners.h"

namespace ventiq::win {

// Loads `name` from the system folder and from nowhere else: a library of that
// name beside the program or the plug-in is never taken. Null when it fails.
UniqueModule LoadSystemLibrary(const wchar_t* name);

// The entry points of hid.dll and setupapi.dll that the receiver link calls.
struct HidEntryPoints {
  decltype(&::HidD_GetHidGuid) GetHidGuid = nullptr;
  decltype(&::HidD_GetAttributes) GetAttributes = nullptr;
  decltype(&::HidD_GetPreparsedData) GetPreparsedData = nullptr;
  decltype(&::HidD_FreePreparsedData) FreePreparsedData = nullptr;
  decltype(&::HidP_GetCaps) GetCaps = nullptr;
  decltype(&::SetupDiGetClassDevsA) GetClassDevs = nullptr;
  decltype(&::SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces = nullptr;
  decltype(&::SetupDiGetDeviceInterfaceDetailA) GetDeviceInterfaceDetail = nullptr;
  decltype(&::SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;
};

// hid.dll and setupapi.dll, neither of them a protected system library, so
// they are not linked: they are loaded from the system folder when the link
// first needs them, and held until this owner goes. Whatever thread asks
// first loads them; one owner serves one thread at a time.
class HidLibraries {
 public:
  // The libraries' file names in the system folder; the tests name others.
  explicit HidLibraries(const wchar_t* hid = L"hid.dll", const wchar_t* setupapi = L"setupapi.dll")
      : hidName_(hid), setupapiName_(setupapi) {}

  // Every entry point, the libraries loaded on the first call; null while
  // either library or any entry point cannot be had (the next call tries again).
  const HidEntryPoints* Get();

 private:
  const wchar_t* hidName_;
  const wchar_t* setupapiName_;
  UniqueModule hid_;
  UniqueModule setupapi_;
  HidEntryPoints entries_{};
  bool loaded_ = false;
};

}  // namespace ventiq::win
