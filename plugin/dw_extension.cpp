#include "plugin/dw_extension.h"

#include "core/text.h"

namespace ventiq {
namespace {

std::string TrueOrFalse(bool value) { return value ? "True" : "False"; }

// The front end asks for its elements many times a second: a name is
// lower-cased on the stack. Every name of the tables fits; a longer one matches
// none and is left as it is.
class LowerName {
 public:
  explicit LowerName(std::string_view name) : view_(name) {
    if (name.size() > sizeof lower_) return;
    for (std::size_t i = 0; i < name.size(); ++i) lower_[i] = ToLowerAscii(name[i]);
    view_ = std::string_view(lower_, name.size());
  }
  LowerName(const LowerName&) = delete;
  LowerName& operator=(const LowerName&) = delete;

  operator std::string_view() const { return view_; }

 private:
  char lower_[24];
  std::string_view view_;
};

static_assert(kTemperatureAlertName.size() <= 24 && kTemperatureLabelPrefix.size() + 2 <= 24 &&
              kPressureAlertName.size() <= 24 && kBatterySliderPrefix.size() + 2 <= 24);

}  // namespace

int TirePosition(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  const std::string_view suffix = name.substr(prefix.size());
  for (const TireSuffix& tire : kTireSuffixes) {
    if (suffix == tire.suffix) return tire.position;
  }
  return 0;
}

std::int16_t DWExtension::ProcessCommand(std::string& CMD) {
  const LowerName lower(CMD);
  const std::string_view command = lower;
  if (command == kWarningScreenName) {
    CMD = kLoadWarningScreen;
    return kCommandReplaced;
  }
  if (command == kSilentName) {
    state_.SilentMode = !state_.SilentMode;
    return kCommandCarriedOut;
  }
  return kNotOurCommand;
}

std::string DWExtension::ReturnLabel(std::string_view LBL, std::string_view) const {
  const LowerName lower(LBL);
  const std::string_view name = lower;
  if (const int position = TirePosition(name, kPressureLabelPrefix); position != 0) {
    return state_.PressureText(state_.Tire(position).RawPressure);
  }
  if (const int position = TirePosition(name, kTemperatureLabelPrefix); position != 0) {
    return state_.TemperatureText(state_.Tire(position).RawTemperature);
  }
  return {};
}

std::string DWExtension::ReturnIndicatorEx(std::string_view IND) const {
  const LowerName lower(IND);
  const std::string_view name = lower;
  if (name == kSilentName) return TrueOrFalse(state_.SilentMode);
  if (const int position = TirePosition(name, kTireAlertPrefix); position != 0) {
    return TrueOrFalse(state_.Tire(position).AlertRaised);
  }
  if (name == kPressureAlertName) return TrueOrFalse(state_.PressureAlert);
  if (name == kTemperatureAlertName) return TrueOrFalse(state_.TemperatureAlert);
  if (name == kAlertName) {
    if (state_.PressureAlert) return state_.SkinPath + std::string(kPressurePicture);
    if (state_.TemperatureAlert) return state_.SkinPath + std::string(kTemperaturePicture);
    return TrueOrFalse(false);
  }
  return {};
}

void DWExtension::IndicatorClick(std::string_view) {}

std::int32_t DWExtension::ReturnSlider(std::string_view SLD) const {
  const LowerName lower(SLD);
  const std::string_view name = lower;
  if (const int position = TirePosition(name, kBatterySliderPrefix); position != 0) {
    // Battery level 100 is full scale, 65536: level x 655.36, rounded down.
    return state_.Tire(position).BatteryLevel * 16384 / 25;
  }
  return -1;
}

void DWExtension::SetSlider(std::string_view, std::int32_t, bool) {}

}  // namespace ventiq
