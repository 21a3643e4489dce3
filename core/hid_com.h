#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/hid_platform.h"

namespace ventiq {

inline constexpr std::uint16_t kReceiverVendorId = 0x0000;
inline constexpr std::uint16_t kReceiverProductId = 0x0001;
inline constexpr std::uint32_t kReadTimeoutMilliseconds = 1000;
// Callers read the reply up to index 4: the report ID and four data bytes.
inline constexpr std::size_t kReplyBytesRead = 5;

// A platform handle with one owner; closed counts as none, closing none does nothing.
class PlatformHandle {
 public:
  using Closer = void (HidPlatform::*)(NativeHandle);

  PlatformHandle(HidPlatform& platform, Closer closer, NativeHandle handle = kNoHandle)
      : platform_(&platform), closer_(closer), handle_(handle) {}
  ~PlatformHandle() { Close(); }
  PlatformHandle(PlatformHandle&& other) noexcept
      : platform_(other.platform_), closer_(other.closer_), handle_(std::exchange(other.handle_, kNoHandle)) {}
  PlatformHandle& operator=(PlatformHandle&& other) noexcept {
    if (this != &other) {
      Close();
      platform_ = other.platform_;
      closer_ = other.closer_;
      handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
  }
  PlatformHandle(const PlatformHandle&) = delete;
  PlatformHandle& operator=(const PlatformHandle&) = delete;

  NativeHandle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != kNoHandle; }
  void Close() {
    if (handle_ != kNoHandle) (platform_->*closer_)(std::exchange(handle_, kNoHandle));
  }

 private:
  HidPlatform* platform_;
  Closer closer_;
  NativeHandle handle_;
};

// The link to the receiver: finds it among the present HID interfaces, opens it
// twice (one handle for writes and queries, one for overlapped reads), sends one
// output report at a time and reads one input report with a 1000 ms time-out.
// One object is the module state of one deliverable's thread.
class ModHIDCom {
 public:
  explicit ModHIDCom(HidPlatform& platform);
  ~ModHIDCom();
  ModHIDCom(const ModHIDCom&) = delete;
  ModHIDCom& operator=(const ModHIDCom&) = delete;

  // Whether the receiver has been found and opened and no read has failed since.
  // Callers clear it after CloseReceiver.
  bool LinkUp = false;
  // The command area of the next output report; callers store the command byte
  // in index 0, and index 1 stays 0.
  std::array<std::uint8_t, 2> CommandBytes{};

  // The last input report, index 0 the report ID; never shorter than the five
  // bytes callers read, the bytes past a shorter report reading as zeros.
  const std::vector<std::uint8_t>& ReplyBytes() const { return replyBytes_; }
  const std::string& DevicePath() const { return devicePath_; }
  NativeHandle DeviceHandle() const { return deviceHandle_.Get(); }
  NativeHandle ReadHandle() const { return readHandle_.Get(); }
  NativeHandle ReadEvent() const { return readEvent_.Get(); }
  const HidCaps& Capabilities() const { return capabilities_; }

  // Searches the present HID interfaces for the receiver and opens it. Sets
  // LinkUp to its result; on False no handle is left open. A receiver whose
  // report lengths cannot be read counts as not found.
  bool FindReceiver();
  // Reopens ReadHandle, so that replies to earlier commands are dropped, then
  // sends CommandBytes as one output report through DeviceHandle, waiting at
  // most kWriteTimeoutMilliseconds. When the handle cannot be reopened or the
  // report does not go out in time, the link goes down.
  void WriteReport();
  // Reads one input report into ReplyBytes, waiting at most 1000 ms; a wait
  // that ends otherwise, or a read that ends with an error, takes the link down
  // and leaves ReplyBytes all zero. After a time-out or a failed read no handle
  // is left open.
  void ReadReport();
  // Closes DeviceHandle, then ReadHandle. LinkUp is left to the caller.
  void CloseReceiver();
  // Ends a read that may still run, closes both handles and the read event and
  // marks the link down: nothing of it stays open. The next search starts afresh.
  void ReleaseLink();

 private:
  void ClearReply();
  // Takes the link down when the receiver cannot be opened again.
  void LinkLost();
  // Takes the link down after a read that went on past its cancel; the
  // platform keeps that read's buffer.
  void ReadGivenUp();

  HidPlatform& platform_;
  std::string devicePath_;
  PlatformHandle deviceHandle_;
  PlatformHandle readHandle_;
  PlatformHandle readEvent_;
  HidCaps capabilities_;
  // The read lands here; it lives as long as the link, so a read that the
  // platform has not yet let go of never writes into freed memory. A read that
  // goes on past its cancel takes it along, and the next search makes another.
  std::vector<std::uint8_t> readBuffer_;
  std::vector<std::uint8_t> replyBytes_;
};

}  // namespace ventiq
