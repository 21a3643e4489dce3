#pragma once

#include <cstdint>
#include <string_view>

namespace ventiq {

// The number at the start of a text: spaces are skipped wherever they stand, then
// an optional sign, digits with a period as decimal point and an optional exponent
// are taken up to the first other character. A text that does not begin with a
// number reads as 0. A magnitude beyond double's range reads as an infinity, which
// no field accepts.
double LeadingNumber(std::string_view text);
// Whether the text begins with a number as LeadingNumber reads one: "7abc" and
// " 0" do, "abc" and "" do not.
bool BeginsWithNumber(std::string_view text);

// Rounds to the nearest whole number, halves to the even neighbour.
double RoundHalfEven(double value);

// Rounding into the settings fields; each throws ConversionFailure when the
// rounded value does not fit. `what` names the value in the failure's message.
std::int16_t ToInteger16(double value, std::string_view what = "value");
std::uint8_t ToByte(double value, std::string_view what = "value");
std::int32_t ToInteger32(double value, std::string_view what = "value");

}  // namespace ventiq
