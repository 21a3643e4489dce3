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

#include "core/history_file.h"
#include "core/history_format.h"

namespace ventiq::history {

// The History page's model: the plug-in's history files read into rows, and
// what the page draws and writes from them. Times are seconds since 1970 in
// UTC; each row keeps the offset its local time was written with.

inline constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
inline bool Has(float value) { return !std::isnan(value); }

// What a data line is: a tire's row, the receiver's, or where the plug-in
// started or stopped polling.
enum class RowKind : std::int8_t { Tire, Receiver, Start, Stop };

// One data line of a history file. Compact, since a week is some 200 000 rows.
struct Row {
  std::int64_t time = 0;
  std::int16_t offsetMinutes = 0;
  RowKind kind = RowKind::Tire;
  std::int8_t position = 0;  // 1..5 a tire (FL FR RR RL ST); 0 on the other rows
  std::int8_t alert = -1;    // index into kAlertTexts, -1 empty
  std::int8_t receiver = -1; // ReceiverStatus, -1 empty
  bool leak = false;
  bool batteryLow = false;
  std::int16_t sensor = -1;  // -1 empty
  float pressureKpa = kNone;
  float temperatureC = kNone;
  float batteryPct = kNone;
  float coldPressureKpa = kNone;
  float trendKpaPerHour = kNone;  // the plug-in's trend answer when the row was written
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
struct RowTime {
  std::int64_t utc = 0;
  int offsetMinutes = 0;
};
std::optional<RowTime> ParseTime(std::string_view text);
// The same form from UTC seconds and the offset in minutes.
std::string FormatTime(std::int64_t utc, int offsetMinutes);

struct History {
  std::vector<Row> rows;  // in time order
  // Lines that were not data: malformed ones, and a last line still being written.
  int skippedLines = 0;
  // Rows dated after the moment the files were read (a clock set wrongly
  // before a time sync): kept in the file, left out of `rows`.
  int futureRows = 0;
  // Whether either file could be read.
  bool found = false;
};

// Appends the complete lines of a file's text. A last line without its end is
// one the plug-in is still writing: skipped and counted.
void AppendFileText(History& history, std::string_view text);

// history.1.csv, then history.csv, as read at one moment. Rows dated after
// `now` are counted in futureRows and left out.
History LoadHistory(const HistoryFiles& files, std::int64_t now);
// A file of the folder, joined with the separator the folder's path uses.
std::string FileInFolder(const std::string& folder, std::string_view name);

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

// The lines and marks of a history, drawn exactly where the plug-in held a
// reading. A reading holds from its tire's row until the tire's next row (a
// row without the value ends it there); every reading ends where its run of
// polling ended: at a STOP row, or, for a run cut off without one (the car
// switched off), at that run's last row before the next START row or the end
// of the files, the last sign that it still polled. Receiver rows end nothing:
// a receiver that stops answering leaves the plug-in its readings, and a lost
// one takes them away with tire rows of their own.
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
  Row row;  // the tire's last row, whose trend is the plug-in's answer then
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
// "248 KPa, 25 °C, battery 80 %" CRLF "cold 240 KPa, -1KPa/h at 07:15", or "no readings".
std::string LatestReadingText(const LatestReading& latest, const Units& units);
// "Receiver: connected", "Receiver: not found", "Receiver: not answering", "Receiver: no record".
std::string ReceiverText(std::optional<ReceiverStatus> status);
// What the page says when neither file exists.
std::string NoHistoryText(const std::string& folder);
// "12 lines skipped" or empty.
std::string SkippedText(int skipped);
// What the page says of rows dated after now, or empty.
std::string FutureRowsText(int rows);
// A pressure in kPa and a temperature in °C in the chosen units.
double PressureIn(double kilopascal, std::int32_t unit);
double TemperatureIn(double celsius, std::int32_t unit);
std::string PressureLabel(double valueInUnit, std::int32_t unit, const std::string& decimalSeparator);
std::string TemperatureLabel(double valueInUnit, const std::string& decimalSeparator);

}  // namespace ventiq::history
