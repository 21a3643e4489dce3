#include "config/learning.h"

#include <utility>

#include "core/receiver_protocol.h"
#include "core/tire_values.h"

namespace ventiq {
namespace {

constexpr std::int32_t kIdle = 0;
constexpr std::int32_t kSendLearnCommand = 1;
constexpr std::int32_t kAskLearningStatus = 2;

constexpr int kTirePositions = 5;

bool IsTirePosition(int position) { return position >= 1 && position <= kTirePositions; }

}  // namespace

std::string LearnAmountText(std::int32_t pressureUnit, std::string_view decimalSeparator) {
  const std::string amount = ShowKilopascal(kLearnAmountKilopascal, pressureUnit, decimalSeparator);
  if (amount.empty()) return {};
  return amount + " " + std::string(PressureUnitText(pressureUnit));
}

std::string LearningInstructions(std::int32_t pressureUnit, std::string_view decimalSeparator) {
  return "Inflate or deflate the corresponding tire by at last " + LearnAmountText(pressureUnit, decimalSeparator) +
         ", when the new sensor" + " ID is received, the tire icon will stop to blink." + "\r\n\r\n" +
         "Note: The system will not save any identical sensor ID" + "\r\n\r\n" +
         "Press \"Abort!\" button to cancel the operation.";
}

Learning::Learning(LearningView& view, LearningAnimation& animation, const LearningSettings& settings,
                   ModHIDCom& link)
    : view_(view), animation_(animation), settings_(settings), link_(link) {}

void Learning::Start(int position) {
  if (learnState_ != kIdle || !IsTirePosition(position)) return;
  // The Learn button is enabled for any sensor number above 0; a hand-edited
  // number outside the receiver's slots would be an undefined command byte.
  if (!IsReceiverSlot(settings_.SensorNumber(position))) return;

  view_.SetVisible(LearningControl::cmdAbort, true);
  view_.SetVisible(LearningControlArray::shpTire, position, false);
  view_.SetEnabled(LearningControl::TabStrip, false);
  SetLearningControlsEnabled(false);
  view_.SetDescription(LearningInstructions(settings_.PressureUnit(), UserDecimalSeparator()));
  learnState_ = kSendLearnCommand;
  learnTire_ = static_cast<std::int16_t>(position);
  learnCountdown_ = 0;
  lastActionTime_.reset();
  view_.StartLearningTimer(kLearningIntervalMilliseconds);
}

void Learning::Abort() {
  // Abort is hidden when idle, but a click or key can still reach it: the
  // receiver must not be searched for or sent a cancel it never asked for.
  if (learnState_ == kIdle) return;
  if (actionRunning_) {
    pending_ = Pending::Abort;
    return;
  }
  EndLearning(true);
}

void Learning::Tick(std::uint64_t nowMilliseconds) {
  // A tick that arrives while an action blocks (a message loop run inside
  // it) would search or write under the running read.
  if (actionRunning_) return;
  if (IsTirePosition(learnTire_)) {
    view_.SetVisible(LearningControlArray::shpTire, learnTire_,
                     !view_.Visible(LearningControlArray::shpTire, learnTire_));
  }
  if (lastActionTime_) {
    const std::uint64_t elapsed = nowMilliseconds >= *lastActionTime_ ? nowMilliseconds - *lastActionTime_ : 0;
    // Due within half a tick of the interval: a tick on time but measured a
    // little early by a coarse clock still acts, rather than one tick later.
    const std::uint64_t dueAt = kActionIntervalMilliseconds - kLearningIntervalMilliseconds / 2;
    if (elapsed < dueAt) {
      const std::uint64_t ticksToDue = (dueAt - elapsed + kLearningIntervalMilliseconds - 1) / kLearningIntervalMilliseconds;
      learnCountdown_ = static_cast<std::int16_t>(ticksToDue - 1);
      return;
    }
  }
  learnCountdown_ = kTicksBetweenActions;
  lastActionTime_ = nowMilliseconds;
  switch (learnState_) {
    case kSendLearnCommand: RunAction(&Learning::SendAction); break;
    case kAskLearningStatus: RunAction(&Learning::AskAction); break;
    default: view_.StopLearningTimer(); break;
  }
}

void Learning::WindowClosing() {
  if (actionRunning_) {
    pending_ = Pending::Close;
    return;
  }
  learnState_ = kIdle;
  view_.StopLearningTimer();
  link_.CloseReceiver();
  link_.LinkUp = false;
}

void Learning::RunAction(void (Learning::*action)()) {
  {
    struct Running {
      bool& flag;
      ~Running() { flag = false; }
    } running{actionRunning_};
    actionRunning_ = true;
    (this->*action)();
  }
  const Pending pending = std::exchange(pending_, Pending::None);
  if (pending == Pending::Abort && learnState_ != kIdle) EndLearning(true);
  if (pending == Pending::Close) WindowClosing();
}

void Learning::SendAction() {
  // A learn command that did not go out leaves the link down: asking the
  // receiver how its learning goes would end the run as if the sensor had come.
  if (LearnSensor(link_, settings_.SensorNumber(learnTire_)) && link_.LinkUp) learnState_ = kAskLearningStatus;
  if (!link_.LinkUp && !view_.Visible(LearningControl::lblUSBConnect)) ShowDeviceMissing();
}

void Learning::AskAction() {
  if (view_.Visible(LearningControl::lblUSBConnect)) HideDeviceMissing();
  if (!QueryLearningStatus(link_)) learnState_ = kSendLearnCommand;
  // A reply that names another slot, or none within 1000 ms (all zeros), ends
  // learning as received; there is no limit on how long it may go on.
  if (!LearningGoesOn(link_.ReplyBytes(), settings_.SensorNumber(learnTire_))) EndLearning(false);
}

template <typename Call>
void Learning::Animate(Call call) {
  // The notice matters more than the clip: an animation that fails leaves it
  // without one, and learning goes on.
  try {
    call();
  } catch (const AnimControlError& error) {
    lastAnimationError_ = error;
  }
}

void Learning::ShowDeviceMissing() {
  view_.SetVisible(LearningControl::lblDescGS, false);
  view_.SetVisible(LearningControl::lblUSBConnect, true);
  Animate([&] { animation_.AutoPlay(true); });
  Animate([&] { animation_.Centre(true); });
  Animate([&] { animation_.Transparent(false); });
  Animate([&] { animation_.ResourceId(kUsbClipResource); });
  view_.SetVisible(LearningControl::picAnimation, true);
  Animate([&] { animation_.AssignOwner(); });
}

void Learning::HideDeviceMissing() {
  Animate([&] { animation_.ResourceId(0); });
  Animate([&] { animation_.AssignOwner(); });
  view_.SetVisible(LearningControl::picAnimation, false);
  view_.SetVisible(LearningControl::lblUSBConnect, false);
  view_.SetVisible(LearningControl::lblDescGS, true);
}

void Learning::EndLearning(bool Aborted) {
  learnState_ = kIdle;
  view_.StopLearningTimer();
  if (Aborted) CancelLearning(link_);
  if (view_.Visible(LearningControl::lblUSBConnect)) HideDeviceMissing();
  view_.SetDescription(kGeneralSettingsDescription);
  link_.CloseReceiver();
  link_.LinkUp = false;
  view_.SetVisible(LearningControl::cmdAbort, false);
  if (IsTirePosition(learnTire_)) view_.SetVisible(LearningControlArray::shpTire, learnTire_, true);
  view_.SetEnabled(LearningControl::TabStrip, true);
  SetLearningControlsEnabled(true);
  learnTire_ = 0;
}

void Learning::SetLearningControlsEnabled(bool enabled) {
  for (int position = 1; position <= kTirePositions; ++position) {
    view_.SetEnabled(LearningControlArray::cmdLearn, position, enabled && settings_.SensorNumber(position) > 0);
    view_.SetEnabled(LearningControlArray::cboSensorLoc, position, enabled);
  }
  for (int unit = 0; unit < static_cast<int>(kPressureUnitTexts.size()); ++unit) {
    view_.SetEnabled(LearningControlArray::optPressure, unit, enabled);
  }
  for (int unit = 0; unit < static_cast<int>(kTemperatureUnitTexts.size()); ++unit) {
    view_.SetEnabled(LearningControlArray::optTemperature, unit, enabled);
  }
  view_.SetEnabled(LearningControl::cmdOK, enabled);
  view_.SetEnabled(LearningControl::cmdApply, enabled);
  view_.SetEnabled(LearningControl::cmdExit, enabled);
}

}  // namespace ventiq
