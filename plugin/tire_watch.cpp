#include "plugin/tire_watch.h"

#include <algorithm>

#include "core/tire_values.h"
#include "plugin/mod_tms.h"

namespace ventiq {
namespace {

// Far more than the trend window holds at one reading per ten seconds; a
// front end that ticks much faster keeps only the newest readings.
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
    lowInARow_ = recoveredInARow_ = 0;
    leak_ = false;
    trend_ = std::nullopt;
    return;
  }
  WatchBattery(tire.BatteryLevel);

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

void TireWatch::WatchBattery(int level) {
  if (level < kTireHealth.batteryLowBelowPercent) {
    ++lowInARow_;
    recoveredInARow_ = 0;
    if (lowInARow_ >= kTireHealth.batteryConsecutiveReadings) batteryLow_ = true;
  } else if (level >= kTireHealth.batteryRecoveredAtPercent) {
    ++recoveredInARow_;
    lowInARow_ = 0;
    if (recoveredInARow_ >= kTireHealth.batteryConsecutiveReadings) batteryLow_ = false;
  } else {
    // Between the two levels: neither run goes on, and the indicator stays.
    lowInARow_ = recoveredInARow_ = 0;
  }
}

}  // namespace ventiq
