#include "core/win/hid_libraries_win32.h"

#include <string>
#include <utility>

namespace ventiq::win {
namespace {

template <typename Function>
bool Resolve(const UniqueModule& library, const char* name, Function& entry) {
  entry = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library.Get(), name)));
  return entry != nullptr;
}

}  // namespace

UniqueModule LoadSystemLibrary(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
  if (length == 0 || length >= path.size()) return UniqueModule();
  path.resize(length);
  path += L'\\';
  path += name;
  // The full path keeps the search order away from the library itself, the
  // flag from the libraries it imports. A Windows 7 without update KB2533623
  // refuses the flag.
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) library = LoadLibraryW(path.c_str());
  return UniqueModule(library);
}

const HidEntryPoints* HidLibraries::Get() {
  if (loaded_) return &entries_;
  UniqueModule hid = LoadSystemLibrary(hidName_);
  UniqueModule setupapi = LoadSystemLibrary(setupapiName_);
  if (!hid || !setupapi) return nullptr;
  HidEntryPoints entries;
  const bool resolved = Resolve(hid, "HidD_GetHidGuid", entries.GetHidGuid) &&
                        Resolve(hid, "HidD_GetAttributes", entries.GetAttributes) &&
                        Resolve(hid, "HidD_GetPreparsedData", entries.GetPreparsedData) &&
                        Resolve(hid, "HidD_FreePreparsedData", entries.FreePreparsedData) &&
                        Resolve(hid, "HidP_GetCaps", entries.GetCaps) &&
                        Resolve(setupapi, "SetupDiGetClassDevsA", entries.GetClassDevs) &&
                        Resolve(setupapi, "SetupDiEnumDeviceInterfaces", entries.EnumDeviceInterfaces) &&
                        Resolve(setupapi, "SetupDiGetDeviceInterfaceDetailA", entries.GetDeviceInterfaceDetail) &&
                        Resolve(setupapi, "SetupDiDestroyDeviceInfoList", entries.DestroyDeviceInfoList);
  if (!resolved) return nullptr;
  hid_ = std::move(hid);
  setupapi_ = std::move(setupapi);
  entries_ = entries;
  loaded_ = true;
  return &entries_;
}

}  // namespace ventiq::win
