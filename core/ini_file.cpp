#include "core/ini_file.h"

#include <algorithm>

#include "core/text.h"

namespace ventiq {

void ClsIniFile::FileName(std::string_view strFile) { fileName_ = TrimSpaces(strFile); }

void ClsIniFile::ApplicationKey(std::string_view strAppKey) { applicationKey_ = TrimSpaces(strAppKey); }

std::string ClsIniFile::GetValue(std::string_view keyName, std::string_view strDefault) const {
  const std::string copied = profile_->GetString(applicationKey_, keyName, strDefault, kBufferSize, fileName_);
  if (copied.empty()) return {};

  // Leading spaces go before control characters do, so a tab in front of spaces
  // shields them; spaces that end the value stay.
  std::string value(TrimLeadingSpaces(copied));
  std::erase_if(value, [](char c) { return static_cast<unsigned char>(c) < 32; });
  return value;
}

bool ClsIniFile::SetValue(std::string_view keyName, std::string_view strValue) const {
  return profile_->WriteString(applicationKey_, keyName, strValue, fileName_);
}

}  // namespace ventiq
