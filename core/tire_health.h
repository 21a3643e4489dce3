#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ventiq {

// What the poll cycle derives from a tire's readings beyond the limits: low
// battery, cold pressure, rapid loss and the pressure trend. The constants come
// from peers' practice (docs/skin-names.md gives the sources); they are kept
// here, in one table.
struct TireHealthConstants {
  int batteryLowBelowPercent;         // a level below this counts as low
  int batteryRecoveredAtPercent;      // a level at or above this counts as recovered
  std::int64_t batteryWindowSeconds;  // every reading this far back must agree before the indicator changes
  double leakDropKpa;                 // cold-pressure loss below the window's highest that is a leak
  std::int64_t leakWindowSeconds;     // how far back the highest cold pressure is taken
  std::int64_t trendWindowSeconds;    // readings the trend is fitted over
  std::int64_t trendMinimumSeconds;   // span of readings needed before a trend is given
  double coldReferenceCelsius;        // the temperature cold pressure is corrected to
  std::int64_t receiverLostSeconds;   // without a reading this long, the receiver counts as lost
};
inline constexpr TireHealthConstants kTireHealth{
    .batteryLowBelowPercent = 10,
    .batteryRecoveredAtPercent = 15,
    .batteryWindowSeconds = 10 * 60,
    .leakDropKpa = 20.0,
    .leakWindowSeconds = 5 * 60,
    .trendWindowSeconds = 30 * 60,
    .trendMinimumSeconds = 10 * 60,
    .coldReferenceCelsius = 20.0,
    .receiverLostSeconds = 60,
};

inline constexpr double kStandardAtmosphereKpa = 101.325;
inline constexpr double kZeroCelsiusKelvin = 273.15;

// The gauge pressure corrected to the reference temperature: absolute pressure
// scaled by the ratio of absolute temperatures, back to gauge.
double ColdPressureKpa(double gaugeKpa, double tireCelsius);

// One reading for the trend: seconds on any steady clock, and a pressure.
struct TrendSample {
  std::int64_t seconds;
  double kilopascal;
};

// The least-squares slope in kPa per hour over the samples of the last
// trendWindowSeconds (counted back from the newest sample); nullopt while the
// samples span less than trendMinimumSeconds. Samples are in time order.
std::optional<double> PressureTrendPerHour(std::span<const TrendSample> samples);

}  // namespace ventiq
