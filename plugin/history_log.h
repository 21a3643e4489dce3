#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/history_file.h"
#include "core/history_format.h"
#include "plugin/tire_watch.h"

namespace ventiq {

struct TireRecord;

// A history row's fields apart from the time, as the plug-in last wrote them.
struct TireRowContent {
  std::int16_t sensor = 0;
  std::uint8_t pressure = 255, temperature = 255, battery = 0;
  AlertKind alert = AlertKind::None;
  bool leak = false, batteryLow = false;
  std::optional<double> trendKpaPerHour;
  // The trend counts as changed only when the front end would be shown
  // another text for it in one of the units: the file follows the plug-in's
  // answer without a row for every cycle's slightly different slope.
  bool operator==(const TireRowContent& other) const;
};

// The rows of history.csv, in the order of history::Column, each ending in
// CRLF; a period as decimal point and empty fields for no reading.
std::string TireRow(const history::LocalTime& time, int position, const TireRowContent& content);
std::string ReceiverRow(const history::LocalTime& time, history::ReceiverStatus status);
// The START and STOP rows: `code` is history::kStartRow or history::kStopRow.
std::string MarkRow(const history::LocalTime& time, std::string_view code);

// The plug-in's side of the history. A run of polling begins with a START row
// and every tire's row; then a cycle writes a row for each tire whose row
// changed and one for each change of the receiver's status, and, when nothing
// changed for history::kStillPollingSeconds, the receiver's row again; a run
// ends with a STOP row. A cycle's rows are appended together at its end, and a
// new file begins with the whole state. Rows that could not be written wait for
// the next append, up to kMostPendingBytes (the oldest go first); nothing ever
// throws out.
class HistoryLog {
 public:
  // Writes the rows in one piece, as history::AppendHistory does, and says whether it did.
  using Append = std::function<bool(const history::HistoryAppend& append)>;
  static constexpr std::size_t kMostPendingBytes = 1024 * 1024;

  explicit HistoryLog(Append append);

  // A run begins: the next cycle writes the START row and every tire's row.
  void StartAfresh(const std::array<TireRowContent, 5>& tires);
  // A cycle's end: `seconds` is on a steady clock, `time` the wall clock's moment of the rows.
  void Cycle(const history::LocalTime& time, std::int64_t seconds, std::optional<history::ReceiverStatus> receiver,
             const std::array<TireRowContent, 5>& tires);
  // The run ends: the STOP row, once, and whatever still waits.
  void Stop(const history::LocalTime& time);
  // Rows waiting for a write that failed.
  const std::string& Pending() const { return pending_; }

 private:
  void Write(const std::string& rows, const std::string& state);

  Append append_;
  std::array<TireRowContent, 5> written_{};
  std::optional<history::ReceiverStatus> receiver_;
  bool starting_ = false;
  bool running_ = false;
  std::optional<std::int64_t> lastRowsAt_;
  std::string pending_;
};

}  // namespace ventiq
