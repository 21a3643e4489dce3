#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ventiq {

// Raw pressure and raw temperature are one-byte codes: kPa = 2.5 x code - 100,
// degrees Celsius = code - 40. Limits and readings are held and compared as codes.
inline constexpr std::uint8_t kNoReading = 255;

// Unit indices as the settings file stores them under "UNITS OF MEASUREMENT".
inline constexpr std::int32_t kKilopascal = 0;
inline constexpr std::int32_t kBar = 1;
inline constexpr std::int32_t kPsi = 2;
inline constexpr std::int32_t kCelsius = 0;
inline constexpr std::int32_t kFahrenheit = 1;

// Unit texts, indexed by unit index. Texts are UTF-8 throughout the logic; the
// Windows layer converts at the platform's edge.
inline constexpr std::array<std::string_view, 3> kPressureUnitTexts = {"KPa", "Bar", "PSI"};
inline constexpr std::array<std::string_view, 2> kTemperatureUnitTexts = {"\u00B0C", "\u00B0F"};

// The editor's limit ranges, in codes.
inline constexpr std::uint8_t kLowestPressureLimit = 80;     // 100 kPa
inline constexpr std::uint8_t kHighestPressureLimit = 240;   // 500 kPa
inline constexpr std::uint8_t kLowestTemperatureLimit = 0;   // -40 degrees Celsius
inline constexpr std::uint8_t kHighestTemperatureLimit = 165;  // 125 degrees Celsius

// The unit text of an index, or the empty text outside the table.
std::string_view PressureUnitText(std::int32_t unit);
std::string_view TemperatureUnitText(std::int32_t unit);

// The value of a code in a unit, as the displays compute it (double precision).
// Precondition: the unit index is in its table and the code is a reading.
double PressureValue(std::uint8_t code, std::int32_t unit);
double TemperatureValue(std::uint8_t code, std::int32_t unit);
// A pressure in kPa converted to a unit, by the same factors.
double PressureInUnit(double kilopascal, std::int32_t unit);

// Formats a value with `decimals` decimals (0 for "##0", 1 for "#0.0", 2 for
// "0.00") and at least one integer digit. Rounding is done on the value's decimal
// form with 15 significant digits, halves away from zero, so that 1.025 bar shows
// as 1.03 although the double lies just below it.
std::string FormatDecimal(double value, int decimals, std::string_view decimalSeparator);

// The user's decimal separator: the user locale's on Windows; elsewhere a
// setting that starts as ".".
std::string UserDecimalSeparator();
void SetUserDecimalSeparator(std::string_view separator);  // no effect on Windows

// The window's number texts: no unit, empty for no reading or an unknown unit.
std::string ShowPressure(std::uint8_t code, std::int32_t unit);
std::string ShowTemperature(std::uint8_t code, std::int32_t unit);
std::string ShowPressure(std::uint8_t code, std::int32_t unit, std::string_view decimalSeparator);
std::string ShowTemperature(std::uint8_t code, std::int32_t unit, std::string_view decimalSeparator);
// An amount given in kPa, shown in a unit with that unit's pattern; empty for an unknown unit.
std::string ShowKilopascal(double kilopascal, std::int32_t unit, std::string_view decimalSeparator);

// A change of pressure per hour in a unit, signed, with the unit text and
// "/h": "-12KPa/h", "+0.15Bar/h", "0KPa/h" when it rounds to nothing. Empty for
// a unit outside the table. The plug-in's trend names answer it, and Ventiq
// Config shows the same text for the same figure.
inline constexpr std::string_view kTrendPerHour = "/h";
std::string TrendText(double kilopascalPerHour, std::int32_t unit, std::string_view unitText,
                      std::string_view decimalSeparator);

// The plug-in's label texts: number and unit text with no blank between them;
// "--- " or "--" and the unit text for no reading; empty for a reading in an
// unknown unit. The unit text is passed apart from the index because the
// plug-in keeps them apart.
std::string PressureText(std::uint8_t code, std::int32_t unit, std::string_view unitText);
std::string TemperatureText(std::uint8_t code, std::int32_t unit, std::string_view unitText);
std::string PressureText(std::uint8_t code, std::int32_t unit, std::string_view unitText,
                         std::string_view decimalSeparator);
std::string TemperatureText(std::uint8_t code, std::int32_t unit, std::string_view unitText,
                            std::string_view decimalSeparator);

// Typed value to code (the editor's inverse conversions): rounded halves to even.
// nullopt for a unit outside its table; OverflowError when the code leaves 0..255.
std::optional<std::uint8_t> PressureCode(double value, std::int32_t unit);
std::optional<std::uint8_t> TemperatureCode(double value, std::int32_t unit);

}  // namespace ventiq
