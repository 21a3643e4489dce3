#include "core/tire_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/leading_number.h"

namespace ventiq {
namespace {

struct PressureRow {
  int code;
  const char* kilopascal;
  const char* bar;
  const char* psi;
};

TEST(TireValues, pressure_codes_show_in_every_unit) {
  const PressureRow rows[] = {
      {0, "-100", "-1.00", "-14.5"},  // lowest code
      {39, "-3", "-0.03", "-0.4"},    // halfway between -2 and -3 kPa
      {40, "0", "0.00", "0.0"},
      {44, "10", "0.10", "1.5"},      // 1.45 PSI, a half in decimal that binary misses
      {80, "100", "1.00", "14.5"},    // lowest limit
      {81, "103", "1.03", "14.9"},    // halfway between 102 and 103 kPa
      {128, "220", "2.20", "31.9"},
      {140, "250", "2.50", "36.3"},
      {160, "300", "3.00", "43.5"},
      {240, "500", "5.00", "72.5"},   // highest limit
      {254, "535", "5.35", "77.6"},   // highest code
  };
  for (const auto& row : rows) {
    const auto code = static_cast<std::uint8_t>(row.code);
    EXPECT_EQ(ShowPressure(code, kKilopascal, "."), row.kilopascal) << "code " << row.code;
    EXPECT_EQ(ShowPressure(code, kBar, "."), row.bar) << "code " << row.code;
    EXPECT_EQ(ShowPressure(code, kPsi, "."), row.psi) << "code " << row.code;
  }
}

TEST(TireValues, temperature_codes_show_in_both_units) {
  const struct {
    int code;
    const char* celsius;
    const char* fahrenheit;
  } rows[] = {
      {0, "-40", "-40"},  // lowest code and lowest limit
      {22, "-18", "0"},   // -0.4 degrees Fahrenheit rounds to a zero without sign
      {40, "0", "32"},
      {65, "25", "77"},
      {120, "80", "176"},
      {165, "125", "257"},  // highest limit
      {254, "214", "417"},  // highest code
  };
  for (const auto& row : rows) {
    const auto code = static_cast<std::uint8_t>(row.code);
    EXPECT_EQ(ShowTemperature(code, kCelsius, "."), row.celsius) << "code " << row.code;
    EXPECT_EQ(ShowTemperature(code, kFahrenheit, "."), row.fahrenheit) << "code " << row.code;
  }
}

// The exact decimal value of a code, rounded half away from zero by integer
// arithmetic, as a number of units of the pattern's last digit.
std::string ExactText(long long scaledNumerator, long long denominator, int decimals) {
  const bool negative = scaledNumerator < 0;
  const long long units = (2 * std::llabs(scaledNumerator) + denominator) / (2 * denominator);
  std::string digits = std::to_string(units);
  if (digits.size() < static_cast<std::size_t>(decimals) + 1) {
    digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
  }
  std::string text = (negative && units != 0) ? "-" : "";
  text += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) text += "." + digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  return text;
}

TEST(TireValues, every_code_rounds_its_exact_decimal_value) {
  for (int code = 0; code < 255; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const long long halfKilopascals = 5LL * code - 200;  // kPa = halfKilopascals / 2
    EXPECT_EQ(ShowPressure(c, kKilopascal, "."), ExactText(halfKilopascals, 2, 0)) << code;
    EXPECT_EQ(ShowPressure(c, kBar, "."), ExactText(halfKilopascals, 2, 2)) << code;        // hundredths of a bar are kPa
    EXPECT_EQ(ShowPressure(c, kPsi, "."), ExactText(halfKilopascals * 145, 200, 1)) << code;  // tenths of a PSI
    EXPECT_EQ(ShowTemperature(c, kCelsius, "."), ExactText(code - 40, 1, 0)) << code;
    EXPECT_EQ(ShowTemperature(c, kFahrenheit, "."), ExactText((code - 40) * 9LL + 160, 5, 0)) << code;
  }
}

TEST(TireValues, no_reading_and_unknown_units_render_empty_or_as_placeholders) {
  for (const std::int32_t unit : {kKilopascal, kBar, kPsi}) {
    EXPECT_EQ(ShowPressure(kNoReading, unit, "."), "");
    EXPECT_EQ(PressureText(kNoReading, unit, PressureUnitText(unit), "."), "--- " + std::string(PressureUnitText(unit)));
  }
  for (const std::int32_t unit : {kCelsius, kFahrenheit}) {
    EXPECT_EQ(ShowTemperature(kNoReading, unit, "."), "");
    EXPECT_EQ(TemperatureText(kNoReading, unit, TemperatureUnitText(unit), "."), "--" + std::string(TemperatureUnitText(unit)));
  }
  EXPECT_EQ(PressureText(kNoReading, 0, "KPa", "."), "--- KPa");
  EXPECT_EQ(TemperatureText(kNoReading, 0, "\u00B0C", "."), "--\u00B0C");

  for (const std::int32_t unit : {-1, 3, 1000}) {
    EXPECT_EQ(PressureUnitText(unit), "");
    EXPECT_EQ(ShowPressure(100, unit, "."), "");
    EXPECT_EQ(PressureText(100, unit, PressureUnitText(unit), "."), "");
    EXPECT_EQ(PressureText(kNoReading, unit, PressureUnitText(unit), "."), "--- ");
  }
  for (const std::int32_t unit : {-1, 2}) {
    EXPECT_EQ(TemperatureUnitText(unit), "");
    EXPECT_EQ(ShowTemperature(100, unit, "."), "");
    EXPECT_EQ(TemperatureText(100, unit, TemperatureUnitText(unit), "."), "");
    EXPECT_EQ(TemperatureText(kNoReading, unit, TemperatureUnitText(unit), "."), "--");
  }
}

TEST(TireValues, label_texts_join_number_and_unit_without_a_blank) {
  EXPECT_EQ(PressureText(128, kKilopascal, "KPa", "."), "220KPa");
  EXPECT_EQ(PressureText(81, kKilopascal, "KPa", "."), "103KPa");
  EXPECT_EQ(PressureText(140, kBar, "Bar", "."), "2.50Bar");
  EXPECT_EQ(PressureText(140, kPsi, "PSI", "."), "36.3PSI");
  EXPECT_EQ(TemperatureText(65, kCelsius, "\u00B0C", "."), "25\u00B0C");
  EXPECT_EQ(TemperatureText(65, kFahrenheit, "\u00B0F", "."), "77\u00B0F");
  EXPECT_EQ(TemperatureText(120, kFahrenheit, "\u00B0F", "."), "176\u00B0F");
}

TEST(TireValues, unit_texts_are_the_systems_own) {
  EXPECT_EQ(PressureUnitText(kKilopascal), "KPa");
  EXPECT_EQ(PressureUnitText(kBar), "Bar");
  EXPECT_EQ(PressureUnitText(kPsi), "PSI");
  EXPECT_EQ(TemperatureUnitText(kCelsius), "\xC2\xB0" "C");  // U+00B0 in UTF-8
  EXPECT_EQ(TemperatureUnitText(kFahrenheit), "\xC2\xB0" "F");
}

TEST(TireValues, decimal_texts_use_the_users_separator) {
  EXPECT_EQ(ShowPressure(81, kBar, ","), "1,03");
  EXPECT_EQ(ShowPressure(44, kPsi, ","), "1,5");
  EXPECT_EQ(ShowPressure(81, kKilopascal, ","), "103");
  EXPECT_EQ(PressureText(140, kBar, "Bar", ","), "2,50Bar");

  const std::string separator = UserDecimalSeparator();
  ASSERT_FALSE(separator.empty());
  EXPECT_EQ(ShowPressure(81, kBar), "1" + separator + "03");
  EXPECT_EQ(PressureText(81, kBar, "Bar"), "1" + separator + "03Bar");
}

TEST(TireValues, kilopascal_amounts_show_with_each_units_pattern) {
  EXPECT_EQ(ShowKilopascal(28, kKilopascal, ","), "28");
  EXPECT_EQ(ShowKilopascal(28, kBar, ","), "0,28");
  EXPECT_EQ(ShowKilopascal(28, kPsi, ","), "4,1");  // 4.06 to one decimal
  EXPECT_EQ(ShowKilopascal(28, 3, "."), "");
  EXPECT_EQ(ShowKilopascal(28, -1, "."), "");
  // The same factors as the codes: 140 is 250 kPa.
  for (const std::int32_t unit : {kKilopascal, kBar, kPsi}) {
    EXPECT_EQ(ShowKilopascal(250, unit, "."), ShowPressure(140, unit, ".")) << unit;
  }
}

#if !defined(_WIN32)
TEST(TireValues, decimal_separator_is_a_setting_off_windows) {
  EXPECT_EQ(UserDecimalSeparator(), ".");
  SetUserDecimalSeparator(",");
  EXPECT_EQ(ShowPressure(81, kBar), "1,03");
  SetUserDecimalSeparator(".");
  EXPECT_EQ(ShowPressure(81, kBar), "1.03");
}
#endif

TEST(TireValues, typed_values_become_codes_rounded_halves_to_even) {
  const struct {
    double value;
    std::int32_t unit;
    bool pressure;
    int code;
  } rows[] = {
      {101, kKilopascal, true, 80},   // 80.4
      {101.25, kKilopascal, true, 80},  // 80.5: to the even neighbour
      {103.75, kKilopascal, true, 82},  // 81.5
      {500, kKilopascal, true, 240},
      {4.99, kBar, true, 240},
      {1.0, kBar, true, 80},
      {14.5, kPsi, true, 80},
      {72.5, kPsi, true, 240},
      {-40, kCelsius, false, 0},
      {125, kCelsius, false, 165},
      {257, kFahrenheit, false, 165},
      {-40, kFahrenheit, false, 0},
  };
  for (const auto& row : rows) {
    const auto code = row.pressure ? PressureCode(row.value, row.unit) : TemperatureCode(row.value, row.unit);
    ASSERT_TRUE(code.has_value()) << row.value;
    EXPECT_EQ(*code, row.code) << row.value << " in unit " << row.unit;
  }
}

TEST(TireValues, typed_values_outside_the_codes_overflow_and_unknown_units_convert_to_nothing) {
  EXPECT_THROW(PressureCode(600, kKilopascal), OverflowError);   // 280
  EXPECT_THROW(PressureCode(-102, kKilopascal), OverflowError);  // -0.8 rounds to -1
  EXPECT_THROW(TemperatureCode(216, kCelsius), OverflowError);   // 256
  EXPECT_THROW(TemperatureCode(-41, kCelsius), OverflowError);
  EXPECT_EQ(PressureCode(537.5, kKilopascal), 255);
  EXPECT_EQ(PressureCode(-101.25, kKilopascal), 0);  // -0.5 rounds to zero
  EXPECT_FALSE(PressureCode(100, 3).has_value());
  EXPECT_FALSE(TemperatureCode(20, 2).has_value());
}

// Redisplaying a limit and entering the text again never moves it.
TEST(TireValues, every_limit_code_survives_display_and_reentry_in_every_unit) {
  for (int code = kLowestPressureLimit; code <= kHighestPressureLimit; ++code) {
    for (const std::int32_t unit : {kKilopascal, kBar, kPsi}) {
      const std::string text = ShowPressure(static_cast<std::uint8_t>(code), unit, ".");
      EXPECT_EQ(PressureCode(LeadingNumber(text), unit), code) << text << " in unit " << unit;
    }
  }
  for (int code = kLowestTemperatureLimit; code <= kHighestTemperatureLimit; ++code) {
    for (const std::int32_t unit : {kCelsius, kFahrenheit}) {
      const std::string text = ShowTemperature(static_cast<std::uint8_t>(code), unit, ".");
      EXPECT_EQ(TemperatureCode(LeadingNumber(text), unit), code) << text << " in unit " << unit;
    }
  }
}

TEST(TireValues, format_rounds_the_decimal_form_with_carries) {
  EXPECT_EQ(FormatDecimal(9.995, 2, "."), "10.00");
  EXPECT_EQ(FormatDecimal(0.5, 0, "."), "1");
  EXPECT_EQ(FormatDecimal(-0.5, 0, "."), "-1");
  EXPECT_EQ(FormatDecimal(0.049, 1, "."), "0.0");
  EXPECT_EQ(FormatDecimal(-0.04, 1, "."), "0.0");
  EXPECT_EQ(FormatDecimal(0.0004, 2, "."), "0.00");
  EXPECT_EQ(FormatDecimal(999.5, 0, "."), "1000");
  EXPECT_EQ(FormatDecimal(0.0, 2, "."), "0.00");
}

}  // namespace
}  // namespace ventiq
