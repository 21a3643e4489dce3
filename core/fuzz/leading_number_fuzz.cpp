// The leading-number parse and the rounding into the settings fields, against
// a small reference of their own: the text's spaces taken out, a number matched
// at its start by the pattern [+-]digits[.digits][(e|E)[+-]digits], converted
// by the C library and rounded by the floating-point unit's own
// round-to-nearest-even.
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/leading_number.h"
#include "tests/support/fuzz_input.h"

namespace ventiq {
namespace {

using fuzzing::Broken;
using fuzzing::Printable;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of `text` as strtod reads it, or 0 when there is none.
double ReferenceNumber(std::string_view text) {
  std::string compact;
  for (const char c : text) {
    if (c != ' ') compact += c;
  }
  std::size_t i = 0;
  std::string number;
  if (i < compact.size() && (compact[i] == '+' || compact[i] == '-')) number += compact[i++];
  std::size_t digits = 0;
  for (; i < compact.size() && IsDigit(compact[i]); ++i, ++digits) number += compact[i];
  if (i < compact.size() && compact[i] == '.') {
    number += compact[i++];
    for (; i < compact.size() && IsDigit(compact[i]); ++i, ++digits) number += compact[i];
  }
  if (digits == 0) return 0.0;
  if (i < compact.size() && (compact[i] == 'e' || compact[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < compact.size() && (compact[j] == '+' || compact[j] == '-')) exponent += compact[j++];
    const std::size_t first = j;
    for (; j < compact.size() && IsDigit(compact[j]); ++j) exponent += compact[j];
    if (j > first) number += exponent;
  }
  errno = 0;
  // Out of range, strtod gives an infinity or (about) zero by the number's value.
  return std::strtod(number.c_str(), nullptr);
}

template <typename Field>
std::optional<Field> ReferenceField(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= static_cast<double>(std::numeric_limits<Field>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<Field>::max()))) {
    return std::nullopt;
  }
  return static_cast<Field>(rounded);
}

template <typename Field, typename Convert>
void CheckField(std::string_view text, double value, Convert convert, const char* name) {
  const std::optional<Field> expected = ReferenceField<Field>(value);
  std::optional<Field> actual;
  try {
    actual = convert(value, "fuzzed");
  } catch (const ConversionFailure&) {
  }
  if (actual != expected) {
    Broken(std::string(name) + " of " + Printable(text.substr(0, 80)) + ": " +
           (actual ? std::to_string(*actual) : "conversion failure") + ", expected " +
           (expected ? std::to_string(*expected) : "conversion failure"));
  }
}

}  // namespace
}  // namespace ventiq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ventiq;
  std::fesetround(FE_TONEAREST);
  const std::string_view text(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);

  const double value = LeadingNumber(text);
  const double expected = ReferenceNumber(text);
  if (std::isnan(value) || value != expected) {
    fuzzing::Broken("LeadingNumber of " + fuzzing::Printable(text.substr(0, 80)) + " is " + std::to_string(value) +
                    ", expected " + std::to_string(expected));
  }
  const double rounded = RoundHalfEven(value);
  if (rounded != std::nearbyint(value)) {
    fuzzing::Broken("RoundHalfEven(" + std::to_string(value) + ") is " + std::to_string(rounded));
  }
  CheckField<std::int16_t>(text, value, &ToInteger16, "ToInteger16");
  CheckField<std::uint8_t>(text, value, &ToByte, "ToByte");
  CheckField<std::int32_t>(text, value, &ToInteger32, "ToInteger32");
  return 0;
}
