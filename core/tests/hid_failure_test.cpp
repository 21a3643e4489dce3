// The receiver link with each of the platform's calls failing in turn. A step
// that makes N calls that can fail runs N times more, the k-th run with the
// k-th call failing: nothing crashes, nothing is left open that the link no
// longer holds, the outcome is one the link allows for a failure (the
// receiver not found, the link down with a reply of zeros), and the next
// steps, with nothing failing, bring the link back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/hid_com.h"
#include "core/receiver_protocol.h"
#include "core/testing/fake_hid_platform.h"

namespace ventiq {
namespace {

using testing::FakeHidPlatform;
using Report = FakeHidPlatform::Report;

const std::string kReceiver = "\\\\?\\hid#vid_0000&pid_0001#receiver";
const std::string kOther = "\\\\?\\hid#vid_845e&pid_0001#keyboard";
const Report kZeros(5, 0);

Report Answer(std::uint8_t command) { return {0, command, 0x50, 0x64, 0}; }

// A foreign device enumerated first, then the receiver, which echoes each
// command in byte 1 after `delay` milliseconds. Each exchange's outcome is kept.
struct Rig {
  Rig() { Answering(0); }
  void Answering(std::uint32_t delay) {
    receiver.respond = [delay](std::span<const std::uint8_t> report) -> std::optional<FakeHidPlatform::Reply> {
      return FakeHidPlatform::Reply{Answer(report.size() > 1 ? report[1] : 0), delay};
    };
  }
  // An exchange on the open link.
  void Exchange(std::uint8_t command) {
    link.CommandBytes[0] = command;
    link.WriteReport();
    link.ReadReport();
    outcomes.push_back({command, link.LinkUp, link.ReplyBytes()});
  }
  // An exchange as callers make it: a search first whenever the link is down.
  void Poll(int sensor) {
    if (ReadSensor(link, sensor)) {
      outcomes.push_back({static_cast<std::uint8_t>(sensor + 32), link.LinkUp, link.ReplyBytes()});
    }
  }

  struct Outcome {
    std::uint8_t command;
    bool linkUp;
    Report reply;
  };
  FakeHidPlatform platform;
  FakeHidPlatform::Device& other = platform.AddDevice(kOther, 0x845E, 0x0001);
  FakeHidPlatform::Device& receiver = platform.AddReceiver(kReceiver);
  ModHIDCom link{platform};
  std::vector<Outcome> outcomes;
};

struct Step {
  const char* name;
  std::function<void(Rig&)> before;  // nothing fails here
  std::function<void(Rig&)> act;     // the calls counted and failed in turn
};

void ExpectNothingLeftBehind(const Rig& rig) {
  EXPECT_EQ(rig.platform.OpenDeviceLists(), 0);
  EXPECT_EQ(rig.platform.LivePreparsedData(), 0);
  EXPECT_EQ(rig.platform.OpenFileHandles(kOther), 0);
  EXPECT_LE(rig.platform.OpenEvents(), 1);
}

// After the failing step: the receiver is found again if need be, an exchange
// with it gives its answer on a link with exactly its two handles and one
// event, and releasing the link leaves nothing open.
void ExpectRecovery(Rig& rig) {
  rig.Answering(0);
  if (!rig.link.LinkUp) {
    ASSERT_TRUE(rig.link.FindReceiver()) << "the receiver is not found again";
  }
  rig.Exchange(36);
  EXPECT_TRUE(rig.link.LinkUp);
  EXPECT_EQ(rig.link.ReplyBytes(), Answer(36));
  EXPECT_EQ(rig.platform.OpenFileHandles(kReceiver), 2);
  EXPECT_EQ(rig.platform.OpenEvents(), 1);
  ExpectNothingLeftBehind(rig);
  rig.link.ReleaseLink();
  EXPECT_EQ(rig.platform.OpenFileHandles(), 0);
  EXPECT_EQ(rig.platform.OpenEvents(), 0);
}

// Runs `check` after the step for every call of it that can fail, failed in turn.
void ForEveryFailingCall(const Step& step, const std::function<void(Rig&)>& check) {
  int calls = 0;
  {
    Rig rig;
    step.before(rig);
    rig.platform.FailCall(0);
    step.act(rig);
    calls = rig.platform.FallibleCalls();
  }
  ASSERT_GT(calls, 0) << step.name;
  for (int call = 1; call <= calls; ++call) {
    Rig rig;
    step.before(rig);
    rig.platform.FailCall(call);
    step.act(rig);
    SCOPED_TRACE(std::string(step.name) + ", call " + std::to_string(call) + " of " + std::to_string(calls) +
                 " failing: " + rig.platform.FailedCall());
    ASSERT_FALSE(rig.platform.FailedCall().empty());
    check(rig);
    ExpectNothingLeftBehind(rig);
    ExpectRecovery(rig);
  }
}

TEST(HidLinkFailures, a_search_that_fails_anywhere_finds_nothing_and_leaves_nothing_open) {
  const Step search{"search", [](Rig&) {}, [](Rig& rig) { rig.link.FindReceiver(); }};
  ForEveryFailingCall(search, [](Rig& rig) {
    if (!rig.link.LinkUp) {
      EXPECT_EQ(rig.platform.OpenFileHandles(), 0);
      return;
    }
    // Found: the receiver is open twice and answers.
    EXPECT_EQ(rig.platform.OpenFileHandles(kReceiver), 2);
    rig.Exchange(33);
    EXPECT_TRUE(rig.link.LinkUp) << "a receiver reported found cannot be used";
    EXPECT_EQ(rig.link.ReplyBytes(), Answer(33));
  });
}

TEST(HidLinkFailures, an_exchange_that_fails_anywhere_takes_the_link_down_with_a_reply_of_zeros) {
  const std::vector<Step> steps = {
      {"one exchange", [](Rig& rig) { ASSERT_TRUE(rig.link.FindReceiver()); }, [](Rig& rig) { rig.Exchange(33); }},
      {"a search and two exchanges", [](Rig&) {},
       [](Rig& rig) {
         rig.Poll(2);
         rig.Poll(1);
       }},
      // The reply comes after the time-out: the read is cancelled.
      {"a reply too late", [](Rig& rig) {
         ASSERT_TRUE(rig.link.FindReceiver());
         rig.Answering(1500);
       },
       [](Rig& rig) { rig.Exchange(33); }},
  };
  for (const Step& step : steps) {
    ForEveryFailingCall(step, [](Rig& rig) {
      for (const Rig::Outcome& outcome : rig.outcomes) {
        SCOPED_TRACE("command " + std::to_string(outcome.command));
        if (!outcome.linkUp) {
          EXPECT_EQ(outcome.reply, kZeros);
          continue;
        }
        // A read that cannot be started is not looked at (nor is the read's
        // count): its event, still signalled, reads as the read's end, and its
        // zeros as no reading, which callers take as they take a failed read's.
        const bool notStarted = rig.platform.FailedCall() == "StartRead" && outcome.reply == kZeros;
        EXPECT_TRUE(outcome.reply == Answer(outcome.command) || notStarted);
      }
      if (rig.link.LinkUp) {
        EXPECT_EQ(rig.platform.OpenFileHandles(kReceiver), 2);
      } else {
        // A wait that fails otherwise than by time-out leaves both handles open.
        const int open = rig.platform.OpenFileHandles(kReceiver);
        EXPECT_TRUE(open == 0 || open == 2) << open;
      }
    });
  }
}

}  // namespace
}  // namespace ventiq
