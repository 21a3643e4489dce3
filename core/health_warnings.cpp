#include "core/health_warnings.h"

#include "core/errors.h"
#include "core/ini_file.h"
#include "core/leading_number.h"
#include "core/text.h"

namespace ventiq {
namespace {

std::string KeyName(const HealthWarningsKey& key) {
  return "[" + std::string(kHealthWarningsSection) + "] " + std::string(key.key);
}

// A switch or a count must say a number: a text without one is a hand-edit
// that meant something else, and takes the default rather than 0.
double StoredNumber(const HealthWarningsKey& key, std::string_view text) {
  if (!BeginsWithNumber(text)) throw ConversionFailure(KeyName(key) + " holds no number");
  return LeadingNumber(text);
}

bool StoredSwitch(const HealthWarningsKey& key, std::string_view text) {
  return ToInteger16(StoredNumber(key, text), KeyName(key)) != 0;
}

}  // namespace

HealthWarnings DefaultHealthWarnings() {
  HealthWarnings warnings;
  for (const HealthWarningsKey& key : kHealthWarningsLayout) StoreHealthSetting(warnings, key, key.defaultValue);
  return warnings;
}

void StoreHealthSetting(HealthWarnings& warnings, const HealthWarningsKey& key, std::string_view text) {
  switch (key.field) {
    case HealthField::Leak: warnings.Leak = StoredSwitch(key, text); break;
    case HealthField::LeakMessage: warnings.LeakMessage(key.position) = text; break;
    case HealthField::LowBattery: warnings.LowBattery = StoredSwitch(key, text); break;
    case HealthField::LowBatteryMessage: warnings.LowBatteryMessage(key.position) = text; break;
    case HealthField::ReceiverLost: warnings.ReceiverLost = StoredSwitch(key, text); break;
    case HealthField::ReceiverLostMessage: warnings.ReceiverLostMessage = text; break;
    case HealthField::QuietMinutes: {
      const std::int32_t minutes = ToInteger32(StoredNumber(key, text), KeyName(key));
      if (minutes < kLowestQuietMinutes || minutes > kHighestQuietMinutes) {
        throw ConversionFailure(KeyName(key) + " lies outside its range");
      }
      warnings.QuietMinutes = minutes;
      break;
    }
  }
}

HealthWarnings ReadHealthWarnings(std::string_view fileName, const PrivateProfile& profile) {
  HealthWarnings warnings;
  ClsIniFile file(profile);
  file.FileName(fileName);
  file.ApplicationKey(kHealthWarningsSection);
  for (const HealthWarningsKey& key : kHealthWarningsLayout) {
    try {
      StoreHealthSetting(warnings, key, file.GetValue(key.key, key.defaultValue));
    } catch (const ConversionFailure&) {
      StoreHealthSetting(warnings, key, key.defaultValue);
    }
  }
  return warnings;
}

std::string HealthSettingText(const HealthWarnings& warnings, const HealthWarningsKey& key) {
  const auto stored = [](bool on) { return std::string(on ? kStoredOn : kStoredOff); };
  switch (key.field) {
    case HealthField::Leak: return stored(warnings.Leak);
    case HealthField::LeakMessage: return std::string(TrimSpaces(warnings.LeakMessage(key.position)));
    case HealthField::LowBattery: return stored(warnings.LowBattery);
    case HealthField::LowBatteryMessage: return std::string(TrimSpaces(warnings.LowBatteryMessage(key.position)));
    case HealthField::ReceiverLost: return stored(warnings.ReceiverLost);
    case HealthField::ReceiverLostMessage: return std::string(TrimSpaces(warnings.ReceiverLostMessage));
    case HealthField::QuietMinutes: return std::to_string(warnings.QuietMinutes);
  }
  return {};
}

bool WriteHealthWarnings(std::string_view fileName, const HealthWarnings& warnings, const PrivateProfile& profile) {
  ClsIniFile file(profile);
  file.FileName(fileName);
  file.ApplicationKey(kHealthWarningsSection);
  bool allWritten = true;
  for (const HealthWarningsKey& key : kHealthWarningsLayout) {
    allWritten = file.SetValue(key.key, HealthSettingText(warnings, key)) && allWritten;
  }
  return allWritten;
}

}  // namespace ventiq
