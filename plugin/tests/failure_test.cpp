// The plug-in with each call that it makes failing in turn: every call of the
// receiver link's platform over its first poll cycles, and every call into the
// front end, failing or running the front end's message loop inside it. A run
// that makes N such calls runs N times more, the k-th run with the k-th call
// failing: nothing crashes, each cycle does only what a cycle may do after
// that failure (the link down with the assigned positions reset, nothing
// announced but a newly raised alert, at most once), and the cycles after it
// bring everything back.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/receiver_protocol.h"
#include "core/testing/fake_hid_platform.h"
#include "plugin/dw_extension.h"
#include "plugin/mod_tms.h"
#include "plugin/testing/fake_host.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::FakeHidPlatform;
using testing::FakeHost;
using testing::ReceiverModel;
using Calls = std::vector<std::string>;

struct Reading {
  std::uint8_t pressure, temperature, battery;
};

// The plug-in on a thread of its own: tire 1 below its lower limit, the
// others within theirs, and a foreign HID device enumerated before the receiver.
struct Rig {
  Rig() {
    testing::WriteBytes(folder.File("Ventiq.ini"), "[MIN PRESSURE MESSAGE]\r\nTire1=low 1\r\nTire3=low 3\r\n");
    receiver.respond = model.Responder();
    for (int sensor = 1; sensor <= 5; ++sensor) Set(sensor, {140, 65, 100});
    Set(1, {100, 65, 90});
    // Under Wine the per-user history file is shared by every test program.
    tms.SetHistoryAppend([](const history::HistoryAppend&) { return true; });
  }
  void Set(int sensor, Reading reading) { model.slot(sensor) = {reading.pressure, reading.temperature, reading.battery}; }

  testing::TempFolder folder;
  FakeHidPlatform platform;
  FakeHidPlatform::Device& other = platform.AddDevice("\\\\?\\hid#vid_845e&pid_0001#keyboard", 0x845E, 0x0001);
  FakeHidPlatform::Device& receiver = platform.AddReceiver();
  ReceiverModel model;
  std::shared_ptr<FakeHost::Record> host = std::make_shared<FakeHost::Record>();
  testing::FakeTimer timer;
  ModTMS tms{platform, timer, [record = host] { return std::make_unique<FakeHost>(record); },
             folder.File("Ventiq.ini")};
  DWExtension extension{tms};
};

// One tick's cycle, checked against what any cycle may do: a new alert is
// announced once and nothing else is; a link that is down leaves every
// position no reading and no latch; a position holds what it held or what
// its sensor reads now, or no reading when a start-up ran inside the cycle;
// the search and the read leave nothing behind.
void CheckedCycle(Rig& rig, bool startUpInside = false) {
  std::array<TireRecord, 5> before = rig.tms.Tires;
  const std::size_t firstCall = rig.host->calls.size();
  rig.tms.TimerTick();

  int raised = 0;
  for (std::size_t i = 0; i < before.size(); ++i) raised += !before[i].AlertRaised && rig.tms.Tires[i].AlertRaised;
  int announced = 0;
  for (std::size_t call = firstCall; call < rig.host->calls.size(); ++call) {
    announced += rig.host->calls[call] == "GetInfo DWSCREEN";
  }
  EXPECT_EQ(announced, raised) << "announcements in one cycle";
  for (int position = 1; position <= 5; ++position) {
    const TireRecord& tire = rig.tms.Tire(position);
    const TireRecord& was = before[static_cast<std::size_t>(position - 1)];
    const ReceiverModel::Slot& now = rig.model.slot(position);
    SCOPED_TRACE("position " + std::to_string(position));
    if (!rig.tms.Link().LinkUp) {
      EXPECT_EQ(tire.RawPressure, 255);
      EXPECT_EQ(tire.RawTemperature, 255);
      EXPECT_EQ(tire.BatteryLevel, 0);
      EXPECT_FALSE(tire.AlertRaised);
    } else {
      const bool kept = tire.RawPressure == was.RawPressure && tire.RawTemperature == was.RawTemperature &&
                        tire.BatteryLevel == was.BatteryLevel;
      const bool read = tire.RawPressure == now.pressure && tire.RawTemperature == now.temperature &&
                        tire.BatteryLevel == BatteryLevel(now.battery);
      const bool reset = startUpInside && tire.RawPressure == 255 && tire.RawTemperature == 255 && tire.BatteryLevel == 0;
      EXPECT_TRUE(kept || read || reset);
    }
  }
  EXPECT_EQ(rig.platform.OpenDeviceLists(), 0);
  EXPECT_EQ(rig.platform.LivePreparsedData(), 0);
  EXPECT_EQ(rig.platform.PendingReads(), 0);
  EXPECT_EQ(rig.platform.OpenFileHandles(rig.other.path), 0);
  EXPECT_FALSE(rig.tms.CycleRunning());
}

// Two quiet cycles later everything is as if nothing had failed: the link up
// on its two handles, every position reading its sensor, tire 1's alert raised.
void ExpectRecovered(Rig& rig) {
  CheckedCycle(rig);
  CheckedCycle(rig);
  EXPECT_TRUE(rig.tms.Link().LinkUp);
  for (int position = 1; position <= 5; ++position) {
    EXPECT_EQ(rig.tms.Tire(position).RawPressure, rig.model.slot(position).pressure) << position;
    EXPECT_EQ(rig.tms.Tire(position).AlertRaised, position == 1) << position;
  }
  EXPECT_TRUE(rig.tms.PressureAlert);
  EXPECT_EQ(rig.platform.OpenFileHandles(rig.receiver.path), 2);
  EXPECT_EQ(rig.platform.OpenEvents(), 1);
  EXPECT_FALSE(rig.host->destroyedDuringCall);

  rig.tms.ReleaseResources();
  EXPECT_EQ(rig.platform.OpenFileHandles(), 0);
  EXPECT_EQ(rig.platform.OpenEvents(), 0);
  EXPECT_EQ(rig.platform.OpenDeviceLists(), 0);
  EXPECT_EQ(rig.platform.LivePreparsedData(), 0);
}

constexpr int kCycles = 3;

TEST(PluginFailures, a_platform_call_failing_anywhere_in_the_first_cycles_is_survived_and_announces_nothing_twice) {
  int calls = 0;
  {
    Rig rig;
    rig.tms.StartUp();
    rig.platform.FailCall(0);
    for (int cycle = 0; cycle < kCycles; ++cycle) rig.tms.TimerTick();
    calls = rig.platform.FallibleCalls();
    EXPECT_EQ(rig.host->calls, (Calls{"GetInfo DWSKIN", "GetInfo DWSCREEN", "Execute TMS", "Execute SAY;low 1"}));
  }
  ASSERT_GT(calls, 30);
  for (int call = 1; call <= calls; ++call) {
    Rig rig;
    rig.tms.StartUp();
    rig.platform.FailCall(call);
    for (int cycle = 0; cycle < kCycles; ++cycle) CheckedCycle(rig);
    SCOPED_TRACE("call " + std::to_string(call) + " of " + std::to_string(calls) +
                 " failing: " + rig.platform.FailedCall());
    ASSERT_FALSE(rig.platform.FailedCall().empty());
    ExpectRecovered(rig);
  }
}

// What the front end does inside the k-th call into it.
struct HostBehaviour {
  const char* name;
  std::function<void(Rig&, std::size_t call)> arrange;
};

// Start-up, then tire 1 goes low, tire 3 goes low too, both come back, and
// tire 1 goes low again: ten calls into the front end in all.
struct Story {
  std::vector<std::function<void(Rig&)>> cycles = {
      [](Rig&) {},
      [](Rig& rig) { rig.Set(3, {90, 65, 100}); },
      [](Rig& rig) {
        rig.Set(1, {140, 65, 100});
        rig.Set(3, {140, 65, 100});
      },
      [](Rig& rig) { rig.Set(1, {100, 65, 90}); },
  };
  const Calls calls = {"GetInfo DWSKIN",   "GetInfo DWSCREEN", "Execute TMS", "Execute SAY;low 1",
                       "GetInfo DWSCREEN", "Execute TMS",      "Execute SAY;low 3", "GetInfo DWSCREEN",
                       "Execute TMS",      "Execute SAY;low 1"};
};

TEST(PluginFailures, each_call_into_the_front_end_may_fail_or_run_its_message_loop) {
  const Story story;
  {
    Rig rig;
    rig.tms.StartUp();
    for (const auto& change : story.cycles) {
      change(rig);
      CheckedCycle(rig);
    }
    ASSERT_EQ(rig.host->calls, story.calls);
  }
  const HostBehaviour behaviours[] = {
      {"fails", [](Rig& rig, std::size_t call) { rig.host->failingCall = call; }},
      // The front end's message loop delivers the next tick: it is skipped.
      {"delivers a tick",
       [](Rig& rig, std::size_t call) {
         rig.host->duringCall = [&rig, call] {
           if (rig.host->calls.size() == call) rig.tms.TimerTick();
         };
       }},
      {"toggles silent mode",
       [](Rig& rig, std::size_t call) {
         rig.host->duringCall = [&rig, call] {
           std::string command = "tms_silent";
           if (rig.host->calls.size() == call) rig.extension.ProcessCommand(command);
         };
       }},
      // The front end creates another object: its start-up runs on the shared state.
      {"starts another object",
       [](Rig& rig, std::size_t call) {
         rig.host->duringCall = [&rig, call] {
           if (rig.host->calls.size() == call) rig.tms.StartUp();
         };
       }},
  };
  for (const HostBehaviour& behaviour : behaviours) {
    for (std::size_t call = 1; call <= story.calls.size(); ++call) {
      SCOPED_TRACE(std::string("the front end ") + behaviour.name + " in call " + std::to_string(call) + ", " +
                   story.calls[call - 1]);
      Rig rig;
      behaviour.arrange(rig, call);
      if (call == 1 && std::string(behaviour.name) == "fails") {
        // Start-up reports the front end's failure to its creator.
        EXPECT_THROW(rig.tms.StartUp(), HostCallFailed);
        EXPECT_TRUE(rig.timer.intervals.empty());
        continue;
      }
      rig.tms.StartUp();
      const std::string name = behaviour.name;
      for (const auto& change : story.cycles) {
        change(rig);
        CheckedCycle(rig, name == "starts another object");
      }
      if (name == "fails" || name == "delivers a tick") {
        // Inside a cycle the front end's results are not examined: the same calls, the same table.
        EXPECT_EQ(rig.host->calls, story.calls);
      }
      if (name == "toggles silent mode") {
        // Whatever it kept quiet, a second toggle and a quiet cycle announce.
        std::string command = "tms_silent";
        rig.extension.ProcessCommand(command);
        ASSERT_FALSE(rig.tms.SilentMode);
      }
      rig.host->duringCall = nullptr;
      ExpectRecovered(rig);
    }
  }
}

}  // namespace
}  // namespace ventiq
