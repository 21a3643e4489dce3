#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/private_profile.h"

namespace ventiq {

// What a settings key holds, and so how its text is converted.
enum class SettingsField {
  SensorNumber,
  MinPressure,
  MaxPressure,
  MaxTemperature,
  MinPressureMessage,
  MaxPressureMessage,
  MaxTemperatureMessage,
  PressureUnit,
  TemperatureUnit,
};

// The two readers keep defaults of their own.
enum class SettingsReader { Config, Plugin };

struct SettingsKey {
  std::string_view section;
  std::string_view key;
  SettingsField field;
  int position;  // tire position 1..5; 0 for the unit keys
  std::string_view configDefault;
  std::string_view pluginDefault;

  std::string_view Default(SettingsReader reader) const {
    return reader == SettingsReader::Config ? configDefault : pluginDefault;
  }
};

inline constexpr int kTirePositions = 5;

// The settings file: its sections and keys in the order that both readers read
// them and the writer writes them.
inline constexpr std::array<SettingsKey, 37> kSettingsLayout = {{
    {"SENSORS LOCATION", "Tire1", SettingsField::SensorNumber, 1, "1", "1"},
    {"SENSORS LOCATION", "Tire2", SettingsField::SensorNumber, 2, "2", "2"},
    {"SENSORS LOCATION", "Tire3", SettingsField::SensorNumber, 3, "3", "3"},
    {"SENSORS LOCATION", "Tire4", SettingsField::SensorNumber, 4, "4", "4"},
    {"SENSORS LOCATION", "Tire5", SettingsField::SensorNumber, 5, "0", "5"},
    {"MIN PRESSURE ALERT", "Tire1", SettingsField::MinPressure, 1, "88", "108"},
    {"MIN PRESSURE ALERT", "Tire2", SettingsField::MinPressure, 2, "88", "108"},
    {"MIN PRESSURE ALERT", "Tire3", SettingsField::MinPressure, 3, "88", "108"},
    {"MIN PRESSURE ALERT", "Tire4", SettingsField::MinPressure, 4, "88", "108"},
    {"MIN PRESSURE ALERT", "Tire5", SettingsField::MinPressure, 5, "88", "108"},
    {"MAX PRESSURE ALERT", "Tire1", SettingsField::MaxPressure, 1, "160", "160"},
    {"MAX PRESSURE ALERT", "Tire2", SettingsField::MaxPressure, 2, "160", "160"},
    {"MAX PRESSURE ALERT", "Tire3", SettingsField::MaxPressure, 3, "160", "160"},
    {"MAX PRESSURE ALERT", "Tire4", SettingsField::MaxPressure, 4, "160", "160"},
    {"MAX PRESSURE ALERT", "Tire5", SettingsField::MaxPressure, 5, "160", "160"},
    {"MAX TEMPERATURE ALERT", "Tire1", SettingsField::MaxTemperature, 1, "120", "120"},
    {"MAX TEMPERATURE ALERT", "Tire2", SettingsField::MaxTemperature, 2, "120", "120"},
    {"MAX TEMPERATURE ALERT", "Tire3", SettingsField::MaxTemperature, 3, "120", "120"},
    {"MAX TEMPERATURE ALERT", "Tire4", SettingsField::MaxTemperature, 4, "120", "120"},
    {"MAX TEMPERATURE ALERT", "Tire5", SettingsField::MaxTemperature, 5, "120", "120"},
    {"MIN PRESSURE MESSAGE", "Tire1", SettingsField::MinPressureMessage, 1, "", ""},
    {"MIN PRESSURE MESSAGE", "Tire2", SettingsField::MinPressureMessage, 2, "", ""},
    {"MIN PRESSURE MESSAGE", "Tire3", SettingsField::MinPressureMessage, 3, "", ""},
    {"MIN PRESSURE MESSAGE", "Tire4", SettingsField::MinPressureMessage, 4, "", ""},
    {"MIN PRESSURE MESSAGE", "Tire5", SettingsField::MinPressureMessage, 5, "", ""},
    {"MAX PRESSURE MESSAGE", "Tire1", SettingsField::MaxPressureMessage, 1, "", ""},
    {"MAX PRESSURE MESSAGE", "Tire2", SettingsField::MaxPressureMessage, 2, "", ""},
    {"MAX PRESSURE MESSAGE", "Tire3", SettingsField::MaxPressureMessage, 3, "", ""},
    {"MAX PRESSURE MESSAGE", "Tire4", SettingsField::MaxPressureMessage, 4, "", ""},
    {"MAX PRESSURE MESSAGE", "Tire5", SettingsField::MaxPressureMessage, 5, "", ""},
    {"MAX TEMPERATURE MESSAGE", "Tire1", SettingsField::MaxTemperatureMessage, 1, "", ""},
    {"MAX TEMPERATURE MESSAGE", "Tire2", SettingsField::MaxTemperatureMessage, 2, "", ""},
    {"MAX TEMPERATURE MESSAGE", "Tire3", SettingsField::MaxTemperatureMessage, 3, "", ""},
    {"MAX TEMPERATURE MESSAGE", "Tire4", SettingsField::MaxTemperatureMessage, 4, "", ""},
    {"MAX TEMPERATURE MESSAGE", "Tire5", SettingsField::MaxTemperatureMessage, 5, "", ""},
    {"UNITS OF MEASUREMENT", "Pressure", SettingsField::PressureUnit, 0, "0", "0"},
    {"UNITS OF MEASUREMENT", "Temperature", SettingsField::TemperatureUnit, 0, "0", "0"},
}};

// The file's name, appended to the folder of the running deliverable's own file.
inline constexpr std::string_view kSettingsFileName = "/Ventiq.ini";

// The values that the settings file carries for one tire position.
struct StoredTire {
  std::int16_t SensorNumber = 0;
  std::uint8_t MinPressure = 0;
  std::uint8_t MaxPressure = 0;
  std::uint8_t MaxTemperature = 0;
  std::string MinPressureMessage;
  std::string MaxPressureMessage;
  std::string MaxTemperatureMessage;
};

struct StoredSettings {
  std::array<StoredTire, kTirePositions> Tires;  // index = tire position - 1
  std::int32_t PressureUnit = 0;
  std::int32_t TemperatureUnit = 0;

  StoredTire& Tire(int position) { return Tires.at(static_cast<std::size_t>(position - 1)); }
  const StoredTire& Tire(int position) const { return Tires.at(static_cast<std::size_t>(position - 1)); }
};

// Converts one key's text into its field: a leading number rounded halves to even
// for the numeric fields, the text itself for a message. Throws ConversionFailure
// when the number does not fit the field.
void StoreSetting(StoredSettings& settings, const SettingsKey& key, std::string_view text);

// Reads every key in layout order with the reader's defaults. A value that does
// not fit its field throws ConversionFailure; the keys before it are stored.
void ReadSettings(std::string_view fileName, SettingsReader reader, StoredSettings& settings,
                  const PrivateProfile& profile = SystemProfile());

// The text that the writer stores for one key.
std::string SettingText(const StoredSettings& settings, const SettingsKey& key);

// Writes every key in layout order. True when every write succeeded; a failed
// write does not stop the keys after it.
bool WriteSettings(std::string_view fileName, const StoredSettings& settings,
                   const PrivateProfile& profile = SystemProfile());

}  // namespace ventiq
