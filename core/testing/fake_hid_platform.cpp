#include "core/testing/fake_hid_platform.h"

#include <algorithm>
#include <stdexcept>

namespace ventiq::testing {

FakeHidPlatform::FakeHidPlatform() = default;
FakeHidPlatform::~FakeHidPlatform() = default;

FakeHidPlatform::Device& FakeHidPlatform::AddDevice(std::string path, std::uint16_t vendorId,
                                                    std::uint16_t productId) {
  auto device = std::make_unique<Device>();
  device->path = std::move(path);
  device->vendorId = vendorId;
  device->productId = productId;
  devices_.push_back(std::move(device));
  return *devices_.back();
}

FakeHidPlatform::Device& FakeHidPlatform::AddReceiver(std::string path) {
  return AddDevice(std::move(path), 0x0000, 0x0001);
}

FakeHidPlatform::Device& FakeHidPlatform::device(const std::string& path) {
  for (auto& device : devices_) {
    if (device->path == path) return *device;
  }
  throw std::logic_error("no device " + path);
}

void FakeHidPlatform::FailOverlappedOpens(const std::string& path, bool fail) { failOverlappedOpens_[path] = fail; }

void FakeHidPlatform::PullOutAfter(const std::string& path, std::uint32_t milliseconds) {
  deliveries_.push_back({now_ + milliseconds, &device(path), {}, true});
}

void FakeHidPlatform::AdvanceTime(std::uint64_t milliseconds) {
  now_ += milliseconds;
  Deliver(now_);
}

int FakeHidPlatform::OpenFileHandles() const { return static_cast<int>(files_.size()); }

int FakeHidPlatform::OpenFileHandles(const std::string& path) const {
  return static_cast<int>(
      std::count_if(files_.begin(), files_.end(), [&](const auto& file) { return file.second.device->path == path; }));
}

int FakeHidPlatform::PendingReads() const { return static_cast<int>(pendingReads_.size()); }

bool FakeHidPlatform::Fails(const char* call) {
  if (++fallibleCalls_ != failAt_) return false;
  failedCall_ = call;
  return true;
}

NativeHandle FakeHidPlatform::GetPresentHidInterfaces() {
  if (Fails("GetPresentHidInterfaces")) return kNoHandle;
  std::vector<std::string> present;
  for (const auto& device : devices_) {
    if (device->present) present.push_back(device->path);
  }
  const NativeHandle handle = NewHandle();
  deviceLists_[handle] = std::move(present);
  ++openDeviceLists_;
  return handle;
}

std::optional<std::string> FakeHidPlatform::GetInterfacePath(NativeHandle interfaces, std::uint32_t index) {
  if (Fails("GetInterfacePath")) return std::nullopt;
  const auto& paths = deviceLists_.at(interfaces);
  if (index >= paths.size()) return std::nullopt;
  return paths[index];
}

void FakeHidPlatform::DestroyDeviceInfoList(NativeHandle interfaces) {
  if (deviceLists_.erase(interfaces) == 0) throw std::logic_error("device list destroyed twice");
  --openDeviceLists_;
}

NativeHandle FakeHidPlatform::OpenDevice(const std::string& path, bool overlapped) {
  log_.push_back((overlapped ? "open overlapped " : "open ") + path);
  if (Fails("OpenDevice")) return kNoHandle;
  auto found = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->path == path; });
  if (found == devices_.end() || !(*found)->present || !(*found)->canOpen) return kNoHandle;
  if (overlapped && failOverlappedOpens_[path]) return kNoHandle;
  const NativeHandle handle = NewHandle();
  files_[handle] = File{found->get(), overlapped, {}};
  return handle;
}

void FakeHidPlatform::GetAttributes(NativeHandle device, HidAttributes& attributes) {
  File* file = FindFile(device);
  if (file == nullptr) return;
  log_.push_back("attributes " + file->device->path);
  if (Fails("GetAttributes")) return;
  if (file->device->attributesFail) return;
  attributes.VendorID = file->device->vendorId;
  attributes.ProductID = file->device->productId;
}

NativeHandle FakeHidPlatform::GetPreparsedData(NativeHandle device) {
  if (Fails("GetPreparsedData")) return kNoHandle;
  File* file = FindFile(device);
  if (file == nullptr) return kNoHandle;
  const NativeHandle handle = NewHandle();
  preparsed_[handle] = file->device;
  ++livePreparsed_;
  return handle;
}

std::optional<HidCaps> FakeHidPlatform::GetCaps(NativeHandle preparsedData) {
  const Device* device = preparsed_.at(preparsedData);
  if (Fails("GetCaps")) return std::nullopt;
  return HidCaps{device->inputReportLength, device->outputReportLength};
}

void FakeHidPlatform::FreePreparsedData(NativeHandle preparsedData) {
  if (preparsed_.erase(preparsedData) == 0) throw std::logic_error("preparsed data freed twice");
  --livePreparsed_;
}

NativeHandle FakeHidPlatform::CreateReadEvent() {
  if (Fails("CreateReadEvent") || failEventCreation_) return kNoHandle;
  const NativeHandle handle = NewHandle();
  events_[handle] = true;  // initially signalled
  ++eventsCreated_;
  ++openEvents_;
  return handle;
}

void FakeHidPlatform::CloseHandle(NativeHandle handle) {
  if (auto file = files_.find(handle); file != files_.end()) {
    log_.push_back((file->second.overlapped ? "close overlapped " : "close ") + file->second.device->path);
    closedFiles_.push_back(handle);
    // Closing a handle ends its reads and drops its queued input reports.
    std::erase_if(pendingReads_, [&](const PendingRead& read) { return read.file == handle; });
    files_.erase(file);
    return;
  }
  if (events_.erase(handle) == 1) {
    --openEvents_;
    return;
  }
  throw std::logic_error("CloseHandle of a handle that is not open");
}

bool FakeHidPlatform::WriteReport(NativeHandle device, std::span<const std::uint8_t> report) {
  if (Fails("WriteReport")) return false;
  File* file = FindFile(device);
  if (file == nullptr) return false;
  Device& target = *file->device;
  if (!target.present) return false;
  if (!target.takesOutput) {
    // The write waits out its limit, then its cancel ends it.
    now_ += kWriteTimeoutMilliseconds;
    Deliver(now_);
    return false;
  }
  target.written.emplace_back(report.begin(), report.end());
  if (target.respond) {
    if (std::optional<Reply> reply = target.respond(report)) {
      deliveries_.push_back({now_ + reply->delayMilliseconds, &target, std::move(reply->report)});
    }
  }
  Deliver(now_);
  return true;
}

void FakeHidPlatform::SetReadOverlapped(NativeHandle event) { overlappedEvent_ = event; }

void FakeHidPlatform::StartRead(NativeHandle readHandle, std::span<std::uint8_t> buffer) {
  // A read that cannot be started leaves the event as it was.
  if (Fails("StartRead") || FindFile(readHandle) == nullptr) return;
  // Starting an overlapped read puts its event back to non-signalled.
  events_[overlappedEvent_] = false;
  pendingReads_.push_back({readHandle, buffer, overlappedEvent_});
  CompleteReads();
}

std::uint32_t FakeHidPlatform::WaitForSingleObject(NativeHandle event, std::uint32_t milliseconds) {
  waitTimeouts_.push_back(milliseconds);
  if (Fails("WaitForSingleObject")) return kWaitFailed;
  if (failingWaits_ > 0) {
    --failingWaits_;
    return kWaitFailed;
  }
  const auto signalled = [&] { return events_.count(event) == 1 && events_[event]; };
  const std::uint64_t deadline = now_ + milliseconds;
  while (!signalled()) {
    std::uint64_t next = deadline;
    for (const Delivery& delivery : deliveries_) next = std::min(next, std::max(delivery.due, now_));
    now_ = next;
    Deliver(now_);
    if (now_ >= deadline) break;
  }
  return signalled() ? kWaitObject0 : kWaitTimeout;
}

void FakeHidPlatform::ResetEvent(NativeHandle event) {
  if (Fails("ResetEvent")) return;
  events_.at(event) = false;
}

bool FakeHidPlatform::ReadResult(NativeHandle readHandle) {
  const File* file = FindFile(readHandle);
  return file != nullptr && !file->lastReadFailed;
}

bool FakeHidPlatform::CancelRead(NativeHandle readHandle, std::vector<std::uint8_t>& buffer) {
  const auto read = std::find_if(pendingReads_.begin(), pendingReads_.end(),
                                 [&](const PendingRead& pending) { return pending.file == readHandle; });
  // With no read of the handle left there is nothing that could fail to end.
  const bool fails = Fails("CancelRead");
  if (read == pendingReads_.end()) return true;
  if (!fails && FindFile(readHandle)->device->cancelEndsReads) {
    pendingReads_.erase(read);
    return true;
  }
  // The wait for the read's end runs out; the read keeps its buffer, whose
  // memory moves here unchanged.
  now_ += kCancelWaitMilliseconds;
  takenBuffers_.push_back(std::move(buffer));
  buffer.clear();
  stuckReads_.push_back(*read);
  pendingReads_.erase(read);
  return false;
}

void FakeHidPlatform::EndStuckReads(const Report& report) {
  for (const PendingRead& read : stuckReads_) {
    std::copy_n(report.begin(), std::min(report.size(), read.buffer.size()), read.buffer.begin());
    if (events_.count(read.event) == 1) events_[read.event] = true;
  }
  stuckReads_.clear();
}

void FakeHidPlatform::Deliver(std::uint64_t until) {
  std::stable_sort(deliveries_.begin(), deliveries_.end(),
                   [](const Delivery& a, const Delivery& b) { return a.due < b.due; });
  while (!deliveries_.empty() && deliveries_.front().due <= until) {
    const Delivery delivery = std::move(deliveries_.front());
    deliveries_.erase(deliveries_.begin());
    if (delivery.pullOut) {
      delivery.device->present = false;
      // What it was about to send goes with it.
      std::erase_if(deliveries_, [&](const Delivery& later) { return later.device == delivery.device; });
      for (auto read = pendingReads_.begin(); read != pendingReads_.end();) {
        File* file = FindFile(read->file);
        if (file == nullptr || file->device != delivery.device) {
          ++read;
          continue;
        }
        file->lastReadFailed = true;
        if (events_.count(read->event) == 1) events_[read->event] = true;
        read = pendingReads_.erase(read);
      }
      continue;
    }
    if (!delivery.device->present) continue;
    // The receiver's report reaches every handle open on it at that moment.
    for (auto& [handle, file] : files_) {
      if (file.device == delivery.device) file.inputReports.push_back(delivery.report);
    }
  }
  CompleteReads();
}

void FakeHidPlatform::CompleteReads() {
  for (auto read = pendingReads_.begin(); read != pendingReads_.end();) {
    File* file = FindFile(read->file);
    if (file == nullptr || file->inputReports.empty()) {
      ++read;
      continue;
    }
    const Report report = std::move(file->inputReports.front());
    file->inputReports.pop_front();
    std::copy_n(report.begin(), std::min(report.size(), read->buffer.size()), read->buffer.begin());
    file->lastReadFailed = false;
    if (events_.count(read->event) == 1) events_[read->event] = true;
    read = pendingReads_.erase(read);
  }
}

FakeHidPlatform::File* FakeHidPlatform::FindFile(NativeHandle handle) {
  const auto file = files_.find(handle);
  return file == files_.end() ? nullptr : &file->second;
}

FakeHidPlatform::Responder ReceiverModel::Responder() {
  return [this](std::span<const std::uint8_t> report) -> std::optional<FakeHidPlatform::Reply> {
    const std::uint8_t command = report.size() > 1 ? report[1] : 0;
    commands.push_back(command);
    std::optional<FakeHidPlatform::Report> answer;
    if (command == 0) {
      learning = 0;
    } else if (command <= 5) {
      learning = command;
    } else if (command == 16) {
      answer = FakeHidPlatform::Report{0, static_cast<std::uint8_t>(learning), 0, 0, 0};
    } else if (command >= 33 && command <= 37) {
      const Slot& reading = slot(command - 32);
      answer = FakeHidPlatform::Report{0, reading.pressure, reading.temperature, reading.battery, 0};
    }
    if (!answer || silent) return std::nullopt;
    return FakeHidPlatform::Reply{std::move(*answer), delayMilliseconds};
  };
}

}  // namespace ventiq::testing
