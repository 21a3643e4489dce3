#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ventiq::history {

// The history of readings that the plug-in appends and Ventiq Config plots.
// One CSV file per user, always writable: %LOCALAPPDATA%\Ventiq\history.csv.
// A period is the decimal point whatever the locale, so that any spreadsheet
// opens it; empty fields mean no reading.
inline constexpr std::string_view kFolderName = "Ventiq";
inline constexpr std::string_view kFileName = "history.csv";
inline constexpr std::string_view kRotatedFileName = "history.1.csv";
// At this size the file becomes history.1.csv (replacing the older one).
inline constexpr std::uint64_t kRotateBytes = 5u * 1024u * 1024u;

inline constexpr std::string_view kHeader =
    "time,position,sensor,pressure_kpa,temperature_c,battery_pct,cold_pressure_kpa,alert,leak,battery_low,receiver,"
    "trend_kpa_h";
// The header of files written before the trend column: their rows are read too.
inline constexpr std::string_view kHeaderWithoutTrend =
    "time,position,sensor,pressure_kpa,temperature_c,battery_pct,cold_pressure_kpa,alert,leak,battery_low,receiver";

enum class Column : int {
  Time,             // local time, ISO 8601 with its offset: 2026-12-13T07:15:07+01:00
  Position,         // FL, FR, RR, RL, ST for a tire row; RX for a receiver row
  Sensor,           // the sensor number polled for the position
  PressureKpa,      // one decimal: 247.5
  TemperatureC,     // whole degrees: 25
  BatteryPct,       // the sensor's battery level, 100 = full
  ColdPressureKpa,  // the pressure corrected to 20 degrees Celsius, one decimal
  Alert,            // none, pressure, temperature
  Leak,             // 0 or 1
  BatteryLow,       // 0 or 1
  Receiver,         // connected, not found, not answering
  TrendKpaPerHour,  // the plug-in's tms_trend_ answer in kPa per hour, three decimals; empty when it has none
};
inline constexpr int kColumnCount = 12;
// Rows written before the trend column end at the receiver column.
inline constexpr int kColumnCountWithoutTrend = 11;

// Tire rows name the position; a receiver row has only the time and the
// receiver column, and so have the rows that mark where the plug-in started
// and stopped polling.
inline constexpr std::array<std::string_view, 5> kPositionCodes = {"FL", "FR", "RR", "RL", "ST"};
inline constexpr std::string_view kReceiverRow = "RX";
// Readings start afresh here: every tire has no reading until its next row,
// and what an earlier run held ended with that run's last row.
inline constexpr std::string_view kStartRow = "START";
// The plug-in stopped polling: every reading ends here.
inline constexpr std::string_view kStopRow = "STOP";

// How the file shows where readings were held. A tire row is written when
// anything in it changes, the trend as the front end would be shown it in any
// unit among it; every tire's row is written again after a START row and at the
// top of a new file, so that each file stands on its own; and while nothing
// changes, the receiver's row is written again every kStillPollingSeconds, so
// that a run cut off without its STOP row (the car switched off) shows where it
// was last known to hold its readings.
inline constexpr std::int64_t kStillPollingSeconds = 5 * 60;

inline constexpr std::array<std::string_view, 3> kAlertTexts = {"none", "pressure", "temperature"};

enum class ReceiverStatus : int { Connected, NotFound, NotAnswering };
inline constexpr std::array<std::string_view, 3> kReceiverTexts = {"connected", "not found", "not answering"};

// The folder that holds the history files: %LOCALAPPDATA%\Ventiq on Windows
// (not created here). Elsewhere a setting for the tests, empty until set.
std::string HistoryFolder();
void SetHistoryFolder(std::string_view folder);  // no effect on Windows

}  // namespace ventiq::history
