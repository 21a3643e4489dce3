#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/anim_control_error.h"
#include "core/hid_com.h"

namespace ventiq {

// The main window's controls that learning drives, by their names on the window.
enum class LearningControl { cmdAbort, TabStrip, cmdOK, cmdApply, cmdExit, lblDescGS, lblUSBConnect, picAnimation };
// Control arrays: cmdLearn, shpTire and cboSensorLoc are indexed by tire
// position 1..5, optPressure and optTemperature by unit index from 0.
enum class LearningControlArray { cmdLearn, shpTire, cboSensorLoc, optPressure, optTemperature };

// The main window as learning sees it.
class LearningView {
 public:
  virtual ~LearningView() = default;
  virtual bool Visible(LearningControl control) const = 0;
  virtual void SetVisible(LearningControl control, bool visible) = 0;
  virtual void SetEnabled(LearningControl control, bool enabled) = 0;
  virtual bool Visible(LearningControlArray array, int index) const = 0;
  virtual void SetVisible(LearningControlArray array, int index, bool visible) = 0;
  virtual void SetEnabled(LearningControlArray array, int index, bool enabled) = 0;
  // The caption of lblDescGS; its line breaks are CRLF.
  virtual void SetDescription(std::string_view caption) = 0;
  // tmrLearning.
  virtual void StartLearningTimer(std::uint32_t intervalMilliseconds) = 0;
  virtual void StopLearningTimer() = 0;
};

// The window's animation object, ClsAnimControl on Windows, with the
// properties learning sets. Each may throw AnimControlError.
class LearningAnimation {
 public:
  virtual ~LearningAnimation() = default;
  virtual void AutoPlay(bool bState) = 0;
  virtual void Centre(bool bState) = 0;
  virtual void Transparent(bool bState) = 0;
  virtual void ResourceId(std::int32_t lId) = 0;
  // Assigns picAnimation, the picture box that hosts the clip, to Owner.
  virtual void AssignOwner() = 0;
};

// What learning reads from the settings editor's working copy, at the moment
// it needs it.
class LearningSettings {
 public:
  virtual ~LearningSettings() = default;
  // The SensorNumber of TireSettings for a tire position 1..5; 0 for none.
  virtual std::int16_t SensorNumber(int position) const = 0;
  // The selected pressure unit index: 0 KPa, 1 Bar, 2 PSI.
  virtual std::int32_t PressureUnit() const = 0;
};

inline constexpr std::uint32_t kLearningIntervalMilliseconds = 250;
// Device actions come 5.25 s apart on the clock, the 21st tick after the last
// one when the ticks come on time. A loaded machine makes ticks late, and
// counting them would stretch the interval past the receiver's learning.
inline constexpr std::uint64_t kActionIntervalMilliseconds = 5250;
// LearnCountdown after each device action: the ticks to skip when they come on time.
inline constexpr std::int16_t kTicksBetweenActions = 20;
// The clip of a USB plug going into its socket, the program's resource "AVI" 101.
inline constexpr std::int32_t kUsbClipResource = 101;
// How far the user inflates or deflates the tire for the receiver to pick up a new sensor.
inline constexpr double kLearnAmountKilopascal = 28;

// The description of the "General settings" page: set at start-up and after learning.
inline constexpr std::string_view kGeneralSettingsDescription =
    "To replace a sensor with a new one, press the corresponding \"Learn\" button and refer to the instructions "
    "on the screen.\r\n"
    "In case of a new receiver unit, repeat the above step for all the tires.\r\n\r\n"
    "Afret rotation of tires, the sensor location must be changed accordingly to ensure that it indicates the "
    "correct tire.";

// The amount to inflate or deflate by, in the pressure unit with its unit text
// ("28 KPa", "0.28 Bar", "4.1 PSI"); empty for an unknown unit.
std::string LearnAmountText(std::int32_t pressureUnit, std::string_view decimalSeparator);
// The instructions shown in place of the description while learning.
std::string LearningInstructions(std::int32_t pressureUnit, std::string_view decimalSeparator);

// The sensor-learning procedure of the main window: puts the receiver into
// learn mode for one tire position's sensor, blinks that tire, asks the
// receiver every 5.25 s whether the sensor has been received, and restores the
// window when it has or when the user aborts. While the receiver is missing, a
// device notice and the clip replace the instructions.
class Learning {
 public:
  // The view, the animation, the settings and the link outlive this object.
  Learning(LearningView& view, LearningAnimation& animation, const LearningSettings& settings, ModHIDCom& link);
  Learning(const Learning&) = delete;
  Learning& operator=(const Learning&) = delete;

  // 0 idle; 1 the learn command is still to be sent; 2 the receiver is being
  // asked for the learning status.
  std::int32_t LearnState() const { return learnState_; }
  // The tire position being learnt; 0 when idle.
  std::int16_t LearnTire() const { return learnTire_; }
  // Ticks still to skip before the next device action, at the timer's interval.
  std::int16_t LearnCountdown() const { return learnCountdown_; }
  // True while a device action runs: the receiver search or the status read can block for a while.
  bool ActionRunning() const { return actionRunning_; }
  // The last error the animation object raised, kept so that it ends neither
  // learning nor the program.
  const std::optional<AnimControlError>& LastAnimationError() const { return lastAnimationError_; }

  // Click on cmdLearn(position). Ignored while learning runs, and for a
  // position whose sensor is not one of the receiver's slots.
  void Start(int position);
  // Click on cmdAbort: ends learning and cancels it on the receiver.
  void Abort();
  // Timer event of tmrLearning; nowMilliseconds is a steady clock's time of it.
  void Tick(std::uint64_t nowMilliseconds);
  // The window is closing: learning stops and the link closes; nothing is sent
  // and the window's controls are left as they are.
  void WindowClosing();

 private:
  enum class Pending { None, Abort, Close };

  void RunAction(void (Learning::*action)());
  void SendAction();
  void AskAction();
  void ShowDeviceMissing();
  void HideDeviceMissing();
  void EndLearning(bool Aborted);
  void SetLearningControlsEnabled(bool enabled);
  template <typename Call>
  void Animate(Call call);

  LearningView& view_;
  LearningAnimation& animation_;
  const LearningSettings& settings_;
  ModHIDCom& link_;
  std::int32_t learnState_ = 0;
  std::int16_t learnTire_ = 0;
  std::int16_t learnCountdown_ = 0;
  // When the last device action of this run began; none before the first.
  std::optional<std::uint64_t> lastActionTime_;
  bool actionRunning_ = false;
  // An Abort click or the window's closing that arrived during an action, carried out after it.
  Pending pending_ = Pending::None;
  std::optional<AnimControlError> lastAnimationError_;
};

}  // namespace ventiq
