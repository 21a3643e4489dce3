#include "plugin/history_log.h"

#include <utility>

#include "core/tire_values.h"

namespace ventiq {
namespace {

// The file is read by spreadsheets in any locale: always a period.
constexpr std::string_view kPeriod = ".";
// Rows other than a tire's leave every field but the time, the position and the receiver empty.
constexpr std::string_view kEmptyTireFields = ",,,,,,,,";

std::string_view Flag(bool value) { return value ? "1" : "0"; }

bool SameTrendAnswer(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  for (std::int32_t unit = 0; unit < static_cast<std::int32_t>(kPressureUnitTexts.size()); ++unit) {
    const std::string_view unitText = kPressureUnitTexts[static_cast<std::size_t>(unit)];
    if (TrendText(*a, unit, unitText, kPeriod) != TrendText(*b, unit, unitText, kPeriod)) return false;
  }
  return true;
}

}  // namespace

bool TireRowContent::operator==(const TireRowContent& other) const {
  return sensor == other.sensor && pressure == other.pressure && temperature == other.temperature &&
         battery == other.battery && alert == other.alert && leak == other.leak && batteryLow == other.batteryLow &&
         SameTrendAnswer(trendKpaPerHour, other.trendKpaPerHour);
}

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
  row += ",,";
  if (content.trendKpaPerHour) row += FormatDecimal(*content.trendKpaPerHour, 3, kPeriod);
  row += "\r\n";
  return row;
}

std::string ReceiverRow(const history::LocalTime& time, history::ReceiverStatus status) {
  std::string row = history::IsoLocalTime(time);
  row += ',';
  row += history::kReceiverRow;
  row += kEmptyTireFields;
  row += ',';
  row += history::kReceiverTexts.at(static_cast<std::size_t>(status));
  row += ",\r\n";
  return row;
}

std::string MarkRow(const history::LocalTime& time, std::string_view code) {
  std::string row = history::IsoLocalTime(time);
  row += ',';
  row += code;
  row += kEmptyTireFields;
  row += ",,\r\n";
  return row;
}

HistoryLog::HistoryLog(Append append) : append_(std::move(append)) {}

void HistoryLog::StartAfresh(const std::array<TireRowContent, 5>& tires) {
  written_ = tires;
  receiver_ = std::nullopt;
  starting_ = true;
  running_ = true;
  lastRowsAt_ = std::nullopt;
}

void HistoryLog::Cycle(const history::LocalTime& time, std::int64_t seconds,
                       std::optional<history::ReceiverStatus> receiver, const std::array<TireRowContent, 5>& tires) {
  try {
    std::string rows;
    if (starting_) rows += MarkRow(time, history::kStartRow);
    if (receiver && (receiver != receiver_ || starting_)) rows += ReceiverRow(time, *receiver);
    receiver_ = receiver;
    for (std::size_t i = 0; i < tires.size(); ++i) {
      if (!starting_ && tires[i] == written_[i]) continue;
      rows += TireRow(time, static_cast<int>(i) + 1, tires[i]);
      written_[i] = tires[i];
    }
    // Nothing changed for a while (or the clock went back): the receiver's row
    // says that polling goes on.
    const bool quietTooLong =
        lastRowsAt_ && (seconds < *lastRowsAt_ || seconds - *lastRowsAt_ >= history::kStillPollingSeconds);
    if (rows.empty() && quietTooLong && receiver) rows = ReceiverRow(time, *receiver);
    if (rows.empty()) return;

    // What a new file begins with: the whole state at this moment.
    std::string state = starting_ ? MarkRow(time, history::kStartRow) : std::string();
    if (receiver) state += ReceiverRow(time, *receiver);
    for (std::size_t i = 0; i < tires.size(); ++i) state += TireRow(time, static_cast<int>(i) + 1, tires[i]);
    starting_ = false;
    lastRowsAt_ = seconds;
    Write(rows, state);
  } catch (...) {
    // Out of memory or a failing platform: the history is not worth the front end.
  }
}

void HistoryLog::Stop(const history::LocalTime& time) {
  if (!running_) return;
  running_ = false;
  try {
    if (starting_) {
      // A run that never reached its first cycle wrote no START row to end.
      starting_ = false;
      if (!pending_.empty()) Write({}, {});
      return;
    }
    const std::string row = MarkRow(time, history::kStopRow);
    Write(row, row);
  } catch (...) {
  }
}

void HistoryLog::Write(const std::string& rows, const std::string& state) {
  if (append_ && append_(history::HistoryAppend{pending_, rows, state})) {
    pending_.clear();
    return;
  }
  pending_ += rows;
  if (pending_.size() > kMostPendingBytes) {
    // Whole rows only: drop up to the end of the row that crosses the limit.
    const std::size_t cut = pending_.find('\n', pending_.size() - kMostPendingBytes);
    pending_.erase(0, cut == std::string::npos ? pending_.size() : cut + 1);
  }
}

}  // namespace ventiq
