#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ventiq {

// A platform handle as the link keeps it; kNoHandle is none. The Windows layer
// maps INVALID_HANDLE_VALUE and NULL to kNoHandle.
using NativeHandle = std::uintptr_t;
inline constexpr NativeHandle kNoHandle = 0;

struct HidAttributes {
  std::uint16_t VendorID = 0xFFFF;
  std::uint16_t ProductID = 0xFFFF;
};

// Both lengths count the report ID byte.
struct HidCaps {
  std::uint16_t InputReportByteLength = 0;
  std::uint16_t OutputReportByteLength = 0;
};

// Results of WaitForSingleObject.
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;

// How long a cancelled read or write may take to end before it is given up:
// it blocks the thread that called, the front end's.
inline constexpr std::uint32_t kCancelWaitMilliseconds = 100;
// How long an output report may take to go out. A receiver that stops taking
// them would otherwise hold the front end's thread for good; the read has the
// same limit.
inline constexpr std::uint32_t kWriteTimeoutMilliseconds = 1000;

// The HID, device-setup and kernel calls that the receiver link makes, one
// virtual function each, so that the link's algorithm runs unchanged against the
// platform or against a model of it.
class HidPlatform {
 public:
  virtual ~HidPlatform() = default;

  // HidD_GetHidGuid, then SetupDiGetClassDevsA for the present HID interfaces
  // (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE). kNoHandle when it fails.
  virtual NativeHandle GetPresentHidInterfaces() = 0;
  // SetupDiEnumDeviceInterfaces at `index`, then SetupDiGetDeviceInterfaceDetailA
  // for the size and again for the path. nullopt past the last interface.
  virtual std::optional<std::string> GetInterfacePath(NativeHandle interfaces, std::uint32_t index) = 0;
  // SetupDiDestroyDeviceInfoList.
  virtual void DestroyDeviceInfoList(NativeHandle interfaces) = 0;

  // CreateFileA for reading and writing, shared both ways, inheritable, with
  // FILE_FLAG_OVERLAPPED when `overlapped`. kNoHandle when it fails.
  virtual NativeHandle OpenDevice(const std::string& path, bool overlapped) = 0;
  // HidD_GetAttributes; leaves `attributes` alone when the query fails.
  virtual void GetAttributes(NativeHandle device, HidAttributes& attributes) = 0;
  // HidD_GetPreparsedData (kNoHandle when it fails), HidP_GetCaps (nullopt when
  // it fails), HidD_FreePreparsedData.
  virtual NativeHandle GetPreparsedData(NativeHandle device) = 0;
  virtual std::optional<HidCaps> GetCaps(NativeHandle preparsedData) = 0;
  virtual void FreePreparsedData(NativeHandle preparsedData) = 0;

  // CreateEventA: manual reset, initially signalled, unnamed, inheritable.
  virtual NativeHandle CreateReadEvent() = 0;
  virtual void CloseHandle(NativeHandle handle) = 0;

  // WriteFile of the whole report through a handle opened with
  // FILE_FLAG_OVERLAPPED, with a write record and event of the platform's own,
  // waiting at most kWriteTimeoutMilliseconds for it to go out. A write still
  // under way then is cancelled (CancelIo, then at most kCancelWaitMilliseconds
  // for its end; one that goes on keeps its copy of the report and its record
  // for good). True when the whole report went out; false when it failed, or
  // did not go out in time.
  virtual bool WriteReport(NativeHandle device, std::span<const std::uint8_t> report) = 0;
  // Sets the read overlapped record: Offset 0, OffsetHigh 0, hEvent = `event`.
  virtual void SetReadOverlapped(NativeHandle event) = 0;
  // ReadFile of one input report with the read overlapped record. `buffer` must
  // stay valid until the read completes or CancelRead has returned.
  virtual void StartRead(NativeHandle readHandle, std::span<std::uint8_t> buffer) = 0;
  virtual std::uint32_t WaitForSingleObject(NativeHandle event, std::uint32_t milliseconds) = 0;
  virtual void ResetEvent(NativeHandle event) = 0;
  // GetOverlappedResult, without waiting, of the read of `readHandle` whose
  // event has been signalled: true when it brought an input report, false when
  // it ended with an error (a receiver pulled out during the read ends it so).
  virtual bool ReadResult(NativeHandle readHandle) = 0;
  // CancelIo, then waits at most kCancelWaitMilliseconds for a cancelled read
  // of `readHandle` to end, so that its buffer and the overlapped record are
  // free again. True when no read of the handle is left. False when the read
  // goes on: the platform then takes `buffer`, the one the read writes into,
  // and keeps it and the overlapped record out of reuse for good; `buffer` is
  // left empty and the next read needs a new event (a late end would set the old one).
  virtual bool CancelRead(NativeHandle readHandle, std::vector<std::uint8_t>& buffer) = 0;
};

// The platform's HID access: on Windows its HID and device-setup services;
// elsewhere a platform with no HID interfaces present.
std::unique_ptr<HidPlatform> SystemHidPlatform();

}  // namespace ventiq
