#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ventiq {

// The private-profile (INI) functions that the settings file rests on. On Windows
// these are the platform's own; elsewhere the project's PortableProfile, which
// behaves the same where the settings file can tell.
class PrivateProfile {
 public:
  virtual ~PrivateProfile() = default;

  // Copies the value of `key` in `section`, or `defaultValue` when the file, the
  // section or the key is missing, into `buffer` with a terminating zero; names
  // compare without regard to case, blanks around the value and one pair of
  // enclosing quotation marks are dropped, and a longer value is cut to
  // buffer.size() - 1 characters. Returns the number of characters copied,
  // without the terminator.
  virtual std::uint32_t GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                  std::span<char> buffer, std::string_view fileName) const = 0;

  // Replaces the value of an existing key, otherwise adds the key at the end of
  // its section, otherwise adds the section at the end of the file; creates the
  // file when it is missing. False when the file cannot be written.
  virtual bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                           std::string_view fileName) const = 0;
};

// The platform's implementation where there is one, else PortableProfile.
const PrivateProfile& SystemProfile();

}  // namespace ventiq
