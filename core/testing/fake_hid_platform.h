#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/hid_platform.h"

namespace ventiq::testing {

// A model of the HID platform that the link relies on: interfaces in
// enumeration order, devices that cannot be opened or queried, report lengths,
// every open handle with its own queue of input reports that goes away with the
// handle, replies that come late or never, and unplugging. Time is the model's
// own: a wait moves it forward instead of sleeping.
class FakeHidPlatform final : public HidPlatform {
 public:
  using Report = std::vector<std::uint8_t>;
  struct Reply {
    Report report;
    std::uint32_t delayMilliseconds = 0;
  };
  // What a device answers to an output report; nullopt for no answer.
  using Responder = std::function<std::optional<Reply>(std::span<const std::uint8_t> outputReport)>;

  struct Device {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t inputReportLength = 5;
    std::uint16_t outputReportLength = 3;
    bool canOpen = true;
    bool attributesFail = false;
    bool present = true;  // false: unplugged
    // false: a cancelled read goes on (a driver that does not honour
    // cancellation), even past the closing of its handle.
    bool cancelEndsReads = true;
    // false: it takes no output report; a write waits out its time limit and fails.
    bool takesOutput = true;
    Responder respond;
    std::vector<Report> written;  // every output report it received
  };

  FakeHidPlatform();
  ~FakeHidPlatform() override;

  // Adds an interface at the end of the enumeration order.
  Device& AddDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId);
  Device& AddReceiver(std::string path = "\\\\?\\hid#vid_0000&pid_0001#receiver");
  Device& device(const std::string& path);

  // Scripts the next waits to fail (a result other than completion or time-out).
  void FailNextWaits(int count) { failingWaits_ = count; }
  // Makes the call-th of the calls that can fail, counted from now (1 for the
  // next), fail as the platform fails it: no interface list, no path, no
  // handle, no attributes, no preparsed data, no capabilities, no event, a
  // report not sent, a read not started, a failed wait, an event left
  // signalled, or a cancelled read that goes on. 0 fails none. The calls that
  // release something never fail.
  void FailCall(int call) {
    failAt_ = call;
    fallibleCalls_ = 0;
    failedCall_.clear();
  }
  // The calls that can fail, made since the last FailCall (or since the start).
  int FallibleCalls() const { return fallibleCalls_; }
  // The call that was made to fail, as "OpenDevice" or "WaitForSingleObject"; empty before.
  const std::string& FailedCall() const { return failedCall_; }
  void FailReadEventCreation(bool fail) { failEventCreation_ = fail; }
  // Opens of this path with FILE_FLAG_OVERLAPPED fail from now on.
  void FailOverlappedOpens(const std::string& path, bool fail);
  // Pulls the device out `milliseconds` from now, as HID sees it: it leaves
  // the enumeration and its opens fail, and the reads pending on its handles
  // end at once with an error.
  void PullOutAfter(const std::string& path, std::uint32_t milliseconds);
  // Moves time forward, delivering what falls due.
  void AdvanceTime(std::uint64_t milliseconds);

  std::uint64_t Now() const { return now_; }
  int OpenFileHandles() const;
  int OpenFileHandles(const std::string& path) const;
  int OpenDeviceLists() const { return openDeviceLists_; }
  int LivePreparsedData() const { return livePreparsed_; }
  int EventsCreated() const { return eventsCreated_; }
  int OpenEvents() const { return openEvents_; }
  int PendingReads() const;
  // No handle, event, device list, preparsed data or read of the link's is left.
  bool NothingOpen() const {
    return OpenFileHandles() == 0 && OpenEvents() == 0 && OpenDeviceLists() == 0 && LivePreparsedData() == 0 &&
           PendingReads() == 0;
  }
  // Reads that went on after their cancel, and the buffers taken with them.
  int StuckReads() const { return static_cast<int>(stuckReads_.size()); }
  // Ends every stuck read at last with `report`: into its own buffer, setting its event if that is still open.
  void EndStuckReads(const Report& report);
  std::vector<std::uint32_t> WaitTimeouts() const { return waitTimeouts_; }
  // "open <path>", "open overlapped <path>", "attributes <path>", "close <path>",
  // "close overlapped <path>", in order.
  const std::vector<std::string>& Log() const { return log_; }
  // The file handles closed, in order, since the last ClearLog.
  const std::vector<NativeHandle>& ClosedFiles() const { return closedFiles_; }
  void ClearLog() {
    log_.clear();
    closedFiles_.clear();
  }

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
  struct File {
    Device* device;
    bool overlapped;
    std::deque<Report> inputReports;
    bool lastReadFailed = false;
  };
  struct PendingRead {
    NativeHandle file;
    std::span<std::uint8_t> buffer;
    NativeHandle event;
  };
  struct Delivery {
    std::uint64_t due;
    Device* device;
    Report report;
    bool pullOut = false;  // instead of a report, the device is pulled out
  };

  // Counts a call that can fail; true when it is the one to fail.
  bool Fails(const char* call);
  void Deliver(std::uint64_t until);
  void CompleteReads();
  File* FindFile(NativeHandle handle);
  NativeHandle NewHandle() { return nextHandle_++; }

  std::vector<std::unique_ptr<Device>> devices_;
  std::map<NativeHandle, File> files_;
  std::map<NativeHandle, std::vector<std::string>> deviceLists_;  // the paths present when it was made
  std::map<NativeHandle, Device*> preparsed_;
  std::map<NativeHandle, bool> events_;  // signalled or not
  std::vector<PendingRead> pendingReads_;
  std::vector<PendingRead> stuckReads_;
  std::vector<std::vector<std::uint8_t>> takenBuffers_;
  std::vector<Delivery> deliveries_;
  std::map<std::string, bool> failOverlappedOpens_;
  NativeHandle overlappedEvent_ = kNoHandle;
  NativeHandle nextHandle_ = 0x100;
  std::uint64_t now_ = 0;
  int openDeviceLists_ = 0;
  int livePreparsed_ = 0;
  int eventsCreated_ = 0;
  int openEvents_ = 0;
  int failingWaits_ = 0;
  int failAt_ = 0;
  int fallibleCalls_ = 0;
  std::string failedCall_;
  bool failEventCreation_ = false;
  std::vector<std::uint32_t> waitTimeouts_;
  std::vector<std::string> log_;
  std::vector<NativeHandle> closedFiles_;
};

// A receiver as the protocol describes it: it answers the read-sensor command
// with its slot's reading and the learning-status command with the slot it is
// learning (0 when idle), and starts or stops learning on the learn and cancel
// commands. Its answers may be delayed or withheld.
class ReceiverModel {
 public:
  struct Slot {
    std::uint8_t pressure = 255;
    std::uint8_t temperature = 255;
    std::uint8_t battery = 255;
  };

  std::array<Slot, 5> slots{};
  int learning = 0;
  std::uint32_t delayMilliseconds = 0;
  bool silent = false;  // answers nothing
  std::vector<std::uint8_t> commands;  // every command byte received

  Slot& slot(int sensorNumber) { return slots.at(static_cast<std::size_t>(sensorNumber - 1)); }
  // A responder for FakeHidPlatform::Device::respond that answers from this model.
  FakeHidPlatform::Responder Responder();
};

}  // namespace ventiq::testing
