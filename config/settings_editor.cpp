#include "config/settings_editor.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/errors.h"
#include "core/ini_file.h"
#include "core/leading_number.h"
#include "core/tire_values.h"

namespace ventiq {
namespace {

// A stored number that fits its field but has no list entry or option button.
class NoSuchEntry : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

VoiceMessage MessageOf(SettingsField field) {
  switch (field) {
    case SettingsField::MaxPressureMessage: return VoiceMessage::MaxPressure;
    case SettingsField::MaxTemperatureMessage: return VoiceMessage::MaxTemperature;
    default: return VoiceMessage::MinPressure;
  }
}

std::string_view MessageText(const StoredTire& tire, VoiceMessage box) {
  switch (box) {
    case VoiceMessage::MaxPressure: return tire.MaxPressureMessage;
    case VoiceMessage::MaxTemperature: return tire.MaxTemperatureMessage;
    default: return tire.MinPressureMessage;
  }
}

}  // namespace

double LimitNumber(std::string_view text, std::string_view decimalSeparator) {
  if (decimalSeparator.empty() || decimalSeparator == ".") return LeadingNumber(text);
  std::string read;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with(decimalSeparator)) {
      read += '.';
      i += decimalSeparator.size();
    } else {
      read += text[i++];
    }
  }
  return LeadingNumber(read);
}

SettingsEditor::SettingsEditor(EditorView& view, std::string fileName, const PrivateProfile& profile)
    : view_(view), fileName_(std::move(fileName)), profile_(&profile) {}

void SettingsEditor::LoadSettings() {
  ClsIniFile file(*profile_);
  file.FileName(fileName_);
  // Each sensor and unit taken would redisplay every control; once at the end is enough.
  struct Loading {
    bool& flag;
    ~Loading() { flag = false; }
  } loading{loading_};
  loading_ = true;
  for (const SettingsKey& key : kSettingsLayout) {
    const std::string_view fallback = key.Default(SettingsReader::Config);
    if (file.ApplicationKey() != key.section) file.ApplicationKey(key.section);
    try {
      TakeSetting(key, file.GetValue(key.key, fallback));
      continue;
    } catch (const ConversionFailure&) {
    } catch (const NoSuchEntry&) {
    }
    // One hand-edited value costs only itself: the keys around it keep what
    // the file holds, so the next OK does not write defaults over them.
    TakeSetting(key, fallback);
  }
  Health = ReadHealthWarnings(fileName_, *profile_);
  loading_ = false;
  RefreshDisplays();
}

void SettingsEditor::TakeSetting(const SettingsKey& key, std::string_view text) {
  StoredSettings stored;
  StoreSetting(stored, key, text);
  switch (key.field) {
    case SettingsField::SensorNumber: {
      const std::int16_t sensor = stored.Tire(key.position).SensorNumber;
      if (sensor < 0 || sensor >= kSensorListEntries) throw NoSuchEntry("no list entry for this sensor number");
      SelectSensor(key.position, sensor);
      break;
    }
    case SettingsField::MinPressure:
      TireSettings[key.position].MinPressure = stored.Tire(key.position).MinPressure;
      break;
    case SettingsField::MaxPressure:
      TireSettings[key.position].MaxPressure = stored.Tire(key.position).MaxPressure;
      break;
    case SettingsField::MaxTemperature:
      TireSettings[key.position].MaxTemperature = stored.Tire(key.position).MaxTemperature;
      break;
    case SettingsField::MinPressureMessage:
    case SettingsField::MaxPressureMessage:
    case SettingsField::MaxTemperatureMessage: {
      const VoiceMessage box = MessageOf(key.field);
      view_.SetMessageText(box, key.position, MessageText(stored.Tire(key.position), box));
      break;
    }
    case SettingsField::PressureUnit:
      if (PressureUnitText(stored.PressureUnit).empty()) throw NoSuchEntry("no option button for this unit");
      view_.ChoosePressureUnit(stored.PressureUnit);
      optPressureClick(stored.PressureUnit);
      break;
    case SettingsField::TemperatureUnit:
      if (TemperatureUnitText(stored.TemperatureUnit).empty()) throw NoSuchEntry("no option button for this unit");
      view_.ChooseTemperatureUnit(stored.TemperatureUnit);
      optTemperatureClick(stored.TemperatureUnit);
      break;
  }
}

bool SettingsEditor::SaveSettings() {
  StoredSettings stored;
  for (int position = 1; position <= kTirePositions; ++position) {
    const TireSetting& setting = TireSettings[position];
    StoredTire& tire = stored.Tire(position);
    tire.SensorNumber = setting.SensorNumber;
    tire.MinPressure = setting.MinPressure;
    tire.MaxPressure = setting.MaxPressure;
    tire.MaxTemperature = setting.MaxTemperature;
    tire.MinPressureMessage = view_.MessageText(VoiceMessage::MinPressure, position);
    tire.MaxPressureMessage = view_.MessageText(VoiceMessage::MaxPressure, position);
    tire.MaxTemperatureMessage = view_.MessageText(VoiceMessage::MaxTemperature, position);
  }
  stored.PressureUnit = PressureUnit;
  stored.TemperatureUnit = TemperatureUnit;
  // A file that had no health section gets it after the eight others.
  const bool written = WriteSettings(fileName_, stored, *profile_);
  return WriteHealthWarnings(fileName_, Health, *profile_) && written;
}

void SettingsEditor::RefreshDisplays() {
  for (int position = 1; position <= kTirePositions; ++position) {
    const std::int16_t sensor = TireSettings[position].SensorNumber;
    const bool assigned = sensor > 0;
    view_.SetSensorNumberCaption(position, assigned ? std::to_string(sensor) : std::string());
    if (assigned) view_.SetShapeFill(position, SensorColors[static_cast<std::size_t>(sensor)]);
    view_.SetShapeVisible(position, assigned);
    view_.SetLearnEnabled(position, assigned);
  }
  view_.SetPressureUnitCaption(PressureUnitText(PressureUnit));
  view_.SetTemperatureUnitCaption(TemperatureUnitText(TemperatureUnit));
  for (int position = 1; position <= kTirePositions; ++position) {
    const TireSetting& setting = TireSettings[position];
    view_.SetLimitText(LimitBox::MinPressure, position, ShowPressure(setting.MinPressure, PressureUnit));
    view_.SetLimitText(LimitBox::MaxPressure, position, ShowPressure(setting.MaxPressure, PressureUnit));
    view_.SetLimitText(LimitBox::MaxTemperature, position, ShowTemperature(setting.MaxTemperature, TemperatureUnit));
  }
}

void SettingsEditor::Redisplay() {
  if (!loading_) RefreshDisplays();
}

void SettingsEditor::cboSensorLocDropDown(int position) {
  PreviousSelection = static_cast<std::int16_t>(std::max(view_.SensorLocation(position), 0));
}

void SettingsEditor::SelectSensor(int position, int listIndex) {
  view_.SelectSensorLocation(position, listIndex);
  cboSensorLocClick(position);
}

void SettingsEditor::cboSensorLocClick(int position) {
  // The other position receives what this list showed before the change: the
  // working copy still holds it, however the list was changed (opened and
  // picked, or stepped from the keyboard while closed). A choice made from
  // within this loop re-enters it for the other list, which must not disturb
  // the value this one hands on.
  PreviousSelection = TireSettings[position].SensorNumber;
  const int handedOn = PreviousSelection;
  for (int other = 1; other <= kTirePositions; ++other) {
    const int chosen = view_.SensorLocation(position);
    if (other != position && chosen > 0 && view_.SensorLocation(other) == chosen) SelectSensor(other, handedOn);
    TireSettings[other].SensorNumber = static_cast<std::int16_t>(std::max(view_.SensorLocation(other), 0));
  }
  Redisplay();
}

void SettingsEditor::optPressureClick(int unit) {
  PressureUnit = unit;
  Redisplay();
}

void SettingsEditor::optTemperatureClick(int unit) {
  TemperatureUnit = unit;
  Redisplay();
}

std::string SettingsEditor::ShowLimit(LimitBox box, std::uint8_t code) const {
  return box == LimitBox::MaxTemperature ? ShowTemperature(code, TemperatureUnit) : ShowPressure(code, PressureUnit);
}

std::uint8_t& SettingsEditor::Limit(LimitBox box, int position) {
  TireSetting& setting = TireSettings.at(static_cast<std::size_t>(position));
  switch (box) {
    case LimitBox::MaxPressure: return setting.MaxPressure;
    case LimitBox::MaxTemperature: return setting.MaxTemperature;
    default: return setting.MinPressure;
  }
}

void SettingsEditor::ValidateLimit(LimitBox box, int position) {
  const bool temperature = box == LimitBox::MaxTemperature;
  const std::string separator = UserDecimalSeparator();
  const auto number = [&](std::string_view text) { return LimitNumber(text, separator); };

  std::string text = view_.LimitText(box, position);
  const std::string low = ShowLimit(box, temperature ? kLowestTemperatureLimit : kLowestPressureLimit);
  if (number(low) > number(text)) {
    text = low;
    view_.SetLimitText(box, position, text);
  }
  const std::string high = ShowLimit(box, temperature ? kHighestTemperatureLimit : kHighestPressureLimit);
  if (number(high) < number(text)) {
    text = high;
    view_.SetLimitText(box, position, text);
  }

  // Every family reads the box the same way: a text such as 150x is read as
  // 150, not refused.
  const double value = number(text);
  try {
    const auto code = temperature ? TemperatureCode(value, TemperatureUnit) : PressureCode(value, PressureUnit);
    if (code) Limit(box, position) = *code;
  } catch (const OverflowError&) {
    // Bounded above, so it cannot arise; should it, the stored limit stays.
  }
}

}  // namespace ventiq
