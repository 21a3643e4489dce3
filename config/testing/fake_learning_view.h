#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/learning.h"
#include "core/tire_values.h"

namespace ventiq::testing {

using Calls = std::vector<std::string>;

inline const char* Name(LearningControl control) {
  switch (control) {
    case LearningControl::cmdAbort: return "cmdAbort";
    case LearningControl::TabStrip: return "TabStrip";
    case LearningControl::cmdOK: return "cmdOK";
    case LearningControl::cmdApply: return "cmdApply";
    case LearningControl::cmdExit: return "cmdExit";
    case LearningControl::lblDescGS: return "lblDescGS";
    case LearningControl::lblUSBConnect: return "lblUSBConnect";
    case LearningControl::picAnimation: return "picAnimation";
  }
  return "?";
}

// The main window: what each control shows, as at design time, and the timer.
// Showing and hiding the single controls is recorded in `calls`, which a model
// of the animation may share, so that the order of the device notice's steps shows.
// The settings editor's working copy is FakeSettings.
class FakeWindow final : public LearningView {
 public:
  explicit FakeWindow(Calls& calls) : calls_(calls) {}

  bool Visible(LearningControl control) const override {
    return visible_.count(control) ? visible_.at(control) : true;
  }
  void SetVisible(LearningControl control, bool visible) override {
    visible_[control] = visible;
    calls_.push_back(std::string(visible ? "show " : "hide ") + Name(control));
  }
  void SetEnabled(LearningControl control, bool enabled) override { enabled_[control] = enabled; }
  bool Visible(LearningControlArray array, int index) const override {
    const auto found = arrayVisible_.find({array, index});
    return found == arrayVisible_.end() || found->second;
  }
  void SetVisible(LearningControlArray array, int index, bool visible) override {
    arrayVisible_[{array, index}] = visible;
  }
  void SetEnabled(LearningControlArray array, int index, bool enabled) override {
    arrayEnabled_[{array, index}] = enabled;
  }
  void SetDescription(std::string_view caption) override { description = caption; }
  void StartLearningTimer(std::uint32_t intervalMilliseconds) override { timer = intervalMilliseconds; }
  void StopLearningTimer() override { timer.reset(); }

  bool Enabled(LearningControl control) const { return enabled_.count(control) ? enabled_.at(control) : true; }
  bool Enabled(LearningControlArray array, int index) const {
    const auto found = arrayEnabled_.find({array, index});
    return found == arrayEnabled_.end() || found->second;
  }

  std::string description{kGeneralSettingsDescription};
  std::optional<std::uint32_t> timer;  // the interval while tmrLearning is enabled

 private:
  Calls& calls_;
  // Hidden at design time.
  std::map<LearningControl, bool> visible_{{LearningControl::cmdAbort, false},
                                           {LearningControl::lblUSBConnect, false},
                                           {LearningControl::picAnimation, false}};
  std::map<LearningControl, bool> enabled_;
  std::map<std::pair<LearningControlArray, int>, bool> arrayVisible_;
  std::map<std::pair<LearningControlArray, int>, bool> arrayEnabled_;
};

class FakeSettings final : public LearningSettings {
 public:
  std::int16_t SensorNumber(int position) const override {
    return sensors.at(static_cast<std::size_t>(position - 1));
  }
  std::int32_t PressureUnit() const override { return pressureUnit; }

  std::array<std::int16_t, 5> sensors{1, 2, 3, 4, 5};
  std::int32_t pressureUnit = kKilopascal;
};

}  // namespace ventiq::testing
