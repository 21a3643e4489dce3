// The sensor-learning procedure with fuzzed clicks, timer ticks, unplugging
// and receiver replies, against a reference of its state machine: after every
// event the state, the tire, the countdown, the timer, the device notice, the
// window's controls and the commands the receiver got are the reference's,
// and whenever learning is over the link is closed. At the end nothing of the
// link is left open.
//
// The input: the sensor number of each tire position, the pressure unit,
// whether the receiver is plugged in, which of the animation's calls raise an
// error; then events, one byte each: a Learn click on a position, a run of
// timer ticks, an Abort click, unplugging, plugging in, or the window's
// closing. Each learning-status request that reaches the receiver takes a
// byte for its answer: the slot being learned, another byte, none, one too
// late, or the receiver pulled out while it is asked.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "config/learning.h"
#include "config/testing/fake_learning_view.h"
#include "core/receiver_protocol.h"
#include "core/testing/fake_hid_platform.h"
#include "core/tire_values.h"
#include "tests/support/fuzz_input.h"

namespace ventiq {
namespace {

using fuzzing::Broken;
using fuzzing::FuzzInput;
using testing::FakeHidPlatform;
using C = LearningControl;
using A = LearningControlArray;

constexpr int kMaxEvents = 200;

enum class Answer { Learning, Other, Silent, Late, UnpluggedInFlight, kCount };
struct StatusAnswer {
  Answer answer;
  std::uint8_t byte;
};

class Run {
 public:
  explicit Run(FuzzInput& input) : input_(input) {}

  void Go() {
    SetUp();
    for (int event = 0; event < kMaxEvents && !input_.Empty() && !closed_; ++event) {
      Event(event);
      Check(event);
    }
    link_.ReleaseLink();
    if (!platform_.NothingOpen()) {
      Broken("releasing the link left something open");
    }
  }

 private:
  void SetUp() {
    for (int position = 1; position <= 5; ++position) {
      const std::int16_t sensors[] = {static_cast<std::int16_t>(position), 0, 1, 2, 3, 4, 5, 6, -1};
      settings_.sensors[static_cast<std::size_t>(position - 1)] = sensors[input_.Choice(std::size(sensors))];
    }
    settings_.pressureUnit = input_.Choice(4);
    const std::uint8_t setup = input_.Byte();
    const char* const failing[] = {"AutoPlay True", "Centre True", "Transparent False", "ResourceId 101",
                                   "ResourceId 0", "Owner"};
    for (int call = 0; call < 6; ++call) {
      if (setup >> (call + 1) & 1) {
        animation_.failures.emplace(failing[call], AnimControlError(kAnimWindowNotCreated, "x", "failed"));
      }
    }
    platform_.AddDevice("\\\\?\\hid#vid_845e&pid_0001#keyboard", 0x845E, 0x0001);
    receiver_ = &platform_.AddReceiver();
    receiver_->present = (setup & 1) == 0;
    receiver_->respond = [this](std::span<const std::uint8_t> report) { return Respond(report); };
    present_ = receiver_->present;
  }

  std::optional<FakeHidPlatform::Reply> Respond(std::span<const std::uint8_t> report) {
    const std::uint8_t command = report.size() > 1 ? report[1] : 0;
    received_.push_back(command);
    if (command != kLearningStatusCommand) {
      slotLearning_ = command;  // the learn command N, or 0 to cancel
      return std::nullopt;
    }
    const StatusAnswer status{static_cast<Answer>(input_.Choice(static_cast<int>(Answer::kCount))), input_.Byte()};
    answers_.push_back(status);
    const auto reply = [](std::uint8_t byte) { return FakeHidPlatform::Report{0, byte, 0, 0, 0}; };
    switch (status.answer) {
      case Answer::Learning: return FakeHidPlatform::Reply{reply(static_cast<std::uint8_t>(slotLearning_)), 0};
      case Answer::Other: return FakeHidPlatform::Reply{reply(status.byte), 0};
      case Answer::Late: return FakeHidPlatform::Reply{reply(static_cast<std::uint8_t>(slotLearning_)), 1500};
      case Answer::UnpluggedInFlight: receiver_->present = false; return std::nullopt;
      case Answer::Silent:
      case Answer::kCount: break;
    }
    return std::nullopt;
  }

  void Event(int event) {
    const std::uint8_t byte = input_.Byte();
    switch (byte % 8) {
      case 0: {
        const int position = (byte >> 3) % 7;
        learning_.Start(position);
        if (state_ == 0 && position >= 1 && position <= 5 && IsReceiverSlot(Sensor(position))) {
          state_ = 1;
          tire_ = position;
          countdown_ = 0;
          shapeVisible_[static_cast<std::size_t>(position)] = false;
          started_ = true;
        }
        break;
      }
      case 1:
      case 2:
      case 3:
        // The timer ticks only while it is enabled.
        for (int tick = 0; tick <= (byte >> 3) && window_.timer; ++tick) {
          // A late reply lands long before the next action's request.
          platform_.AdvanceTime(kLearningIntervalMilliseconds);
          tickTime_ += kLearningIntervalMilliseconds;
          learning_.Tick(tickTime_);
          Tick();
          Check(event);
        }
        break;
      case 4:
        // The button can be clicked only while it shows.
        if (window_.Visible(C::cmdAbort)) {
          learning_.Abort();
          End(true);
        }
        break;
      case 5: receiver_->present = present_ = false; break;
      case 6: receiver_->present = present_ = true; break;
      default:
        learning_.WindowClosing();
        state_ = 0;
        linkUp_ = false;
        closed_ = true;
        break;
    }
  }

  // The reference's tick.
  void Tick() {
    if (tire_ != 0) shapeVisible_[static_cast<std::size_t>(tire_)] = !shapeVisible_[static_cast<std::size_t>(tire_)];
    if (countdown_ > 0) {
      --countdown_;
      return;
    }
    countdown_ = kTicksBetweenActions;
    if (state_ == 1) Send();
    else if (state_ == 2) Ask();
  }

  void Send() {
    if (!linkUp_) linkUp_ = present_;
    if (linkUp_) {
      if (present_) {
        expected_.push_back(static_cast<std::uint8_t>(Sensor(tire_)));
        state_ = 2;
      } else {
        linkUp_ = false;  // the fresh read handle cannot be opened: the command did not go out
      }
    }
    if (!linkUp_) noticeShown_ = true;
  }

  void Ask() {
    noticeShown_ = false;
    if (!linkUp_) Broken("an ask action began with the link down");
    std::uint8_t reply = 0;
    if (present_) {
      expected_.push_back(kLearningStatusCommand);
      if (answers_.empty()) Broken("a learning-status request was expected that the receiver never got");
      const StatusAnswer status = answers_.front();
      answers_.pop_front();
      switch (status.answer) {
        case Answer::Learning: reply = static_cast<std::uint8_t>(Sensor(tire_)); break;
        case Answer::Other: reply = status.byte; break;
        case Answer::UnpluggedInFlight: present_ = false; break;
        default: break;
      }
    }
    if (reply != Sensor(tire_)) End(false);
  }

  void End(bool aborted) {
    state_ = 0;
    if (aborted) {
      if (!linkUp_) linkUp_ = present_;
      if (linkUp_ && present_) expected_.push_back(kCancelLearningCommand);
    }
    noticeShown_ = false;
    linkUp_ = false;
    shapeVisible_[static_cast<std::size_t>(tire_)] = true;
    tire_ = 0;
  }

  std::int16_t Sensor(int position) const { return settings_.sensors[static_cast<std::size_t>(position - 1)]; }

  void Check(int event) {
    const std::string when = "event " + std::to_string(event) + ": ";
    if (!answers_.empty()) Broken(when + "the receiver was asked for its status when it should not have been");
    if (received_ != expected_) Broken(when + "the receiver got other commands than expected");
    if (learning_.LearnState() != state_ || learning_.LearnTire() != tire_ ||
        (state_ != 0 && learning_.LearnCountdown() != countdown_)) {
      Broken(when + "state " + std::to_string(learning_.LearnState()) + " tire " +
             std::to_string(learning_.LearnTire()) + " countdown " + std::to_string(learning_.LearnCountdown()) +
             ", expected " + std::to_string(state_) + " " + std::to_string(tire_) + " " + std::to_string(countdown_));
    }
    if (platform_.OpenDeviceLists() != 0 || platform_.LivePreparsedData() != 0 || platform_.PendingReads() != 0) {
      Broken(when + "a device list, preparsed data or a read was left behind");
    }
    if (state_ == 0 && (link_.LinkUp || platform_.OpenFileHandles() != 0)) Broken(when + "the link is open while idle");
    if (link_.LinkUp != linkUp_) Broken(when + "the link is " + (linkUp_ ? "down" : "up"));
    if (closed_) {
      if (window_.timer) Broken(when + "the timer runs on after the window's closing");
      return;
    }
    // The timer runs, at 250 ms, exactly while learning runs.
    if (window_.timer.has_value() != (state_ != 0)) Broken(when + "the learning timer is " + (window_.timer ? "on" : "off"));
    if (state_ != 0 && window_.timer != kLearningIntervalMilliseconds) Broken(when + "the timer's interval");
    if (window_.Visible(C::lblUSBConnect) != noticeShown_ || window_.Visible(C::picAnimation) != noticeShown_ ||
        window_.Visible(C::lblDescGS) == noticeShown_) {
      Broken(when + "the device notice " + (noticeShown_ ? "is not shown" : "shows"));
    }
    for (int position = 1; position <= 5; ++position) {
      if (window_.Visible(A::shpTire, position) != shapeVisible_[static_cast<std::size_t>(position)]) {
        Broken(when + "the shape of tire " + std::to_string(position));
      }
    }
    if (!started_) return;
    const bool idle = state_ == 0;
    if (window_.Visible(C::cmdAbort) == idle) Broken(when + "the Abort button");
    for (const C control : {C::TabStrip, C::cmdOK, C::cmdApply, C::cmdExit}) {
      if (window_.Enabled(control) != idle) Broken(when + "the window's buttons");
    }
    for (int position = 1; position <= 5; ++position) {
      if (window_.Enabled(A::cmdLearn, position) != (idle && Sensor(position) > 0) ||
          window_.Enabled(A::cboSensorLoc, position) != idle) {
        Broken(when + "the controls of tire " + std::to_string(position));
      }
    }
    for (int unit = 0; unit < 3; ++unit) {
      if (window_.Enabled(A::optPressure, unit) != idle) Broken(when + "the pressure units");
    }
    for (int unit = 0; unit < 2; ++unit) {
      if (window_.Enabled(A::optTemperature, unit) != idle) Broken(when + "the temperature units");
    }
    const std::string description =
        idle ? std::string(kGeneralSettingsDescription) : LearningInstructions(settings_.pressureUnit, UserDecimalSeparator());
    if (window_.description != description) Broken(when + "the description");
  }

  FuzzInput& input_;
  FakeHidPlatform platform_;
  FakeHidPlatform::Device* receiver_ = nullptr;
  ModHIDCom link_{platform_};
  testing::Calls calls_;
  testing::FakeWindow window_{calls_};
  testing::FakeAnimation animation_{calls_};
  testing::FakeSettings settings_;
  Learning learning_{window_, animation_, settings_, link_};
  std::vector<std::uint8_t> received_;
  std::deque<StatusAnswer> answers_;
  int slotLearning_ = 0;

  // The reference's state.
  int state_ = 0;
  int tire_ = 0;
  int countdown_ = 0;
  // The steady clock's time of the last tick: every tick comes on time here.
  std::uint64_t tickTime_ = 0;
  bool linkUp_ = false;
  bool present_ = true;
  bool noticeShown_ = false;
  bool started_ = false;
  bool closed_ = false;
  std::array<bool, 6> shapeVisible_{true, true, true, true, true, true};
  std::vector<std::uint8_t> expected_;
};

}  // namespace
}  // namespace ventiq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ventiq::fuzzing::FuzzInput input(data, size);
  ventiq::Run(input).Go();
  return 0;
}
