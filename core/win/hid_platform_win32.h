#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/hid_platform.h"
#include "core/win/hid_libraries_win32.h"
#include "core/win/owners.h"

namespace ventiq::win {

// The receiver link's calls into hid.dll, setupapi.dll and kernel32. One object
// serves one link: it holds the two libraries, loaded at the link's first
// search, the link's read overlapped record, and the write's record, event and
// copy of the report, each of which must stay where it is while its operation
// is in flight, and for good after one that went on past its cancel.
class Win32HidPlatform final : public HidPlatform {
 public:
  Win32HidPlatform() : Win32HidPlatform(HidLibraries()) {}
  // With libraries of other names (the tests' missing ones).
  explicit Win32HidPlatform(HidLibraries libraries);
  ~Win32HidPlatform() override;
  Win32HidPlatform(const Win32HidPlatform&) = delete;
  Win32HidPlatform& operator=(const Win32HidPlatform&) = delete;

  NativeHandle GetPresentHidInterfaces() override;
  std::optional<std::string> GetInterfacePath(NativeHandle interfaces, std::uint32_t index) override;
  void DestroyDeviceInfoList(NativeHandle interfaces) override;
  NativeHandle OpenDevice(const std::string& path, bool overlapped) override;
  void GetAttributes(NativeHandle device, HidAttributes& attributes) override;
  NativeHandle GetPreparsedData(NativeHandle device) override;
  std::optional<HidCaps> GetCaps(NativeHandle preparsedData) override;
  void FreePreparsedData(NativeHandle preparsedData) override;
  NativeHandle CreateReadEvent() override;
  void CloseHandle(NativeHandle handle) override;
  bool WriteReport(NativeHandle device, std::span<const std::uint8_t> report) override;
  void SetReadOverlapped(NativeHandle event) override;
  void StartRead(NativeHandle readHandle, std::span<std::uint8_t> buffer) override;
  std::uint32_t WaitForSingleObject(NativeHandle event, std::uint32_t milliseconds) override;
  void ResetEvent(NativeHandle event) override;
  bool ReadResult(NativeHandle readHandle) override;
  bool CancelRead(NativeHandle readHandle, std::vector<std::uint8_t>& buffer) override;

 private:
  // CancelIo, then the bounded wait for the read's end; whether it ended.
  bool EndCancelledRead(NativeHandle readHandle);
  // Leaves the overlapped record to a read that goes on and takes a new one.
  void GiveUpRead();
  // Leaves the write's record and report to a write that goes on and takes new ones.
  void GiveUpWrite();

  HidLibraries libraries_;
  GUID hidGuid_{};
  SECURITY_ATTRIBUTES security_{};
  std::unique_ptr<OVERLAPPED> overlapped_;
  NativeHandle pendingRead_ = kNoHandle;  // the handle whose read may still be in flight
  std::unique_ptr<OVERLAPPED> writeOverlapped_;
  std::unique_ptr<std::vector<std::uint8_t>> writeReport_;
  UniqueHandle writeEvent_;
};

}  // namespace ventiq::win
