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
  bool operator==(const TireRowContent&) const = default;
};

// The rows of history.csv, in the order of history::Column, each ending in
// CRLF; a period as decimal point and empty fields for no reading.
std::string TireRow(const history::LocalTime& time, int position, const TireRowContent& content);
std::string ReceiverRow(const history::LocalTime& time, history::ReceiverStatus status);

// The plug-in's side of the history: a row for each tire whose row changed in
// a cycle and one for each change of the receiver's status, appended together
// at the cycle's end. Rows that could not be written wait for the next change,
// up to kMostPendingBytes (the oldest go first); nothing ever throws out.
class HistoryLog {
 public:
  using Append = std::function<bool(std::string_view rows)>;
  static constexpr std::size_t kMostPendingBytes = 1024 * 1024;

  // `append` writes whole rows in one piece and says whether it did.
  explicit HistoryLog(Append append);

  // Forgets what was last written: the next cycle compares with no reading.
  void StartAfresh(const std::array<TireRowContent, 5>& tires);
  void Cycle(const history::LocalTime& time, std::optional<history::ReceiverStatus> receiver,
             const std::array<TireRowContent, 5>& tires);
  // Rows waiting for a write that failed.
  const std::string& Pending() const { return pending_; }

 private:
  Append append_;
  std::array<TireRowContent, 5> written_{};
  std::optional<history::ReceiverStatus> receiver_;
  std::string pending_;
};

}  // namespace ventiq
