#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "core/tire_health.h"

namespace ventiq {

struct TireRecord;

// The row of the limit table that a cycle found for a tire, whatever its latch
// and silent mode: the history's alert column.
enum class AlertKind : int { None, Pressure, Temperature };

// What the poll cycle derives from one tire's readings beyond its limits: the
// low battery, debounced over time, the rapid loss of cold pressure and the
// trend. It keeps the battery levels of the last batteryWindowSeconds and the
// cold pressures of the last trendWindowSeconds; a reset (the receiver lost)
// starts every window afresh. The receiver answers every poll with the
// sensor's last transmission, which comes about once a minute: one stray
// value is seen several polls in a row, so the battery is judged on time, not
// on a count of polls.
class TireWatch {
 public:
  // One cycle's stored reading of the tire, taken at `seconds` on a steady clock.
  void TakeReading(const TireRecord& tire, std::int64_t seconds);
  void Reset();

  bool BatteryLow() const { return batteryLow_; }
  bool Leak() const { return leak_; }
  // kPa per hour; nullopt until the readings span trendMinimumSeconds.
  std::optional<double> TrendKpaPerHour() const { return trend_; }
  AlertKind Alert = AlertKind::None;

 private:
  void WatchBattery(int level, std::int64_t seconds);

  bool batteryLow_ = false;
  struct BatterySample {
    std::int64_t seconds;
    int level;
  };
  // The readings of the battery window, and the newest one before it, which
  // tells that the readings span the window.
  std::deque<BatterySample> batteryLevels_;  // oldest first
  bool leak_ = false;
  std::optional<double> trend_;
  std::vector<TrendSample> coldPressures_;  // oldest first
};

// Whether the tire has a reading: the receiver reported its pressure or its temperature.
bool HasReading(const TireRecord& tire);
// The tire's pressure corrected to the reference temperature, in kPa; nullopt
// without both readings.
std::optional<double> ColdPressure(const TireRecord& tire);

}  // namespace ventiq
