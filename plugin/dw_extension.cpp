#include "plugin/dw_extension.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "core/tire_values.h"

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
              kPressureAlertName.size() <= 24 && kBatterySliderPrefix.size() + 2 <= 24 &&
              kColdPressurePrefix.size() + 2 <= 24 && kReceiverStatusName.size() <= 24 &&
              kBatteryLowPrefix.size() + 2 <= 24);

template <typename Predicate>
bool AnyTire(const ModTMS& state, Predicate predicate) {
  return std::any_of(state.Watch.begin(), state.Watch.end(), predicate);
}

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
  if (const int position = TirePosition(name, kColdPressurePrefix); position != 0) {
    const std::optional<double> cold = ColdPressure(state_.Tire(position));
    // Formatted as the pressure label: its no-reading text, its unit, its pattern.
    if (!cold) return state_.PressureText(kNoReading);
    const std::string number = ShowKilopascal(*cold, state_.PressureUnit, state_.DecimalSeparator);
    return number.empty() ? std::string() : number + state_.PressureUnitText;
  }
  if (const int position = TirePosition(name, kTrendPrefix); position != 0) {
    const std::optional<double> trend = state_.Watch[static_cast<std::size_t>(position - 1)].TrendKpaPerHour();
    if (!trend) return {};
    return TrendText(*trend, state_.PressureUnit, state_.PressureUnitText, state_.DecimalSeparator);
  }
  if (name == kReceiverStatusName) {
    if (!state_.Receiver) return {};
    return std::string(kReceiverStatusTexts.at(static_cast<std::size_t>(*state_.Receiver)));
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
  if (name == kReceiverName) return TrueOrFalse(state_.ReceiverReadings);
  if (const int position = TirePosition(name, kBatteryLowPrefix); position != 0) {
    return TrueOrFalse(state_.Watch[static_cast<std::size_t>(position - 1)].BatteryLow());
  }
  if (name == kAnyBatteryLowName) return TrueOrFalse(AnyTire(state_, [](const TireWatch& w) { return w.BatteryLow(); }));
  if (const int position = TirePosition(name, kLeakPrefix); position != 0) {
    return TrueOrFalse(state_.Watch[static_cast<std::size_t>(position - 1)].Leak());
  }
  if (name == kAnyLeakName) return TrueOrFalse(AnyTire(state_, [](const TireWatch& w) { return w.Leak(); }));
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
