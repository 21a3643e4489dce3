#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/private_profile.h"
#include "core/settings_layout.h"

namespace ventiq {

// The warnings that the plug-in announces beside the limit alerts, and how
// they are set: one section of the settings file after the eight sections of
// kSettingsLayout. Both deliverables read it through this one table, and
// Ventiq Config writes it after the other 37 keys.
inline constexpr std::string_view kHealthWarningsSection = "HEALTH WARNINGS";

enum class HealthField {
  Leak,                 // on or off
  LeakMessage,          // per tire position
  LowBattery,           // on or off
  LowBatteryMessage,    // per tire position
  ReceiverLost,         // on or off
  ReceiverLostMessage,
  QuietMinutes,
};

struct HealthWarningsKey {
  std::string_view key;
  HealthField field;
  int position;  // tire position 1..5 for the per-tire messages; 0 for the others
  std::string_view defaultValue;
};

// A switch is stored as the system stores its booleans: -1 on, 0 off.
inline constexpr std::string_view kStoredOn = "-1";
inline constexpr std::string_view kStoredOff = "0";

// The quiet period after a limit alert, in minutes; 0 repeats the alert each
// time the tire leaves its limits again.
inline constexpr std::int32_t kLowestQuietMinutes = 0;
inline constexpr std::int32_t kHighestQuietMinutes = 120;

inline constexpr std::array<HealthWarningsKey, 15> kHealthWarningsLayout = {{
    {"Leak", HealthField::Leak, 0, kStoredOn},
    {"LeakMessage1", HealthField::LeakMessage, 1, "Front left tire is losing pressure"},
    {"LeakMessage2", HealthField::LeakMessage, 2, "Front right tire is losing pressure"},
    {"LeakMessage3", HealthField::LeakMessage, 3, "Rear right tire is losing pressure"},
    {"LeakMessage4", HealthField::LeakMessage, 4, "Rear left tire is losing pressure"},
    {"LeakMessage5", HealthField::LeakMessage, 5, "Spare tire is losing pressure"},
    {"LowBattery", HealthField::LowBattery, 0, kStoredOn},
    {"LowBatteryMessage1", HealthField::LowBatteryMessage, 1, "Front left tire sensor battery is low"},
    {"LowBatteryMessage2", HealthField::LowBatteryMessage, 2, "Front right tire sensor battery is low"},
    {"LowBatteryMessage3", HealthField::LowBatteryMessage, 3, "Rear right tire sensor battery is low"},
    {"LowBatteryMessage4", HealthField::LowBatteryMessage, 4, "Rear left tire sensor battery is low"},
    {"LowBatteryMessage5", HealthField::LowBatteryMessage, 5, "Spare tire sensor battery is low"},
    {"ReceiverLost", HealthField::ReceiverLost, 0, kStoredOn},
    {"ReceiverLostMessage", HealthField::ReceiverLostMessage, 0, "Tire pressure receiver is not answering"},
    {"QuietMinutes", HealthField::QuietMinutes, 0, "0"},
}};

// The section's values. An empty message means no voice, as for the limit alerts.
struct HealthWarnings {
  bool Leak = false;
  std::array<std::string, kTirePositions> LeakMessages;  // index = tire position - 1
  bool LowBattery = false;
  std::array<std::string, kTirePositions> LowBatteryMessages;
  bool ReceiverLost = false;
  std::string ReceiverLostMessage;
  std::int32_t QuietMinutes = 0;

  std::string& LeakMessage(int position) { return LeakMessages.at(static_cast<std::size_t>(position - 1)); }
  const std::string& LeakMessage(int position) const {
    return LeakMessages.at(static_cast<std::size_t>(position - 1));
  }
  std::string& LowBatteryMessage(int position) {
    return LowBatteryMessages.at(static_cast<std::size_t>(position - 1));
  }
  const std::string& LowBatteryMessage(int position) const {
    return LowBatteryMessages.at(static_cast<std::size_t>(position - 1));
  }
  bool operator==(const HealthWarnings&) const = default;
};

// Every key at its default: what a file without the section gives.
HealthWarnings DefaultHealthWarnings();

// Converts one key's text into its field. A switch takes the text's leading
// number rounded halves to even, non-zero on; the quiet period the same,
// within kLowestQuietMinutes..kHighestQuietMinutes; a message the text itself.
// Throws ConversionFailure for a switch or quiet period whose text does not
// begin with a number (an empty one included) or whose number does not fit.
void StoreHealthSetting(HealthWarnings& warnings, const HealthWarningsKey& key, std::string_view text);

// Reads the section with the table's defaults. A value that cannot be taken
// gives that key's default, and every other key keeps what the file holds;
// nothing is thrown for what the file holds. A present, empty message reads
// as empty (no voice).
HealthWarnings ReadHealthWarnings(std::string_view fileName, const PrivateProfile& profile = SystemProfile());

// The text that the writer stores for one key.
std::string HealthSettingText(const HealthWarnings& warnings, const HealthWarningsKey& key);

// Writes every key of the section in table order. True when every write
// succeeded; a failed write does not stop the keys after it.
bool WriteHealthWarnings(std::string_view fileName, const HealthWarnings& warnings,
                         const PrivateProfile& profile = SystemProfile());

}  // namespace ventiq
