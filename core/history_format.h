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
};
inline constexpr int kColumnCount = 11;

// Tire rows name the position; a receiver row (lost or found) has only the
// time and the receiver column.
inline constexpr std::array<std::string_view, 5> kPositionCodes = {"FL", "FR", "RR", "RL", "ST"};
inline constexpr std::string_view kReceiverRow = "RX";

inline constexpr std::array<std::string_view, 3> kAlertTexts = {"none", "pressure", "temperature"};

enum class ReceiverStatus : int { Connected, NotFound, NotAnswering };
inline constexpr std::array<std::string_view, 3> kReceiverTexts = {"connected", "not found", "not answering"};

// The folder that holds the history files: %LOCALAPPDATA%\Ventiq on Windows
// (not created here). Elsewhere a setting for the tests, empty until set.
std::string HistoryFolder();
void SetHistoryFolder(std::string_view folder);  // no effect on Windows

}  // namespace ventiq::history
