#include "config/health_warnings_editor.h"

#include <cstdint>

#include "core/leading_number.h"

namespace ventiq {

std::string& HealthWarningsEditor::Message(HealthWarning warning, int position) {
  switch (warning) {
    case HealthWarning::Leak: return warnings_.LeakMessage(position);
    case HealthWarning::LowBattery: return warnings_.LowBatteryMessage(position);
    default: return warnings_.ReceiverLostMessage;
  }
}

void HealthWarningsEditor::RefreshDisplays() {
  view_.CheckWarning(HealthWarning::Leak, warnings_.Leak);
  view_.CheckWarning(HealthWarning::LowBattery, warnings_.LowBattery);
  view_.CheckWarning(HealthWarning::ReceiverLost, warnings_.ReceiverLost);
  for (int position = 1; position <= kTirePositions; ++position) {
    view_.SetMessageText(HealthWarning::Leak, position, warnings_.LeakMessage(position));
    view_.SetMessageText(HealthWarning::LowBattery, position, warnings_.LowBatteryMessage(position));
  }
  view_.SetMessageText(HealthWarning::ReceiverLost, 0, warnings_.ReceiverLostMessage);
  view_.SetQuietPeriodText(std::to_string(warnings_.QuietMinutes));
}

void HealthWarningsEditor::WarningClick(HealthWarning warning) {
  const bool on = view_.WarningChecked(warning);
  switch (warning) {
    case HealthWarning::Leak: warnings_.Leak = on; break;
    case HealthWarning::LowBattery: warnings_.LowBattery = on; break;
    case HealthWarning::ReceiverLost: warnings_.ReceiverLost = on; break;
  }
}

void HealthWarningsEditor::MessageChange(HealthWarning warning, int position) {
  const bool perTire = warning != HealthWarning::ReceiverLost;
  if (perTire ? (position < 1 || position > kTirePositions) : position != 0) return;
  Message(warning, position) = view_.MessageText(warning, position);
}

void HealthWarningsEditor::ReadDisplays() {
  for (const HealthWarning warning : kHealthWarningKinds) WarningClick(warning);
  for (int position = 1; position <= kTirePositions; ++position) {
    MessageChange(HealthWarning::Leak, position);
    MessageChange(HealthWarning::LowBattery, position);
  }
  MessageChange(HealthWarning::ReceiverLost, 0);
  ValidateQuietPeriod();
}

void HealthWarningsEditor::ValidateQuietPeriod() {
  std::string text = view_.QuietPeriodText();
  const std::string low = std::to_string(kLowestQuietMinutes);
  const std::string high = std::to_string(kHighestQuietMinutes);
  if (LeadingNumber(low) > LeadingNumber(text)) text = low;
  if (LeadingNumber(high) < LeadingNumber(text)) text = high;
  warnings_.QuietMinutes = static_cast<std::int32_t>(RoundHalfEven(LeadingNumber(text)));
  view_.SetQuietPeriodText(std::to_string(warnings_.QuietMinutes));
}

}  // namespace ventiq
