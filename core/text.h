#pragma once

#include <string>
#include <string_view>

namespace ventiq {

// Removes spaces only, as the settings file and the editor do; tabs are not blanks here.
std::string_view TrimSpaces(std::string_view text);
std::string_view TrimLeadingSpaces(std::string_view text);

// ASCII lower-casing: every name this system compares is ASCII, and a non-ASCII
// byte of a UTF-8 text must pass through unchanged.
std::string ToLowerAscii(std::string_view text);
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace ventiq
