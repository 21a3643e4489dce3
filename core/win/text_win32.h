#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ventiq::win {

// The logic keeps texts in UTF-8; the platform speaks UTF-16 and the ANSI code page.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
std::string ToAnsi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);

}  // namespace ventiq::win
