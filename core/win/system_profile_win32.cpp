#include <windows.h>

#include <string>
#include <vector>

#include "core/private_profile.h"
#include "core/win/text_win32.h"

namespace ventiq {
namespace {

// The platform's profile functions, ANSI variants; the logic's UTF-8 texts are
// converted to the ANSI code page on the way in and back on the way out.
class Win32Profile final : public PrivateProfile {
 public:
  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::uint32_t bufferSize, std::string_view fileName) const override {
    if (bufferSize == 0) return {};
    std::vector<char> ansi(bufferSize, '\0');
    const DWORD count = GetPrivateProfileStringA(win::ToAnsi(section).c_str(), win::ToAnsi(key).c_str(),
                                                 win::ToAnsi(defaultValue).c_str(), ansi.data(),
                                                 static_cast<DWORD>(ansi.size()), win::ToAnsi(fileName).c_str());
    // The platform has cut the value to its buffer; in UTF-8 it may take more bytes.
    return win::FromAnsi(std::string_view(ansi.data(), count));
  }

  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName) const override {
    return WritePrivateProfileStringA(win::ToAnsi(section).c_str(), win::ToAnsi(key).c_str(),
                                      win::ToAnsi(value).c_str(), win::ToAnsi(fileName).c_str()) != 0;
  }
};

}  // namespace

const PrivateProfile& SystemProfile() {
  static const Win32Profile profile;
  return profile;
}

}  // namespace ventiq
