// The owners' text conversions against the platform's own.
#include <gtest/gtest.h>

#include <string>

#include "core/win/owners.h"

namespace ventiq {
namespace {

TEST(Utf8Bstr, holds_the_same_text_as_the_platforms_conversion) {
  const std::string rows[] = {
      "",
      "250KPa",
      "--\xC2\xB0" "C",                       // a degree sign: two bytes
      "\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C",     // Cyrillic
      "12\xE2\x82\xAC",                       // a euro sign: three bytes
      "\xF0\x9F\x9A\x97 car",                 // beyond the basic plane: a surrogate pair
      "a\xC0\xAF" "b",                        // an overlong form, which is no character
      "\xC2",                                 // a lead byte at the end
      std::string(128, 'x'),
      std::string(129, 'y'),
      std::string(60, 'z') + "\xC3\xA9",
  };
  for (const std::string& row : rows) {
    const win::UniqueBstr text = win::Utf8Bstr(row);
    ASSERT_NE(text.Get(), nullptr) << row;
    EXPECT_EQ(std::wstring(win::BstrText(text.Get())), win::Widen(row)) << row;
  }
}

}  // namespace
}  // namespace ventiq
