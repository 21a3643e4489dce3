#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/history_format.h"

namespace ventiq::history {

// The History page's model: the plug-in's history files read into rows, and
// what the page draws and writes from them. Times are seconds since 1970 in
// UTC; each row keeps the offset its local time was written with.

inline constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
inline bool Has(float value) { return !std::isnan(value); }

// One data line of a history file. Compact, since a week is some 200 000 rows.
struct Row {
  std::int64_t time = 0;
  std::int16_t offsetMinutes = 0;
  std::int8_t position = 0;  // 1..5 a tire (FL FR RR RL ST), 0 the receiver row
  std::int8_t alert = -1;    // index into kAlertTexts, -1 empty
  std::int8_t receiver = -1; // ReceiverStatus, -1 empty
  bool leak = false;
  bool batteryLow = false;
  std::int16_t sensor = -1;  // -1 empty
  float pressureKpa = kNone;
  float temperatureC = kNone;
  float batteryPct = kNone;
  float coldPressureKpa = kNone;
};

enum class LineKind { Header, Data, Malformed };
struct ParsedLine {
  LineKind kind = LineKind::Malformed;
  Row row;
};
// One line without its end (a carriage return before it is allowed).
ParsedLine ParseLine(std::string_view line);

// "2026-12-13T07:15:07+01:00" as UTC seconds and the offset; nullopt when the
// text is not exactly that form or names no real date and time.
struct LocalTime {
  std::int64_t utc = 0;
  int offsetMinutes = 0;
};
std::optional<LocalTime> ParseTime(std::string_view text);
// The same form from UTC seconds and the offset in minutes.
std::string FormatTime(std::int64_t utc, int offsetMinutes);

struct History {
  std::vector<Row> rows;  // in time order
  // Lines that were not data: malformed ones, and a last line still being written.
  int skippedLines = 0;
  // Whether either file could be read.
  bool found = false;
};

// Appends the complete lines of a file's text. A last line without its end is
// one the plug-in is still writing: skipped and counted.
void AppendFileText(History& history, std::string_view text);

// The bytes of a file, or nullopt when it cannot be opened.
using ReadFileBytes = std::function<std::optional<std::string>(const std::string& path)>;
// history.1.csv, then history.csv, from the folder.
History LoadHistory(const std::string& folder, const ReadFileBytes& read);
// A file of the folder, joined with the separator the folder's path uses.
std::string FileInFolder(const std::string& folder, std::string_view name);

// The local offset in force at a time: the offset of the last row written at
// or before it, else the first row's; `fallback` when there are no rows.
int OffsetAt(const History& history, std::int64_t time, int fallback);

// ---- the time axis ----

enum class Range { LastHour, LastDay, LastWeek };
inline constexpr std::array<std::int64_t, 3> kRangeSeconds = {60 * 60, 24 * 60 * 60, 7 * 24 * 60 * 60};

struct TimeTick {
  std::int64_t time = 0;
  std::string label;  // "14:30", or "Sun 13" at a local midnight
  bool operator==(const TimeTick&) const = default;
};
// The tick spacing for a span: the smallest of the usual clock steps (1, 2, 5,
// 10, 15, 30 minutes, 1, 2, 3, 6, 12 hours, a day) that gives no more than
// `maxTicks` ticks.
std::int64_t TimeTickStep(std::int64_t span, int maxTicks);
// Ticks at whole multiples of the step in local time, within [from, to].
std::vector<TimeTick> TimeTicks(std::int64_t from, std::int64_t to, int maxTicks,
                                const std::function<int(std::int64_t)>& offsetAt);

// ---- the value axes ----

struct ValueScale {
  double low = 0;
  double high = 1;
  double step = 1;
  std::vector<double> ticks;  // low, low + step, ..., high
};
// A scale over [low, high] with a step of 1, 2, 2.5 or 5 times a power of ten
// and no more than `maxTicks` intervals; an empty or single-value span is
// widened around its value.
ValueScale ChooseValueScale(double low, double high, int maxTicks);

// ---- what is drawn ----

enum class Quantity { Pressure, Temperature };

// A stretch of a tire's readings drawn as one line: each point's value holds
// until the next point; the last point closes the line.
struct Point {
  std::int64_t time = 0;
  float value = 0;
  bool operator==(const Point&) const = default;
};
using Run = std::vector<Point>;

enum class Mark { Leak, BatteryLow };
struct Period {
  int position = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool operator==(const Period&) const = default;
};

// The lines and marks of a history. A reading holds until the tire's next row;
// a line breaks where there is no reading: a row without the value, a receiver
// lost (at that row), the plug-in starting again (a receiver row "connected":
// at the row before it, the last sign that the plug-in ran), and the last row.
struct Plot {
  std::array<std::vector<Run>, kPositionCodes.size()> pressure;
  std::array<std::vector<Run>, kPositionCodes.size()> temperature;
  std::vector<Period> leaks;
  std::vector<Period> lowBatteries;
};
Plot BuildPlot(const History& history);

// ---- the texts beside the plot ----

inline constexpr std::array<std::string_view, 5> kPositionNames = {"Front left", "Front right", "Rear right",
                                                                   "Rear left", "Spare"};

struct LatestReading {
  bool any = false;
  Row row;                         // the tire's last row
  std::optional<double> trendKpa;  // per hour, over cold pressure since the last break
};
std::array<LatestReading, 5> LatestReadings(const History& history);
// The receiver column of the last row that has one.
std::optional<ReceiverStatus> ReceiverAsOfLastRow(const History& history);

struct Units {
  std::int32_t pressure = 0;
  std::int32_t temperature = 0;
  std::string decimalSeparator = ".";
};
// "Front left (FL)".
std::string LegendText(int position);
// "248 KPa, 25 °C, battery 80 %" CRLF "cold 240 KPa, -1 KPa/h at 07:15", or "no readings".
std::string LatestReadingText(const LatestReading& latest, const Units& units);
// "Receiver: connected", "Receiver: not found", "Receiver: not answering", "Receiver: no record".
std::string ReceiverText(std::optional<ReceiverStatus> status);
// What the page says when neither file exists.
std::string NoHistoryText(const std::string& folder);
// "12 lines skipped" or empty.
std::string SkippedText(int skipped);
// A pressure in kPa and a temperature in °C in the chosen units.
double PressureIn(double kilopascal, std::int32_t unit);
double TemperatureIn(double celsius, std::int32_t unit);
std::string PressureLabel(double valueInUnit, std::int32_t unit, const std::string& decimalSeparator);
std::string TemperatureLabel(double valueInUnit, const std::string& decimalSeparator);

}  // namespace ventiq::history
