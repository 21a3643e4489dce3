#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
  };

  explicit FakeHost(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  std::string GetInfo(std::string_view what) override {
    record_->calls.push_back("GetInfo " + std::string(what));
    if (record_->duringCall) record_->duringCall();
    if (what == kSkinFolderInfo) return record_->skinFolder;
    if (what == kScreenInfo) return record_->screen;
    return {};
  }
  void Execute(std::string_view command) override {
    record_->calls.push_back("Execute " + std::string(command));
    if (record_->duringCall) record_->duringCall();
  }

 private:
  std::shared_ptr<Record> record_;
};

class FakeTimer final : public PollTimer {
 public:
  void Enable(std::uint32_t intervalMilliseconds) override { intervals.push_back(intervalMilliseconds); }
  std::vector<std::uint32_t> intervals;
};

}  // namespace ventiq::testing
