#include "core/leading_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/errors.h"

namespace ventiq {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Collects the characters of the leading number with the spaces taken out,
// in a form that from_chars reads.
std::string NumberCharacters(std::string_view text) {
  std::string number;
  std::size_t i = 0;
  const auto skipSpaces = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  const auto takeDigits = [&](std::string& into) {
    std::size_t count = 0;
    for (skipSpaces(); i < text.size() && IsDigit(text[i]); skipSpaces()) {
      into += text[i++];
      ++count;
    }
    return count;
  };
  const auto takeSign = [&](std::string& into) {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) into += text[i++];
  };

  skipSpaces();
  takeSign(number);
  std::size_t mantissaDigits = takeDigits(number);
  if (i < text.size() && text[i] == '.') {
    number += '.';
    ++i;
    mantissaDigits += takeDigits(number);
  }
  if (mantissaDigits == 0) return {};
  // from_chars takes no plus sign.
  if (number.front() == '+') number.erase(0, 1);

  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::string exponent = "e";
    ++i;
    skipSpaces();
    takeSign(exponent);
    // "5e" or "5e-" carry no exponent: the mantissa stands alone.
    if (takeDigits(exponent) > 0) number += exponent;
  }
  return number;
}

// The power of ten of the first significant digit of a number as NumberCharacters
// writes it: 2 for "123", -3 for "0.00123", 5 for "1e5". Exponents far beyond any
// double are held at a bound, which keeps the sign of the sum right.
long long DecimalOrder(std::string_view number) {
  constexpr long long kBound = 1'000'000'000;
  std::size_t i = number.starts_with('-') ? 1 : 0;
  long long integerDigits = 0;
  long long order = 0;
  bool significant = false;
  for (; i < number.size() && IsDigit(number[i]); ++i) {
    if (!significant && number[i] != '0') {
      significant = true;
      integerDigits = 0;
    }
    if (significant) ++integerDigits;
  }
  if (significant) {
    order = integerDigits - 1;
  } else if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && IsDigit(number[i]); ++i) {
      --order;
      if (number[i] != '0') break;
    }
  }
  const auto e = number.find('e');
  if (e != std::string_view::npos) {
    std::size_t j = e + 1;
    const bool negative = j < number.size() && number[j] == '-';
    if (j < number.size() && (number[j] == '-' || number[j] == '+')) ++j;
    long long exponent = 0;
    for (; j < number.size() && IsDigit(number[j]); ++j) exponent = std::min(exponent * 10 + (number[j] - '0'), kBound);
    order += negative ? -exponent : exponent;
  }
  return order;
}

template <typename Field>
Field RoundInto(double value, std::string_view what, const char* fieldName) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= static_cast<double>(std::numeric_limits<Field>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<Field>::max()))) {
    throw ConversionFailure(std::string(what) + " does not fit " + fieldName);
  }
  return static_cast<Field>(rounded);
}

}  // namespace

double LeadingNumber(std::string_view text) {
  const std::string number = NumberCharacters(text);
  if (number.empty()) return 0.0;
  double value = 0.0;
  const char* first = number.data();
  const char* last = number.data() + number.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here. A number below 1 that is out of
    // range is too small, one of 1 or more too large.
    const bool negative = number.front() == '-';
    if (DecimalOrder(number) < 0) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return error == std::errc{} ? value : 0.0;
}

bool BeginsWithNumber(std::string_view text) { return !NumberCharacters(text).empty(); }

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1.0;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::int16_t ToInteger16(double value, std::string_view what) {
  return RoundInto<std::int16_t>(value, what, "a 16-bit integer");
}

std::uint8_t ToByte(double value, std::string_view what) {
  return RoundInto<std::uint8_t>(value, what, "a byte");
}

std::int32_t ToInteger32(double value, std::string_view what) {
  return RoundInto<std::int32_t>(value, what, "a 32-bit integer");
}

}  // namespace ventiq
