#include "core/tire_health.h"

namespace ventiq {

double ColdPressureKpa(double gaugeKpa, double tireCelsius) {
  const double absolute = gaugeKpa + kStandardAtmosphereKpa;
  const double reference = kTireHealth.coldReferenceCelsius + kZeroCelsiusKelvin;
  return absolute * reference / (tireCelsius + kZeroCelsiusKelvin) - kStandardAtmosphereKpa;
}

std::optional<double> PressureTrendPerHour(std::span<const TrendSample> samples) {
  if (samples.empty()) return std::nullopt;
  const std::int64_t newest = samples.back().seconds;
  const std::int64_t from = newest - kTireHealth.trendWindowSeconds;
  std::size_t first = 0;
  while (first < samples.size() && samples[first].seconds < from) ++first;
  const std::span<const TrendSample> window = samples.subspan(first);
  if (window.size() < 2 || newest - window.front().seconds < kTireHealth.trendMinimumSeconds) return std::nullopt;

  // Times relative to the newest keep the sums small and exact enough.
  double sumT = 0, sumP = 0;
  for (const TrendSample& sample : window) {
    sumT += static_cast<double>(sample.seconds - newest);
    sumP += sample.kilopascal;
  }
  const double n = static_cast<double>(window.size());
  const double meanT = sumT / n;
  const double meanP = sumP / n;
  double covariance = 0, variance = 0;
  for (const TrendSample& sample : window) {
    const double t = static_cast<double>(sample.seconds - newest) - meanT;
    covariance += t * (sample.kilopascal - meanP);
    variance += t * t;
  }
  if (variance == 0) return std::nullopt;
  return covariance / variance * 3600.0;
}

}  // namespace ventiq
