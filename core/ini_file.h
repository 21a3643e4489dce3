#pragma once

#include <string>
#include <string_view>

#include "core/private_profile.h"

namespace ventiq {

// Access to the settings file: one object holds the file's path and the current
// section, reads a key with a default and writes a key.
class ClsIniFile {
 public:
  explicit ClsIniFile(const PrivateProfile& profile = SystemProfile()) : profile_(&profile) {}

  const std::string& FileName() const { return fileName_; }
  void FileName(std::string_view strFile);
  const std::string& ApplicationKey() const { return applicationKey_; }
  void ApplicationKey(std::string_view strAppKey);

  // The value of `keyName` in the current section, or `strDefault` when there is
  // none; a key present with an empty value reads as "". The value comes back
  // without its leading spaces and without control characters.
  std::string GetValue(std::string_view keyName, std::string_view strDefault) const;
  // True when the platform reports success.
  bool SetValue(std::string_view keyName, std::string_view strValue) const;

  // The platform's buffer, in its characters.
  static constexpr std::uint32_t kBufferSize = 1000;

 private:
  const PrivateProfile* profile_;
  std::string fileName_;
  std::string applicationKey_;
};

}  // namespace ventiq
