// The plug-in's binding of the front end's object, with each call into it
// going otherwise in turn: failing with or without a description, answering
// with a value of another type, or running the front end's message loop and
// calling back into the plug-in. The plug-in's logic runs here as in the DLL,
// over a model of the receiver, and calls the registered test host through
// IDispatch. Start-up reports its own call's failure to the creator; inside a
// cycle the answers go unexamined, so the same calls follow; no host object is
// released while a call into it runs, and none is left behind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/testing/fake_hid_platform.h"
#include "plugin/mod_tms.h"
#include "plugin/testing/fake_host.h"
#include "plugin/tests/win/com_fixture.h"
#include "plugin/win/dispatch_host.h"
#include "tests/support/temp_folder.h"

namespace ventiq::wintest {
namespace {

using testing::FakeHidPlatform;
using testing::ReceiverModel;

// The plug-in's state with the real binding of the front end's object.
struct Plugin {
  Plugin() {
    testing::WriteBytes(folder.File("Ventiq.ini"), "[MIN PRESSURE MESSAGE]\r\nTire1=low 1\r\nTire3=low 3\r\n");
    receiver.respond = model.Responder();
    for (int sensor = 1; sensor <= 5; ++sensor) model.slot(sensor) = {140, 65, 100};
  }

  testing::TempFolder folder;
  FakeHidPlatform platform;
  FakeHidPlatform::Device& receiver = platform.AddReceiver();
  ReceiverModel model;
  testing::FakeTimer timer;
  ModTMS tms{platform, timer, &win::CreateDispatchHost, folder.File("Ventiq.ini")};
};

// Start-up, then tire 1 goes low, tire 3 goes low too, both come back, and
// tire 1 goes low again: ten calls into the front end.
const std::vector<std::wstring> kStory = {
    L"GetInfo DWSKIN",   L"GetInfo DWSCREEN", L"Execute TMS", L"Execute SAY;low 1", L"GetInfo DWSCREEN",
    L"Execute TMS",      L"Execute SAY;low 3", L"GetInfo DWSCREEN", L"Execute TMS", L"Execute SAY;low 1"};

void Cycles(Plugin& plugin) {
  plugin.model.slot(1).pressure = 100;
  plugin.tms.TimerTick();
  plugin.model.slot(3).pressure = 90;
  plugin.tms.TimerTick();
  plugin.model.slot(1).pressure = 140;
  plugin.model.slot(3).pressure = 140;
  plugin.tms.TimerTick();
  plugin.model.slot(1).pressure = 100;
  plugin.tms.TimerTick();
}

// The plug-in that the hook calls back into.
Plugin* g_plugin = nullptr;

// The front end's message loop runs inside its call and delivers the plug-in's next tick.
void WINAPI PumpAndTick() {
  PumpMessages(0);
  g_plugin->tms.TimerTick();
}

// The front end creates another extension object inside its call: that
// object's start-up binds a host object of its own in place of the one called.
void WINAPI PumpAndStartAnother() {
  PumpMessages(0);
  g_plugin->tms.StartUp();
}

struct Behaviour {
  const char* name;
  TestHostCallBehaviour how;
  TestHostCallHook hook;
  // What start-up makes of its call going this way: the skin folder, or nullopt when creation fails.
  std::optional<std::string> skinFolder;
};

TEST_F(ExtensionTest, each_call_into_the_front_ends_object_may_fail_answer_otherwise_or_call_back) {
  {
    Plugin plugin;
    plugin.tms.StartUp();
    Cycles(plugin);
    ASSERT_EQ(Host().Calls(), kStory);
  }
  const Behaviour behaviours[] = {
      {"fails with a description", kCallFailsWithDescription, nullptr, std::nullopt},
      {"fails without a description", kCallFailsWithoutDescription, nullptr, std::nullopt},
      // A value that has a text is read as that text.
      {"answers a number", kCallAnswersNumber, nullptr, "42"},
      {"answers a boolean", kCallAnswersBoolean, nullptr, "True"},
      {"answers nothing", kCallAnswersEmpty, nullptr, ""},
      {"answers null", kCallAnswersNull, nullptr, std::nullopt},
      {"answers an object", kCallAnswersObject, nullptr, std::nullopt},
      {"answers a missing value", kCallAnswersError, nullptr, std::nullopt},
      {"delivers a tick", kCallRunsHook, &PumpAndTick, "C:\\Dashwell\\Skins\\Night\\"},
      {"starts another object", kCallRunsHook, &PumpAndStartAnother, "C:\\Dashwell\\Skins\\Night\\"},
  };
  for (const Behaviour& behaviour : behaviours) {
    for (int call = 1; call <= static_cast<int>(kStory.size()); ++call) {
      SCOPED_TRACE(std::string("the front end ") + behaviour.name + " in call " + std::to_string(call));
      Host().Reset();
      {
        Plugin plugin;
        g_plugin = &plugin;
        Host().SetCall(call, behaviour.how, behaviour.hook);
        std::vector<std::wstring> expected = kStory;
        const bool anotherStartUp = behaviour.hook == &PumpAndStartAnother;
        if (anotherStartUp) expected.insert(expected.begin() + call, L"GetInfo DWSKIN");

        if (call == 1 && !behaviour.skinFolder) {
          try {
            plugin.tms.StartUp();
            ADD_FAILURE() << "start-up did not fail";
          } catch (const HostCallFailed& failure) {
            if (behaviour.how == kCallFailsWithDescription) {
              EXPECT_EQ(failure.code(), kCallFailure);
              EXPECT_EQ(std::string(failure.what()), "The front end is busy");
            }
            if (behaviour.how == kCallFailsWithoutDescription) {
              EXPECT_EQ(failure.code(), E_FAIL);
            }
          }
          EXPECT_TRUE(plugin.timer.intervals.empty());
          EXPECT_EQ(Host().Calls(), std::vector<std::wstring>{L"GetInfo DWSKIN"});
        } else {
          plugin.tms.StartUp();
          if (call == 1) {
            EXPECT_EQ(plugin.tms.SkinPath, *behaviour.skinFolder);
          }
          Cycles(plugin);
          // Another start-up resets the readings; a quiet cycle reads them again and announces nothing.
          if (anotherStartUp) plugin.tms.TimerTick();
          EXPECT_EQ(Host().Calls(), expected);
          EXPECT_EQ(plugin.tms.Tire(1).AlertRaised, true);
          EXPECT_EQ(plugin.tms.Tire(1).RawPressure, 100);
          // Answers that were objects have been released: only the bound host object lives.
          EXPECT_EQ(Host().LiveObjects(), 1);
        }
        plugin.tms.ReleaseResources();
        g_plugin = nullptr;
      }
      EXPECT_FALSE(Host().DestroyedDuringCall());
      EXPECT_EQ(Host().LiveObjects(), 0);
    }
  }
}

}  // namespace
}  // namespace ventiq::wintest
