// The replacement setupapi.dll of the test and demo prefixes: the present HID
// interfaces are those the receiver emulator serves, each a pipe path. Wine's
// own user32 and gdi32 also call into setupapi.dll (for display and input
// devices); those calls find no device here.
#include <windows.h>
#include <setupapi.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/receiver_emulator/emulator_link.h"

namespace ventiq::emulator {
namespace {

constexpr GUID kHidInterfaceClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr DWORD kSetTag = 0x56455354;

// A device information set: the interface paths present when it was made.
struct DeviceSet {
  DWORD tag = kSetTag;
  std::vector<std::string> paths;
};

DeviceSet* AsSet(HDEVINFO handle) {
  auto* set = static_cast<DeviceSet*>(handle);
  return set && handle != INVALID_HANDLE_VALUE && set->tag == kSetTag ? set : nullptr;
}

HDEVINFO NewSet(std::vector<std::string> paths) {
  auto set = std::make_unique<DeviceSet>();
  set->paths = std::move(paths);
  // The caller owns it until SetupDiDestroyDeviceInfoList.
  return set.release();
}

std::vector<std::string> PresentHidInterfaces() {
  std::vector<std::string> paths;
  const std::optional<std::string> session = SessionFromEnvironment();
  if (!session) return paths;
  const std::optional<std::string> names = AskEmulator(*session, "list");
  if (!names) return paths;
  std::size_t start = 0;
  while (start < names->size()) {
    const std::size_t end = names->find('\n', start);
    const std::string name = names->substr(start, end - start);
    if (!name.empty()) paths.push_back(InterfacePipe(*session, name));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return paths;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace
}  // namespace ventiq::emulator

using namespace ventiq::emulator;

extern "C" {

HDEVINFO WINAPI EmuSetupDiGetClassDevsA(const GUID* classGuid, PCSTR, HWND, DWORD flags) {
  const bool hidInterfaces = classGuid && IsEqualGUID(*classGuid, kHidInterfaceClass) &&
                             (flags & DIGCF_DEVICEINTERFACE) != 0;
  return NewSet(hidInterfaces ? PresentHidInterfaces() : std::vector<std::string>());
}

HDEVINFO WINAPI EmuSetupDiGetClassDevsW(const GUID*, PCWSTR, HWND, DWORD) { return NewSet({}); }

HDEVINFO WINAPI EmuSetupDiCreateDeviceInfoList(const GUID*, HWND) { return NewSet({}); }

BOOL WINAPI EmuSetupDiDestroyDeviceInfoList(HDEVINFO handle) {
  DeviceSet* set = AsSet(handle);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  set->tag = 0;
  std::unique_ptr<DeviceSet> owned(set);
  return TRUE;
}

BOOL WINAPI EmuSetupDiEnumDeviceInterfaces(HDEVINFO handle, SP_DEVINFO_DATA*, const GUID* interfaceClass, DWORD index,
                                           SP_DEVICE_INTERFACE_DATA* data) {
  const DeviceSet* set = AsSet(handle);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  // The system checks the record's size as the caller's bitness has it.
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  if (!interfaceClass || !IsEqualGUID(*interfaceClass, kHidInterfaceClass) || index >= set->paths.size()) {
    return Fail(ERROR_NO_MORE_ITEMS);
  }
  data->InterfaceClassGuid = kHidInterfaceClass;
  data->Flags = SPINT_ACTIVE;
  // Which interface the detail query is about.
  data->Reserved = index + 1;
  return TRUE;
}

BOOL WINAPI EmuSetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, SP_DEVICE_INTERFACE_DATA* data,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required,
                                                SP_DEVINFO_DATA*) {
  const DeviceSet* set = AsSet(handle);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  if (!data || data->Reserved == 0 || data->Reserved > set->paths.size()) return Fail(ERROR_INVALID_PARAMETER);
  const std::string& path = set->paths[data->Reserved - 1];
  const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
  if (required) *required = needed;
  if (!detail) return Fail(size == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
  if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return Fail(ERROR_INVALID_USER_BUFFER);
  if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL WINAPI EmuSetupDiEnumDeviceInfo(HDEVINFO handle, DWORD, SP_DEVINFO_DATA*) {
  return Fail(AsSet(handle) ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE);
}

BOOL WINAPI EmuSetupDiOpenDeviceInfoW(HDEVINFO, PCWSTR, HWND, DWORD, SP_DEVINFO_DATA*) {
  return Fail(ERROR_NO_SUCH_DEVINST);
}

BOOL WINAPI EmuSetupDiGetDevicePropertyW(HDEVINFO, SP_DEVINFO_DATA*, const void*, ULONG*, BYTE*, DWORD, DWORD*,
                                         DWORD) {
  return Fail(ERROR_NOT_FOUND);
}

}  // extern "C"
