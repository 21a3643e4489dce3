#include "core/settings_layout.h"

#include <string>

#include "core/ini_file.h"
#include "core/leading_number.h"
#include "core/text.h"

namespace ventiq {
namespace {

std::string KeyName(const SettingsKey& key) { return "[" + std::string(key.section) + "] " + std::string(key.key); }

}  // namespace

void StoreSetting(StoredSettings& settings, const SettingsKey& key, std::string_view text) {
  const auto number = [&] { return LeadingNumber(text); };
  const std::string what = KeyName(key);
  switch (key.field) {
    case SettingsField::SensorNumber: settings.Tire(key.position).SensorNumber = ToInteger16(number(), what); break;
    case SettingsField::MinPressure: settings.Tire(key.position).MinPressure = ToByte(number(), what); break;
    case SettingsField::MaxPressure: settings.Tire(key.position).MaxPressure = ToByte(number(), what); break;
    case SettingsField::MaxTemperature: settings.Tire(key.position).MaxTemperature = ToByte(number(), what); break;
    case SettingsField::MinPressureMessage: settings.Tire(key.position).MinPressureMessage = text; break;
    case SettingsField::MaxPressureMessage: settings.Tire(key.position).MaxPressureMessage = text; break;
    case SettingsField::MaxTemperatureMessage: settings.Tire(key.position).MaxTemperatureMessage = text; break;
    case SettingsField::PressureUnit: settings.PressureUnit = ToInteger32(number(), what); break;
    case SettingsField::TemperatureUnit: settings.TemperatureUnit = ToInteger32(number(), what); break;
  }
}

void ReadSettings(std::string_view fileName, SettingsReader reader, StoredSettings& settings,
                  const PrivateProfile& profile) {
  ClsIniFile file(profile);
  file.FileName(fileName);
  for (const SettingsKey& key : kSettingsLayout) {
    if (file.ApplicationKey() != key.section) file.ApplicationKey(key.section);
    StoreSetting(settings, key, file.GetValue(key.key, key.Default(reader)));
  }
}

std::string SettingText(const StoredSettings& settings, const SettingsKey& key) {
  const auto tire = [&]() -> const StoredTire& { return settings.Tire(key.position); };
  switch (key.field) {
    case SettingsField::SensorNumber: return std::to_string(tire().SensorNumber);
    case SettingsField::MinPressure: return std::to_string(tire().MinPressure);
    case SettingsField::MaxPressure: return std::to_string(tire().MaxPressure);
    case SettingsField::MaxTemperature: return std::to_string(tire().MaxTemperature);
    case SettingsField::MinPressureMessage: return std::string(TrimSpaces(tire().MinPressureMessage));
    case SettingsField::MaxPressureMessage: return std::string(TrimSpaces(tire().MaxPressureMessage));
    case SettingsField::MaxTemperatureMessage: return std::string(TrimSpaces(tire().MaxTemperatureMessage));
    case SettingsField::PressureUnit: return std::to_string(settings.PressureUnit);
    case SettingsField::TemperatureUnit: return std::to_string(settings.TemperatureUnit);
  }
  return {};
}

bool WriteSettings(std::string_view fileName, const StoredSettings& settings, const PrivateProfile& profile) {
  ClsIniFile file(profile);
  file.FileName(fileName);
  bool allWritten = true;
  for (const SettingsKey& key : kSettingsLayout) {
    if (file.ApplicationKey() != key.section) file.ApplicationKey(key.section);
    allWritten = file.SetValue(key.key, SettingText(settings, key)) && allWritten;
  }
  return allWritten;
}

}  // namespace ventiq
