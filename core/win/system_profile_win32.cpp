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
  std::uint32_t GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          std::span<char> buffer, std::string_view fileName) const override {
    if (buffer.empty()) return 0;
    std::vector<char> ansi(buffer.size(), '\0');
    const DWORD count = GetPrivateProfileStringA(win::ToAnsi(section).c_str(), win::ToAnsi(key).c_str(),
                                                 win::ToAnsi(defaultValue).c_str(), ansi.data(),
                                                 static_cast<DWORD>(ansi.size()), win::ToAnsi(fileName).c_str());
    std::string value = win::FromAnsi(std::string_view(ansi.data(), count));
    if (value.size() >= buffer.size()) {
      // A non-ASCII character takes more room in UTF-8: cut at a character's start.
      std::size_t cut = buffer.size() - 1;
      while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
      value.resize(cut);
    }
    std::copy(value.begin(), value.end(), buffer.begin());
    buffer[value.size()] = '\0';
    return static_cast<std::uint32_t>(value.size());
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
