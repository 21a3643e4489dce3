#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ventiq {

// The private-profile (INI) functions that the settings file rests on. On Windows
// these are the platform's own; elsewhere the project's PortableProfile, which
// behaves the same where the settings file can tell.
class PrivateProfile {
 public:
  virtual ~PrivateProfile() = default;

  // The value of `key` in `section`, or `defaultValue` when the file, the
  // section or the key is missing. Names compare without regard to case, blanks
  // around the value and one pair of enclosing quotation marks are dropped, and
  // a longer value is cut to what the platform's buffer of `bufferSize`
  // characters holds: bufferSize - 1 of the platform's characters. Texts are
  // UTF-8 on both sides.
  virtual std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                std::uint32_t bufferSize, std::string_view fileName) const = 0;

  // Replaces the value of an existing key, otherwise adds the key at the end of
  // its section, otherwise adds the section at the end of the file; creates the
  // file when it is missing. False when the file cannot be written.
  virtual bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                           std::string_view fileName) const = 0;
};

// The platform's implementation where there is one, else PortableProfile.
const PrivateProfile& SystemProfile();

}  // namespace ventiq
