#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/editor_view.h"
#include "core/health_warnings.h"
#include "core/private_profile.h"
#include "core/settings_layout.h"

namespace ventiq {

// The editor's working copy of one tire position: its sensor and its three
// limits as raw codes.
struct TireSetting {
  std::int16_t SensorNumber = 0;
  std::uint8_t MinPressure = 0;
  std::uint8_t MaxPressure = 0;
  std::uint8_t MaxTemperature = 0;
  bool operator==(const TireSetting&) const = default;
};

// The fill colour of a tire shape by the sensor number assigned to it (index
// 1..5; index 0, no sensor, has no shape).
inline constexpr std::array<Colour, 6> SensorColors = {{
    {0, 0, 0},
    {255, 0, 0},      // red
    {255, 255, 0},    // yellow
    {3, 66, 198},     // blue
    {0, 192, 0},      // green
    {255, 255, 255},  // white
}};

// The sensor-location lists hold "None" and "Sensor 1" .. "Sensor 5": the list
// index is the sensor number.
inline constexpr int kSensorListEntries = 6;

// The logic behind the window's editing controls: it loads the settings file
// into the working copy and the controls, keeps the working copy current while
// the user picks sensors, units and limits, and writes everything back.
class SettingsEditor {
 public:
  // `fileName` is the settings file beside the program.
  SettingsEditor(EditorView& view, std::string fileName, const PrivateProfile& profile = SystemProfile());

  // Index 0 stays all zero; positions 1..5 are used.
  std::array<TireSetting, kTirePositions + 1> TireSettings{};
  std::int32_t PressureUnit = 0;
  std::int32_t TemperatureUnit = 0;
  // What the list being changed showed before the change.
  std::int16_t PreviousSelection = 0;
  // The health warnings' section, which the Health page edits.
  HealthWarnings Health = DefaultHealthWarnings();

  const std::string& FileName() const { return fileName_; }

  // Reads every key with the editor's defaults into the working copy and the
  // controls, then redisplays. A value that cannot be taken (a number that
  // does not fit, a sensor number without a list entry, a unit index without an
  // option button) loads as that key's default; every other key keeps the
  // file's value. The health warnings' section follows the other keys.
  void LoadSettings();
  // Writes every key, in the file's order, then the health warnings' section;
  // true when every write succeeded. A failed write does not stop the keys
  // after it.
  bool SaveSettings();
  void RefreshDisplays();

  // cboSensorLoc(position) DropDown and Click.
  void cboSensorLocDropDown(int position);
  void cboSensorLocClick(int position);
  // optPressure(unit) and optTemperature(unit) Click.
  void optPressureClick(int unit);
  void optTemperatureClick(int unit);
  // Validate of a limit box: the focus leaves it for another control.
  void ValidateLimit(LimitBox box, int position);

 private:
  void TakeSetting(const SettingsKey& key, std::string_view text);
  // RefreshDisplays, except while LoadSettings runs, which redisplays once at its end.
  void Redisplay();
  void SelectSensor(int position, int listIndex);
  std::string ShowLimit(LimitBox box, std::uint8_t code) const;
  std::uint8_t& Limit(LimitBox box, int position);

  EditorView& view_;
  std::string fileName_;
  const PrivateProfile* profile_;
  bool loading_ = false;
};

// The number that the editor reads from a limit text: its leading number, with
// the user's decimal separator read as the decimal point as well as the period,
// so that a text the window wrote in the user's locale reads back unchanged.
double LimitNumber(std::string_view text, std::string_view decimalSeparator);

}  // namespace ventiq
