#include "core/tire_values.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/errors.h"
#include "core/leading_number.h"

namespace ventiq {
namespace {

constexpr int kPressureDecimals[] = {0, 2, 1};     // "##0", "0.00", "#0.0"
constexpr int kTemperatureDecimals[] = {0, 0};     // "##0", "##0"
constexpr int kSignificantDigits = 15;

bool IsPressureUnit(std::int32_t unit) { return unit >= 0 && unit < std::ssize(kPressureUnitTexts); }
bool IsTemperatureUnit(std::int32_t unit) { return unit >= 0 && unit < std::ssize(kTemperatureUnitTexts); }

std::uint8_t CodeFromValue(double code, const char* what) {
  const double rounded = RoundHalfEven(code);
  if (!(rounded >= 0.0 && rounded <= 255.0)) {
    throw OverflowError(std::string(what) + " gives a code outside 0..255");
  }
  return static_cast<std::uint8_t>(rounded);
}

}  // namespace

std::string_view PressureUnitText(std::int32_t unit) {
  return IsPressureUnit(unit) ? kPressureUnitTexts[static_cast<std::size_t>(unit)] : std::string_view{};
}

std::string_view TemperatureUnitText(std::int32_t unit) {
  return IsTemperatureUnit(unit) ? kTemperatureUnitTexts[static_cast<std::size_t>(unit)] : std::string_view{};
}

double PressureValue(std::uint8_t code, std::int32_t unit) { return PressureInUnit(code * 2.5 - 100.0, unit); }

double PressureInUnit(double kilopascal, std::int32_t unit) {
  switch (unit) {
    case kBar: return kilopascal / 100.0;
    case kPsi: return kilopascal * 0.145;
    default: return kilopascal;
  }
}

double TemperatureValue(std::uint8_t code, std::int32_t unit) {
  const auto celsius = static_cast<std::int16_t>(code - 40);
  if (unit == kFahrenheit) return static_cast<std::int16_t>(celsius * 9) / 5.0 + 32.0;
  return celsius;
}

std::string FormatDecimal(double value, int decimals, std::string_view decimalSeparator) {
  // The decimal form: 15 significant digits d0.d1...d14 times 10^exponent.
  char form[32];
  const auto written = std::to_chars(form, form + sizeof form, std::fabs(value),
                                     std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view text(form, static_cast<std::size_t>(written.ptr - form));
  const auto e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const std::string_view exponentText = text.substr(e + 1);
  // from_chars takes no plus sign.
  const std::size_t skip = exponentText.starts_with('+') ? 1 : 0;
  std::from_chars(exponentText.data() + skip, exponentText.data() + exponentText.size(), exponent);

  // Keep the digits down to the pattern's last place, then round half away from zero.
  const int kept = exponent + 1 + decimals;
  std::string result;  // the kept digits, as a whole number of 10^-decimals units; "" is zero
  if (kept < 0) {
    // Below half a unit of the last place: zero.
  } else if (kept >= static_cast<int>(digits.size())) {
    result = digits + std::string(static_cast<std::size_t>(kept) - digits.size(), '0');
  } else {
    result = digits.substr(0, static_cast<std::size_t>(kept));
    if (digits[static_cast<std::size_t>(kept)] >= '5') {
      int i = static_cast<int>(result.size()) - 1;
      for (; i >= 0 && result[static_cast<std::size_t>(i)] == '9'; --i) result[static_cast<std::size_t>(i)] = '0';
      if (i < 0) {
        result = '1' + result;
      } else {
        ++result[static_cast<std::size_t>(i)];
      }
    }
  }

  const auto firstNonZero = result.find_first_not_of('0');
  const bool zero = firstNonZero == std::string::npos;
  result.erase(0, zero ? result.size() : firstNonZero);
  // At least one integer digit, then the decimals.
  const auto minimum = static_cast<std::size_t>(decimals) + 1;
  if (result.size() < minimum) result = std::string(minimum - result.size(), '0') + result;

  std::string formatted;
  // A value that rounds to zero is shown without a sign.
  if (std::signbit(value) && !zero) formatted += '-';
  const auto integerDigits = result.size() - static_cast<std::size_t>(decimals);
  formatted.append(result, 0, integerDigits);
  if (decimals > 0) {
    formatted += decimalSeparator;
    formatted.append(result, integerDigits);
  }
  return formatted;
}

std::string ShowPressure(std::uint8_t code, std::int32_t unit, std::string_view decimalSeparator) {
  if (code == kNoReading || !IsPressureUnit(unit)) return {};
  return FormatDecimal(PressureValue(code, unit), kPressureDecimals[unit], decimalSeparator);
}

std::string ShowKilopascal(double kilopascal, std::int32_t unit, std::string_view decimalSeparator) {
  if (!IsPressureUnit(unit)) return {};
  return FormatDecimal(PressureInUnit(kilopascal, unit), kPressureDecimals[unit], decimalSeparator);
}

std::string TrendText(double kilopascalPerHour, std::int32_t unit, std::string_view unitText,
                      std::string_view decimalSeparator) {
  const std::string magnitude = ShowKilopascal(std::abs(kilopascalPerHour), unit, decimalSeparator);
  if (magnitude.empty()) return {};
  const bool zero = magnitude.find_first_not_of("0" + std::string(decimalSeparator)) == std::string::npos;
  const std::string sign = zero ? "" : kilopascalPerHour < 0 ? "-" : "+";
  return sign + magnitude + std::string(unitText) + std::string(kTrendPerHour);
}

std::string ShowTemperature(std::uint8_t code, std::int32_t unit, std::string_view decimalSeparator) {
  if (code == kNoReading || !IsTemperatureUnit(unit)) return {};
  return FormatDecimal(TemperatureValue(code, unit), kTemperatureDecimals[unit], decimalSeparator);
}

std::string ShowPressure(std::uint8_t code, std::int32_t unit) {
  return ShowPressure(code, unit, UserDecimalSeparator());
}

std::string ShowTemperature(std::uint8_t code, std::int32_t unit) {
  return ShowTemperature(code, unit, UserDecimalSeparator());
}

std::string PressureText(std::uint8_t code, std::int32_t unit, std::string_view unitText,
                         std::string_view decimalSeparator) {
  if (code == kNoReading) return "--- " + std::string(unitText);
  if (!IsPressureUnit(unit)) return {};
  return ShowPressure(code, unit, decimalSeparator) + std::string(unitText);
}

std::string TemperatureText(std::uint8_t code, std::int32_t unit, std::string_view unitText,
                            std::string_view decimalSeparator) {
  if (code == kNoReading) return "--" + std::string(unitText);
  if (!IsTemperatureUnit(unit)) return {};
  return ShowTemperature(code, unit, decimalSeparator) + std::string(unitText);
}

std::string PressureText(std::uint8_t code, std::int32_t unit, std::string_view unitText) {
  return PressureText(code, unit, unitText, UserDecimalSeparator());
}

std::string TemperatureText(std::uint8_t code, std::int32_t unit, std::string_view unitText) {
  return TemperatureText(code, unit, unitText, UserDecimalSeparator());
}

std::optional<std::uint8_t> PressureCode(double value, std::int32_t unit) {
  switch (unit) {
    case kKilopascal: return CodeFromValue((value + 100.0) / 2.5, "pressure");
    case kBar: return CodeFromValue((value * 100.0 + 100.0) / 2.5, "pressure");
    case kPsi: return CodeFromValue((value / 0.145 + 100.0) / 2.5, "pressure");
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> TemperatureCode(double value, std::int32_t unit) {
  switch (unit) {
    case kCelsius: return CodeFromValue(value + 40.0, "temperature");
    case kFahrenheit: return CodeFromValue((value - 32.0) * 5.0 / 9.0 + 40.0, "temperature");
    default: return std::nullopt;
  }
}

}  // namespace ventiq
