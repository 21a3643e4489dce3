/*
 * Tests LeadingNumber, which reads the number at the start of a text, and the rounding and range
 * checks that turn such a double into byte, 16-bit and 32-bit fields. As the rows show, spaces
 * anywhere inside the number are skipped, reading stops at the first character that cannot
 * continue the number, and a text with no number gives 0. Values beyond double's range come out as
 * zero or an infinity. RoundHalfEven rounds halves to the even neighbour, and each To function
 * rounds first and throws ConversionFailure when the result does not fit.
 */
#include "core/leading_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/errors.h"

namespace ventiq {
namespace {

TEST(LeadingNumber, reads_the_number_at_the_start_of_a_text) {
  const struct {
    const char* text;
    double value;
  } rows[] = {
      {"2.5", 2.5},       {"3.5", 3.5},     {"7abc", 7},      {"12abc", 12},     {"abc", 0},
      {"", 0},            {"   42", 42},    {" 1 2 3 ", 123},  {"-1", -1},        {"+4", 4},
      {"- 5", -5},        {"--5", 0},       {"1e3", 1000},     {"1.5E+2", 150},   {"2e", 2},
      {"2e-", 2},         {"1 e 2", 100},   {"2.5e-1x", 0.25}, {".5", 0.5},       {"5.", 5},
      {"-.5", -0.5},      {"1.2.3", 1.2},   {".", 0},          {"1,5", 1},
      {"0x10", 0},        {"255", 255},     {"1e-400", 0},
  };
  // Rows worth tracing: "2e-" gives 2, since an exponent without digits is dropped; "1.2.3" stops
  // at the second point; "0x10" reads the 0 and stops at the x; "1,5" stops at the comma.
  for (const auto& row : rows) {
    EXPECT_EQ(LeadingNumber(row.text), row.value) << '"' << row.text << '"';
  }
  EXPECT_EQ(LeadingNumber("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LeadingNumber("-1e400"), -std::numeric_limits<double>::infinity());
  // 900 nines overflow double without any exponent, giving infinity.
  EXPECT_EQ(LeadingNumber(std::string(900, '9') + "x"), std::numeric_limits<double>::infinity());
}

// Beyond double's range the value decides between about zero and an infinity,
// whatever the sign of its exponent.
TEST(LeadingNumber, a_number_beyond_doubles_range_is_too_small_or_too_large_by_its_value) {
  const double infinity = std::numeric_limits<double>::infinity();
  // A 1 after 323 zeros behind the point is about 1e-324, which rounds to zero in a double.
  const std::string zeros323(323, '0');
  const std::string zeros309(309, '0');
  const struct {
    std::string text;
    double value;
  } rows[] = {
      {"0." + zeros323 + "1", 0},          // about 1e-324, written without an exponent
      {"-0." + zeros323 + "1", 0},
      {"1" + zeros309 + "e-0", infinity},  // 1e309, with an exponent that does not make it small
      {"10" + zeros309 + "e-1", infinity},
      {"-1" + zeros309, -infinity},
      {"0.000001e-320", 0},
      {"0.001e312", infinity},
      {"1e-400", 0},
      {"1e400", infinity},
  };
  for (const auto& row : rows) {
    // Only the length and the first 12 characters are printed, since the texts run past 300
    // characters.
    EXPECT_EQ(LeadingNumber(row.text), row.value) << row.text.size() << " characters: " << row.text.substr(0, 12);
  }
}

TEST(LeadingNumber, rounds_halves_to_the_even_neighbour) {
  const struct {
    double value;
    double rounded;
  } rows[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.5, 0}};
  // -0.5 may round to negative zero, which EXPECT_EQ counts as equal to 0.
  for (const auto& row : rows) EXPECT_EQ(RoundHalfEven(row.value), row.rounded) << row.value;
}

TEST(LeadingNumber, fields_take_only_what_fits_after_rounding) {
  EXPECT_EQ(ToByte(2.5), 2);
  EXPECT_EQ(ToByte(3.5), 4);
  EXPECT_EQ(ToByte(255), 255);
  // 255.49 rounds to 255 and fits; 255.5 rounds to the even 256 and throws.
  EXPECT_EQ(ToByte(255.49), 255);
  // -0.5 rounds to 0 and passes, while -0.51 rounds to -1 and throws.
  EXPECT_EQ(ToByte(-0.5), 0);
  EXPECT_THROW(ToByte(255.5), ConversionFailure);
  EXPECT_THROW(ToByte(256), ConversionFailure);
  EXPECT_THROW(ToByte(-1), ConversionFailure);
  EXPECT_THROW(ToByte(-0.51), ConversionFailure);
  EXPECT_THROW(ToByte(std::numeric_limits<double>::infinity()), ConversionFailure);

  EXPECT_EQ(ToInteger16(32767), 32767);
  // -32768.5 rounds to the even -32768, inside the range; 32767.5 rounds to 32768, outside it.
  EXPECT_EQ(ToInteger16(-32768.5), -32768);
  EXPECT_THROW(ToInteger16(32767.5), ConversionFailure);
  EXPECT_THROW(ToInteger16(-32769), ConversionFailure);

  EXPECT_EQ(ToInteger32(2147483647), 2147483647);
  EXPECT_EQ(ToInteger32(-2147483648.0), std::numeric_limits<std::int32_t>::min());
  EXPECT_THROW(ToInteger32(2147483647.5), ConversionFailure);
  EXPECT_THROW(ToInteger32(-std::numeric_limits<double>::infinity()), ConversionFailure);
}

TEST(LeadingNumber, a_failure_names_what_did_not_fit) {
  try {
    // The second argument labels the value, and the failure's text must carry that label.
    ToByte(256, "[MIN PRESSURE ALERT] Tire1");
    FAIL() << "no failure";
  } catch (const ConversionFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("[MIN PRESSURE ALERT] Tire1"), std::string::npos);
  }
}

}  // namespace
}  // namespace ventiq
