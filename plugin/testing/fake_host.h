#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/host.h"
#include "plugin/mod_tms.h"

namespace ventiq::testing {

// A front end as the plug-in sees it: it answers "DWSKIN" and "DWSCREEN" and
// records every call, in order, as "GetInfo <what>" or "Execute <command>".
class FakeHost final : public Host {
 public:
  struct Record {
    std::vector<std::string> calls;
    std::string skinFolder = "C:\\Dashwell\\Skins\\Night\\";
    std::string screen = "main.skin";
    // Runs inside each call, as a front end that pumps messages would.
    std::function<void()> duringCall;
    // Calls, as recorded, that fail.
    std::set<std::string> failing;
    // A host object went while one of its calls was still running.
    bool destroyedDuringCall = false;
  };

  explicit FakeHost(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  ~FakeHost() override {
    if (calls_ > 0) record_->destroyedDuringCall = true;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  std::string GetInfo(std::string_view what) override {
    Call("GetInfo " + std::string(what));
    if (what == kSkinFolderInfo) return record_->skinFolder;
    if (what == kScreenInfo) return record_->screen;
    return {};
  }
  void Execute(std::string_view command) override { Call("Execute " + std::string(command)); }

 private:
  void Call(const std::string& call) {
    record_->calls.push_back(call);
    ++calls_;
    if (record_->duringCall) record_->duringCall();
    --calls_;
    if (record_->failing.count(call) != 0) throw HostCallFailed("the front end failed " + call, 0x80004005L);
  }

  std::shared_ptr<Record> record_;
  int calls_ = 0;
};

class FakeTimer final : public PollTimer {
 public:
  void Enable(std::uint32_t intervalMilliseconds) override { intervals.push_back(intervalMilliseconds); }
  std::vector<std::uint32_t> intervals;
};

}  // namespace ventiq::testing
