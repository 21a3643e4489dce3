// Learning with each call of the receiver link's platform failing in turn. A
// learning run that makes N calls that can fail runs N times more, the k-th
// run with the k-th call failing: nothing crashes, the receiver is never asked
// how a learning goes that it was never told to start, the run still comes to
// its end, and the end closes the link and restores the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "config/learning.h"
#include "config/testing/fake_learning_view.h"
#include "core/receiver_protocol.h"
#include "core/testing/fake_hid_platform.h"

namespace ventiq {
namespace {

using testing::FakeHidPlatform;
using C = LearningControl;
using A = LearningControlArray;

constexpr int kTire = 3;  // its sensor is 3 as well

// The window learning the sensor of tire 3. The receiver receives the new
// sensor after its first learning-status answer; a foreign HID device is
// enumerated before it.
struct Rig {
  Rig() {
    receiver.respond = [this](std::span<const std::uint8_t> report) {
      auto reply = model.Responder()(report);
      if (report.size() > 1 && report[1] == kLearningStatusCommand && ++statusAnswers == 1) model.learning = 0;
      return reply;
    };
  }
  void Ticks(int count) {
    for (int i = 0; i < count && window.timer; ++i) {
      now += kLearningIntervalMilliseconds;
      learning.Tick(now);
    }
  }

  FakeHidPlatform platform;
  FakeHidPlatform::Device& other = platform.AddDevice("\\\\?\\hid#vid_845e&pid_0001#keyboard", 0x845E, 0x0001);
  FakeHidPlatform::Device& receiver = platform.AddReceiver();
  testing::ReceiverModel model;
  int statusAnswers = 0;
  ModHIDCom link{platform};
  testing::Calls calls;
  testing::FakeWindow window{calls};
  testing::FakeAnimation animation{calls};
  testing::FakeSettings settings;
  Learning learning{window, animation, settings, link};
  std::uint64_t now = 0;  // the steady clock, in milliseconds
};

struct LearningRun {
  const char* name;
  std::function<void(Rig&)> act;
};

// Learning ended: the link closed, the window as before learning.
void ExpectEnded(const Rig& rig) {
  EXPECT_EQ(rig.learning.LearnState(), 0);
  EXPECT_FALSE(rig.window.timer.has_value());
  EXPECT_FALSE(rig.link.LinkUp);
  EXPECT_EQ(rig.platform.OpenFileHandles(), 0);
  EXPECT_EQ(rig.platform.OpenDeviceLists(), 0);
  EXPECT_EQ(rig.platform.LivePreparsedData(), 0);
  EXPECT_FALSE(rig.window.Visible(C::cmdAbort));
  EXPECT_FALSE(rig.window.Visible(C::lblUSBConnect));
  EXPECT_TRUE(rig.window.Visible(C::lblDescGS));
  EXPECT_TRUE(rig.window.Visible(A::shpTire, kTire));
  EXPECT_TRUE(rig.window.Enabled(C::cmdOK));
  EXPECT_EQ(rig.window.description, kGeneralSettingsDescription);
}

// Every learning-status request follows a learn command.
void ExpectNoStatusBeforeLearning(const std::vector<std::uint8_t>& commands) {
  const auto learn = std::find(commands.begin(), commands.end(), static_cast<std::uint8_t>(kTire));
  const auto status = std::find(commands.begin(), commands.end(), kLearningStatusCommand);
  EXPECT_TRUE(status == commands.end() || learn < status) << "the receiver was asked before it was told to learn";
}

TEST(LearningFailures, a_platform_call_failing_anywhere_in_a_run_ends_it_cleanly_and_never_asks_before_it_tells) {
  const LearningRun runs[] = {
      // The learn command, a status that goes on, a status that ends it; then
      // enough ticks for a run that has to try again.
      {"learned", [](Rig& rig) {
         rig.learning.Start(kTire);
         rig.Ticks(1 + 21 * 8);
       }},
      {"aborted after the learn command", [](Rig& rig) {
         rig.learning.Start(kTire);
         rig.Ticks(1);
         rig.learning.Abort();
       }},
  };
  for (const LearningRun& run : runs) {
    int calls = 0;
    {
      Rig rig;
      run.act(rig);
      calls = rig.platform.FallibleCalls();
      ExpectEnded(rig);
    }
    ASSERT_GT(calls, 0);
    for (int call = 1; call <= calls; ++call) {
      Rig rig;
      rig.platform.FailCall(call);
      run.act(rig);
      SCOPED_TRACE(std::string(run.name) + ", call " + std::to_string(call) + " of " + std::to_string(calls) +
                   " failing: " + rig.platform.FailedCall());
      ASSERT_FALSE(rig.platform.FailedCall().empty());
      ExpectEnded(rig);
      ExpectNoStatusBeforeLearning(rig.model.commands);
      rig.link.ReleaseLink();
      EXPECT_EQ(rig.platform.OpenEvents(), 0);
    }
  }
}

}  // namespace
}  // namespace ventiq
