#include "plugin/history_log.h"

#include <utility>

#include "core/tire_values.h"

namespace ventiq {
namespace {

// The file is read by spreadsheets in any locale: always a period.
constexpr std::string_view kPeriod = ".";

std::string_view Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

std::string TireRow(const history::LocalTime& time, int position, const TireRowContent& content) {
  std::string row = history::IsoLocalTime(time);
  row += ',';
  row += history::kPositionCodes.at(static_cast<std::size_t>(position - 1));
  row += ',' + std::to_string(content.sensor) + ',';
  if (content.pressure != kNoReading) row += FormatDecimal(content.pressure * 2.5 - 100.0, 1, kPeriod);
  row += ',';
  if (content.temperature != kNoReading) row += std::to_string(content.temperature - 40);
  row += ',';
  const bool reading = content.pressure != kNoReading || content.temperature != kNoReading;
  if (reading) row += std::to_string(content.battery);
  row += ',';
  if (content.pressure != kNoReading && content.temperature != kNoReading) {
    row += FormatDecimal(ColdPressureKpa(content.pressure * 2.5 - 100.0, content.temperature - 40.0), 1, kPeriod);
  }
  row += ',';
  row += history::kAlertTexts.at(static_cast<std::size_t>(content.alert));
  row += ',';
  row += Flag(content.leak);
  row += ',';
  row += Flag(content.batteryLow);
  row += ",\r\n";
  return row;
}

std::string ReceiverRow(const history::LocalTime& time, history::ReceiverStatus status) {
  std::string row = history::IsoLocalTime(time);
  row += ',';
  row += history::kReceiverRow;
  row += ",,,,,,,,,";
  row += history::kReceiverTexts.at(static_cast<std::size_t>(status));
  row += "\r\n";
  return row;
}

HistoryLog::HistoryLog(Append append) : append_(std::move(append)) {}

void HistoryLog::StartAfresh(const std::array<TireRowContent, 5>& tires) {
  written_ = tires;
  receiver_ = std::nullopt;
}

void HistoryLog::Cycle(const history::LocalTime& time, std::optional<history::ReceiverStatus> receiver,
                       const std::array<TireRowContent, 5>& tires) {
  try {
    std::string rows;
    if (receiver && receiver != receiver_) rows += ReceiverRow(time, *receiver);
    receiver_ = receiver;
    for (std::size_t i = 0; i < tires.size(); ++i) {
      if (tires[i] == written_[i]) continue;
      rows += TireRow(time, static_cast<int>(i) + 1, tires[i]);
      written_[i] = tires[i];
    }
    if (rows.empty()) return;
    pending_ += rows;
    if (pending_.size() > kMostPendingBytes) {
      // Whole rows only: drop up to the end of the row that crosses the limit.
      const std::size_t cut = pending_.find('\n', pending_.size() - kMostPendingBytes);
      pending_.erase(0, cut == std::string::npos ? pending_.size() : cut + 1);
    }
    if (append_ && append_(pending_)) pending_.clear();
  } catch (...) {
    // Out of memory or a failing platform: the history is not worth the front end.
  }
}

}  // namespace ventiq
