#include "core/hid_com.h"

#include <algorithm>

namespace ventiq {

ModHIDCom::ModHIDCom(HidPlatform& platform)
    : platform_(platform),
      deviceHandle_(platform, &HidPlatform::CloseHandle),
      readHandle_(platform, &HidPlatform::CloseHandle),
      readEvent_(platform, &HidPlatform::CloseHandle) {}

ModHIDCom::~ModHIDCom() { ReleaseLink(); }

bool ModHIDCom::FindReceiver() {
  LinkUp = false;
  // Handles that a failed wait left open are not needed for the search.
  CloseReceiver();

  {
    PlatformHandle interfaces(platform_, &HidPlatform::DestroyDeviceInfoList, platform_.GetPresentHidInterfaces());
    if (!interfaces) return false;
    for (std::uint32_t index = 0;; ++index) {
      const std::optional<std::string> path = platform_.GetInterfacePath(interfaces.Get(), index);
      if (!path) break;
      // Overlapped, so that a write that does not go out can be given up.
      deviceHandle_ = PlatformHandle(platform_, &HidPlatform::CloseHandle, platform_.OpenDevice(*path, true));
      // A device that cannot be opened or queried keeps these and never matches.
      HidAttributes attributes{0xFFFF, 0xFFFF};
      if (deviceHandle_) platform_.GetAttributes(deviceHandle_.Get(), attributes);
      if (attributes.VendorID == kReceiverVendorId && attributes.ProductID == kReceiverProductId) {
        devicePath_ = *path;
        LinkUp = true;
        break;
      }
      deviceHandle_.Close();
    }
  }
  if (!LinkUp) return false;

  std::optional<HidCaps> capabilities;
  {
    // The preparsed data serves only this query.
    PlatformHandle preparsed(platform_, &HidPlatform::FreePreparsedData,
                             platform_.GetPreparsedData(deviceHandle_.Get()));
    if (preparsed) capabilities = platform_.GetCaps(preparsed.Get());
  }
  if (!capabilities) {
    // Without its report lengths the receiver cannot be written or read:
    // reported as found, the link would stay up and answer zeros for good.
    LinkLost();
    return false;
  }
  capabilities_ = *capabilities;
  readBuffer_.assign(capabilities_.InputReportByteLength, 0);
  readHandle_ = PlatformHandle(platform_, &HidPlatform::CloseHandle, platform_.OpenDevice(devicePath_, true));
  if (!readEvent_) readEvent_ = PlatformHandle(platform_, &HidPlatform::CloseHandle, platform_.CreateReadEvent());
  if (!readHandle_ || !readEvent_) {
    // Identified but not readable: a link without a read handle would only time out.
    LinkLost();
    return false;
  }
  platform_.SetReadOverlapped(readEvent_.Get());
  return true;
}

void ModHIDCom::WriteReport() {
  if (!deviceHandle_) return;
  // The receiver answers on every open handle; a fresh read handle drops what
  // came before this command, so the next read returns the answer to it.
  if (readHandle_ && !platform_.CancelRead(readHandle_.Get(), readBuffer_)) {
    ReadGivenUp();
    return;
  }
  readHandle_.Close();
  readHandle_ = PlatformHandle(platform_, &HidPlatform::CloseHandle, platform_.OpenDevice(devicePath_, true));
  if (!readHandle_) {
    LinkLost();
    return;
  }

  // Report ID 0, then the command area; a longer report is zero-filled.
  std::vector<std::uint8_t> report(capabilities_.OutputReportByteLength, 0);
  for (std::size_t i = 1; i < report.size() && i <= CommandBytes.size(); ++i) report[i] = CommandBytes[i - 1];
  // A report that cannot be sent, to a receiver pulled out say, or that a
  // receiver does not take within the time limit, gets no answer, and a learn
  // or cancel command none that would tell: the link goes down now.
  if (!platform_.WriteReport(deviceHandle_.Get(), report)) LinkLost();
}

void ModHIDCom::ReadReport() {
  if (!readHandle_ || !readEvent_) {
    LinkUp = false;
    ClearReply();
    return;
  }
  std::fill(readBuffer_.begin(), readBuffer_.end(), 0);
  platform_.StartRead(readHandle_.Get(), readBuffer_);
  const std::uint32_t result = platform_.WaitForSingleObject(readEvent_.Get(), kReadTimeoutMilliseconds);
  if (result == kWaitObject0) {
    platform_.ResetEvent(readEvent_.Get());
    if (!platform_.ReadResult(readHandle_.Get())) {
      // The read ended without a report, as it does when the receiver is
      // pulled out under it: its handles are of no more use.
      LinkLost();
      ClearReply();
      return;
    }
    replyBytes_ = readBuffer_;
    if (replyBytes_.size() < kReplyBytesRead) replyBytes_.resize(kReplyBytesRead, 0);
    return;
  }

  // The read has not completed: it must end before its buffer is used again.
  if (!platform_.CancelRead(readHandle_.Get(), readBuffer_)) {
    ReadGivenUp();
    ClearReply();
    return;
  }
  if (result == kWaitTimeout) {
    deviceHandle_.Close();
    readHandle_.Close();
  }
  LinkUp = false;
  ClearReply();
}

void ModHIDCom::CloseReceiver() {
  deviceHandle_.Close();
  readHandle_.Close();
}

void ModHIDCom::ReleaseLink() {
  // The read buffer may go after this: no read may still be writing into it.
  // One that goes on past its cancel has taken it along.
  if (readHandle_) platform_.CancelRead(readHandle_.Get(), readBuffer_);
  CloseReceiver();
  readEvent_.Close();
  LinkUp = false;
}

void ModHIDCom::ClearReply() {
  replyBytes_.assign(std::max<std::size_t>(capabilities_.InputReportByteLength, kReplyBytesRead), 0);
}

void ModHIDCom::LinkLost() {
  CloseReceiver();
  LinkUp = false;
}

void ModHIDCom::ReadGivenUp() {
  LinkLost();
  // The read sets this event whenever it ends; the next link takes a new one.
  readEvent_.Close();
}

}  // namespace ventiq
