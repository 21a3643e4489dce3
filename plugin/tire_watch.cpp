#include "plugin/tire_watch.h"

#include <algorithm>

#include "core/tire_values.h"
#include "plugin/mod_tms.h"

namespace ventiq {
namespace {

// Far more than the trend or battery window holds at one reading per ten
// seconds; a front end that ticks much faster keeps only the newest readings.
constexpr std::size_t kMostSamples = 4096;

// The cold pressures are differences of doubles near 100..600 kPa: a drop
// of exactly the threshold must count however the rounding fell.
constexpr double kKpaTolerance = 1e-9;

}  // namespace

bool HasReading(const TireRecord& tire) {
  return tire.RawPressure != kNoReading || tire.RawTemperature != kNoReading;
}

std::optional<double> ColdPressure(const TireRecord& tire) {
  if (tire.RawPressure == kNoReading || tire.RawTemperature == kNoReading) return std::nullopt;
  return ColdPressureKpa(tire.RawPressure * 2.5 - 100.0, tire.RawTemperature - 40.0);
}

void TireWatch::Reset() { *this = TireWatch{}; }

void TireWatch::TakeReading(const TireRecord& tire, std::int64_t seconds) {
  if (!HasReading(tire)) {
    // A tire the receiver no longer hears: nothing to debounce, nothing to compare.
    batteryLow_ = false;
    batteryLevels_.clear();
    leak_ = false;
    trend_ = std::nullopt;
    return;
  }
  WatchBattery(tire.BatteryLevel, seconds);

  const std::optional<double> cold = ColdPressure(tire);
  if (!cold) {
    // A pressure without a temperature (or the reverse) has no cold pressure to compare.
    leak_ = false;
    trend_ = std::nullopt;
    return;
  }
  // A clock that went back (a changed time base) would make the windows meaningless.
  if (!coldPressures_.empty() && seconds < coldPressures_.back().seconds) coldPressures_.clear();
  coldPressures_.push_back({seconds, *cold});
  const std::int64_t trendFrom = seconds - kTireHealth.trendWindowSeconds;
  const auto kept = std::find_if(coldPressures_.begin(), coldPressures_.end(),
                                 [trendFrom](const TrendSample& sample) { return sample.seconds >= trendFrom; });
  coldPressures_.erase(coldPressures_.begin(), kept);
  if (coldPressures_.size() > kMostSamples) {
    coldPressures_.erase(coldPressures_.begin(), coldPressures_.end() - static_cast<std::ptrdiff_t>(kMostSamples));
  }

  const std::int64_t leakFrom = seconds - kTireHealth.leakWindowSeconds;
  double highest = *cold;
  for (const TrendSample& sample : coldPressures_) {
    if (sample.seconds >= leakFrom) highest = std::max(highest, sample.kilopascal);
  }
  leak_ = highest - *cold >= kTireHealth.leakDropKpa - kKpaTolerance;
  trend_ = PressureTrendPerHour(coldPressures_);
}

void TireWatch::WatchBattery(int level, std::int64_t seconds) {
  // A clock that went back would make the window meaningless.
  if (!batteryLevels_.empty() && seconds < batteryLevels_.back().seconds) batteryLevels_.clear();
  batteryLevels_.push_back({seconds, level});
  const std::int64_t windowFrom = seconds - kTireHealth.batteryWindowSeconds;
  while (batteryLevels_.size() > 1 && batteryLevels_[1].seconds <= windowFrom) batteryLevels_.pop_front();
  while (batteryLevels_.size() > kMostSamples) batteryLevels_.pop_front();
  // Fewer than ten minutes of readings decide nothing yet.
  if (batteryLevels_.front().seconds > windowFrom) return;
  bool allLow = true;
  bool allRecovered = true;
  for (const BatterySample& sample : batteryLevels_) {
    if (sample.seconds < windowFrom) continue;
    allLow = allLow && sample.level < kTireHealth.batteryLowBelowPercent;
    allRecovered = allRecovered && sample.level >= kTireHealth.batteryRecoveredAtPercent;
  }
  // Readings between the two levels, or of both kinds, leave the indicator as it is.
  if (allLow) batteryLow_ = true;
  if (allRecovered) batteryLow_ = false;
}

}  // namespace ventiq
