#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/mod_tms.h"

namespace ventiq {

// The screen-element names the plug-in answers to: a prefix and a tire suffix.
struct TireSuffix {
  std::string_view suffix;
  int position;
};
inline constexpr std::array<TireSuffix, 5> kTireSuffixes = {{
    {"fl", 1},  // front left
    {"fr", 2},  // front right
    {"rr", 3},  // rear right
    {"rl", 4},  // rear left
    {"st", 5},  // spare
}};
inline constexpr std::string_view kPressureLabelPrefix = "tms_pressure_";
inline constexpr std::string_view kTemperatureLabelPrefix = "tms_temperature_";
inline constexpr std::string_view kTireAlertPrefix = "tms_alert_";
inline constexpr std::string_view kBatterySliderPrefix = "tms_battery_";
inline constexpr std::string_view kSilentName = "tms_silent";
inline constexpr std::string_view kPressureAlertName = "tms_pressure_alert";
inline constexpr std::string_view kTemperatureAlertName = "tms_temperature_alert";
inline constexpr std::string_view kAlertName = "tms_alert";
// Beyond the limits: the receiver, low batteries, cold pressure, rapid loss
// and the trend. The two "any tire" names are the prefixes without their "_".
inline constexpr std::string_view kReceiverName = "tms_receiver";
inline constexpr std::string_view kReceiverStatusName = "tms_receiver_status";
inline constexpr std::string_view kBatteryLowPrefix = "tms_battery_low_";
inline constexpr std::string_view kAnyBatteryLowName = "tms_battery_low";
inline constexpr std::string_view kColdPressurePrefix = "tms_cold_pressure_";
inline constexpr std::string_view kLeakPrefix = "tms_leak_";
inline constexpr std::string_view kAnyLeakName = "tms_leak";
inline constexpr std::string_view kTrendPrefix = "tms_trend_";
// tms_receiver_status, by history::ReceiverStatus.
inline constexpr std::array<std::string_view, 3> kReceiverStatusTexts = {
    "Receiver connected", "Receiver not found", "Receiver not answering"};
inline constexpr std::string_view kWarningScreenName = "tms";
inline constexpr std::string_view kLoadWarningScreen = "LOAD;TMS.skin";
inline constexpr std::string_view kPressurePicture = "tms_pressure.gif";
inline constexpr std::string_view kTemperaturePicture = "tms_temperature.gif";

// ProcessCommand's results.
inline constexpr std::int16_t kNotOurCommand = 0;
inline constexpr std::int16_t kCommandCarriedOut = 2;
inline constexpr std::int16_t kCommandReplaced = 3;

// The extension object's methods, as the front end calls them. Names match
// whatever their letter case and must match in full; a name outside the tables
// gives an empty text, -1 for a slider and 0 for a command. Only ProcessCommand
// changes state.
class DWExtension {
 public:
  explicit DWExtension(ModTMS& state) : state_(state) {}

  std::int16_t ProcessCommand(std::string& CMD);
  std::string ReturnLabel(std::string_view LBL, std::string_view FMT) const;
  std::string ReturnIndicatorEx(std::string_view IND) const;
  void IndicatorClick(std::string_view IND);
  std::int32_t ReturnSlider(std::string_view SLD) const;
  void SetSlider(std::string_view SLD, std::int32_t Value, bool Direction);

 private:
  ModTMS& state_;
};

// The tire position that `name` (lower-cased) selects after `prefix`, or 0.
int TirePosition(std::string_view name, std::string_view prefix);

}  // namespace ventiq
