#include "core/win/hid_platform_win32.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace ventiq::win {

// The records the device-setup and HID calls check by their size field. The
// 32-bit build is the one shipped, and Windows refuses any other size there,
// which a machine that cannot run 32-bit programs would never show.
#if defined(_WIN64)
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
#else
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28, "a 32-bit caller passes cbSize 28");
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5, "a 32-bit caller passes cbSize 5");
#endif
static_assert(sizeof(HIDD_ATTRIBUTES) == 12);

namespace {

HANDLE AsHandle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }
NativeHandle AsNative(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<NativeHandle>(handle);
}

}  // namespace

Win32HidPlatform::Win32HidPlatform(HidLibraries libraries)
    : libraries_(std::move(libraries)),
      overlapped_(std::make_unique<OVERLAPPED>()),
      writeOverlapped_(std::make_unique<OVERLAPPED>()),
      writeReport_(std::make_unique<std::vector<std::uint8_t>>()) {
  // One security record for every open and for the event: no descriptor, inheritable.
  security_.nLength = sizeof(SECURITY_ATTRIBUTES);
  security_.lpSecurityDescriptor = nullptr;
  security_.bInheritHandle = TRUE;
}

Win32HidPlatform::~Win32HidPlatform() {
  // The overlapped record goes with this object unless a read may still complete into it.
  if (pendingRead_ != kNoHandle && !EndCancelledRead(pendingRead_)) GiveUpRead();
}

NativeHandle Win32HidPlatform::GetPresentHidInterfaces() {
  // Without the system's libraries no receiver can be found.
  const HidEntryPoints* hid = libraries_.Get();
  if (hid == nullptr) return kNoHandle;
  hid->GetHidGuid(&hidGuid_);
  return AsNative(hid->GetClassDevs(&hidGuid_, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
}

std::optional<std::string> Win32HidPlatform::GetInterfacePath(NativeHandle interfaces, std::uint32_t index) {
  const HidEntryPoints* hid = libraries_.Get();
  if (hid == nullptr) return std::nullopt;
  const HDEVINFO set = AsHandle(interfaces);
  SP_DEVICE_INTERFACE_DATA interfaceData{};
  interfaceData.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
  if (!hid->EnumDeviceInterfaces(set, nullptr, &hidGuid_, index, &interfaceData)) return std::nullopt;

  DWORD size = 0;
  hid->GetDeviceInterfaceDetail(set, &interfaceData, nullptr, 0, &size, nullptr);
  if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return std::string();
  // Zero-filled, one byte more than asked, and aligned for the record's cbSize.
  std::vector<DWORD> buffer((size + 1 + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  if (!hid->GetDeviceInterfaceDetail(set, &interfaceData, detail, size, &size, nullptr)) return std::string();
  return std::string(detail->DevicePath);
}

void Win32HidPlatform::DestroyDeviceInfoList(NativeHandle interfaces) {
  if (const HidEntryPoints* hid = libraries_.Get()) hid->DestroyDeviceInfoList(AsHandle(interfaces));
}

NativeHandle Win32HidPlatform::OpenDevice(const std::string& path, bool overlapped) {
  return AsNative(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &security_, OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr));
}

void Win32HidPlatform::GetAttributes(NativeHandle device, HidAttributes& attributes) {
  const HidEntryPoints* hid = libraries_.Get();
  if (hid == nullptr) return;
  HIDD_ATTRIBUTES queried{};
  queried.Size = sizeof(HIDD_ATTRIBUTES);
  queried.VendorID = attributes.VendorID;
  queried.ProductID = attributes.ProductID;
  if (hid->GetAttributes(AsHandle(device), &queried)) {
    attributes.VendorID = queried.VendorID;
    attributes.ProductID = queried.ProductID;
  }
}

NativeHandle Win32HidPlatform::GetPreparsedData(NativeHandle device) {
  const HidEntryPoints* hid = libraries_.Get();
  if (hid == nullptr) return kNoHandle;
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!hid->GetPreparsedData(AsHandle(device), &preparsed)) return kNoHandle;
  return reinterpret_cast<NativeHandle>(preparsed);
}

std::optional<HidCaps> Win32HidPlatform::GetCaps(NativeHandle preparsedData) {
  const HidEntryPoints* hid = libraries_.Get();
  if (hid == nullptr) return std::nullopt;
  HIDP_CAPS caps{};
  if (hid->GetCaps(reinterpret_cast<PHIDP_PREPARSED_DATA>(preparsedData), &caps) != HIDP_STATUS_SUCCESS) {
    return std::nullopt;
  }
  return HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength};
}

void Win32HidPlatform::FreePreparsedData(NativeHandle preparsedData) {
  if (const HidEntryPoints* hid = libraries_.Get()) {
    hid->FreePreparsedData(reinterpret_cast<PHIDP_PREPARSED_DATA>(preparsedData));
  }
}

NativeHandle Win32HidPlatform::CreateReadEvent() {
  return reinterpret_cast<NativeHandle>(CreateEventA(&security_, TRUE, TRUE, nullptr));
}

void Win32HidPlatform::CloseHandle(NativeHandle handle) {
  if (handle == pendingRead_) pendingRead_ = kNoHandle;
  ::CloseHandle(AsHandle(handle));
}

bool Win32HidPlatform::WriteReport(NativeHandle device, std::span<const std::uint8_t> report) {
  // A receiver that stops taking output reports would hold a synchronous
  // write, and with it the front end's thread, for good.
  if (!writeEvent_) writeEvent_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!writeEvent_) return false;
  writeReport_->assign(report.begin(), report.end());
  *writeOverlapped_ = OVERLAPPED{};
  writeOverlapped_->hEvent = writeEvent_.Get();
  const HANDLE handle = AsHandle(device);
  if (!WriteFile(handle, writeReport_->data(), static_cast<DWORD>(writeReport_->size()), nullptr,
                 writeOverlapped_.get())) {
    if (GetLastError() != ERROR_IO_PENDING) return false;
    if (::WaitForSingleObject(writeEvent_.Get(), kWriteTimeoutMilliseconds) != WAIT_OBJECT_0) {
      CancelIo(handle);
      // The cancelled write ends with ERROR_OPERATION_ABORTED and sets the
      // event; until then its record and report belong to it.
      if (::WaitForSingleObject(writeEvent_.Get(), kCancelWaitMilliseconds) != WAIT_OBJECT_0) {
        GiveUpWrite();
        return false;
      }
      DWORD ignored = 0;
      GetOverlappedResult(handle, writeOverlapped_.get(), &ignored, FALSE);
      return false;
    }
  }
  DWORD written = 0;
  return GetOverlappedResult(handle, writeOverlapped_.get(), &written, FALSE) && written == report.size();
}

void Win32HidPlatform::SetReadOverlapped(NativeHandle event) {
  *overlapped_ = OVERLAPPED{};
  overlapped_->Offset = 0;
  overlapped_->OffsetHigh = 0;
  overlapped_->hEvent = AsHandle(event);
}

void Win32HidPlatform::StartRead(NativeHandle readHandle, std::span<std::uint8_t> buffer) {
  DWORD read = 0;
  if (ReadFile(AsHandle(readHandle), buffer.data(), static_cast<DWORD>(buffer.size()), &read, overlapped_.get()) ||
      GetLastError() == ERROR_IO_PENDING) {
    pendingRead_ = readHandle;
  }
}

std::uint32_t Win32HidPlatform::WaitForSingleObject(NativeHandle event, std::uint32_t milliseconds) {
  const DWORD result = ::WaitForSingleObject(AsHandle(event), milliseconds);
  if (result == WAIT_OBJECT_0) pendingRead_ = kNoHandle;
  return result;
}

void Win32HidPlatform::ResetEvent(NativeHandle event) { ::ResetEvent(AsHandle(event)); }

bool Win32HidPlatform::ReadResult(NativeHandle readHandle) {
  DWORD transferred = 0;
  return GetOverlappedResult(AsHandle(readHandle), overlapped_.get(), &transferred, FALSE) != 0;
}

bool Win32HidPlatform::CancelRead(NativeHandle readHandle, std::vector<std::uint8_t>& buffer) {
  if (EndCancelledRead(readHandle)) return true;
  // The read may still write into its buffer: it is never freed.
  static_cast<void>(std::make_unique<std::vector<std::uint8_t>>(std::move(buffer)).release());
  buffer.clear();
  GiveUpRead();
  return false;
}

bool Win32HidPlatform::EndCancelledRead(NativeHandle readHandle) {
  CancelIo(AsHandle(readHandle));
  if (pendingRead_ != readHandle) return true;
  // The cancelled read ends with ERROR_OPERATION_ABORTED and sets the record's
  // event; until then the buffer and this record belong to it.
  if (::WaitForSingleObject(overlapped_->hEvent, kCancelWaitMilliseconds) != WAIT_OBJECT_0) return false;
  DWORD transferred = 0;
  GetOverlappedResult(AsHandle(readHandle), overlapped_.get(), &transferred, FALSE);
  pendingRead_ = kNoHandle;
  return true;
}

void Win32HidPlatform::GiveUpRead() {
  // The read may still complete into the record: it is never freed.
  static_cast<void>(overlapped_.release());
  overlapped_ = std::make_unique<OVERLAPPED>();
  pendingRead_ = kNoHandle;
}

void Win32HidPlatform::GiveUpWrite() {
  // The write may still read its report and complete into its record: neither
  // is ever freed. The event may go, the write holds the event itself.
  static_cast<void>(writeOverlapped_.release());
  static_cast<void>(writeReport_.release());
  writeEvent_.Reset();
  writeOverlapped_ = std::make_unique<OVERLAPPED>();
  writeReport_ = std::make_unique<std::vector<std::uint8_t>>();
}

}  // namespace ventiq::win
