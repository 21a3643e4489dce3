// The project's own profile implementation under arbitrary file bytes: every
// key of the settings layout read by both readers, then one write of a fuzzed
// key and value, then every key again. The written key reads back as the
// platform gives a written value (blanks around it and one pair of enclosing
// quotation marks dropped, 999 characters at most); every other key reads
// exactly as before the write.
//
// Built for Windows and replayed under Wine, the same steps also run through
// the platform's own profile functions, and every key reads there as it reads
// here. So that the code page cannot matter, the input is made plain ASCII
// first there: each other byte becomes one of the characters that mean
// something in a profile file.
//
// The input: a first line "section<TAB>key<TAB>value" for the write, a single
// digit for the section meaning the layout's section of that place; then the
// file's bytes. Names and values that no single-line edit box or settings key
// could hold (line ends, zero characters, a key that would start a section
// header or contain an equals sign) are made plain first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/ini_file.h"
#include "core/portable_profile.h"
#include "core/settings_layout.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using fuzzing::Broken;
using fuzzing::Printable;

constexpr std::uint32_t kBuffer = ClsIniFile::kBufferSize;
#if defined(_WIN32)
constexpr bool kComparesWithThePlatform = true;
#else
constexpr bool kComparesWithThePlatform = false;
#endif
constexpr std::string_view kDefault = "the default";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string Plain(std::string_view text) {
  std::string plain;
  for (const char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') plain += c;
  }
  return plain;
}

// What the platform gives back for a value written as `value`.
std::string ReadBack(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  // At most kBuffer - 1 characters; a UTF-8 continuation byte belongs to the character before it.
  std::size_t end = 0;
  for (std::size_t characters = 0; end < value.size(); ++end) {
    const bool continuation = (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80;
    if (!continuation && characters++ == kBuffer - 1) break;
  }
  return std::string(value.substr(0, end));
}

struct Write {
  std::string section;
  std::string key;
  std::string value;
};

Write ParseWrite(std::string_view line) {
  const auto first = line.find('\t');
  const std::string_view section = line.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? std::string_view() : line.substr(first + 1);
  const auto second = rest.find('\t');
  const std::string_view key = rest.substr(0, second);
  const std::string_view value = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);

  Write write;
  if (section.size() == 1 && section[0] >= '0' && section[0] <= '7') {
    write.section = kSettingsLayout[static_cast<std::size_t>(section[0] - '0') * 5].section;
  } else {
    write.section = Trim(Plain(section));
  }
  write.key = Trim(Plain(key));
  for (char& c : write.key) {
    if (c == '=') c = '_';
  }
  if (write.key.starts_with('[')) write.key[0] = '_';
  write.value = Plain(value);
  return write;
}

// One key as a reader sees it: the text GetValue returns, then what its field makes of it.
std::string Reading(const ClsIniFile& file, const SettingsKey& key, SettingsReader reader) {
  const std::string text = file.GetValue(key.key, key.Default(reader));
  StoredSettings settings;
  try {
    StoreSetting(settings, key, text);
  } catch (const ConversionFailure&) {
    return text + " -> conversion failure";
  }
  return text + " -> " + SettingText(settings, key);
}

struct Snapshot {
  std::vector<std::string> config;  // Ventiq Config's reading, per layout key
  std::vector<std::string> plugin;  // Ventiq's reading
};

Snapshot Read(const PrivateProfile& profile, const std::string& fileName) {
  Snapshot snapshot;
  ClsIniFile file(profile);
  file.FileName(fileName);
  for (const SettingsKey& key : kSettingsLayout) {
    if (file.ApplicationKey() != key.section) file.ApplicationKey(key.section);
    snapshot.config.push_back(Reading(file, key, SettingsReader::Config));
    snapshot.plugin.push_back(Reading(file, key, SettingsReader::Plugin));
  }
  return snapshot;
}

const testing::TempFolder& Folder() {
  static const testing::TempFolder folder;
  return folder;
}

const std::string& SettingsFile() {
  static const std::string file = Folder().File("Ventiq.ini");
  return file;
}

// Both snapshots, the project's and the platform's, read alike.
void ExpectAlike(const Snapshot& portable, const Snapshot& platform, const char* when) {
  for (std::size_t i = 0; i < kSettingsLayout.size(); ++i) {
    if (portable.config[i] != platform.config[i] || portable.plugin[i] != platform.plugin[i]) {
      Broken(std::string(when) + ", [" + std::string(kSettingsLayout[i].section) + "] " +
             std::string(kSettingsLayout[i].key) + " reads " + Printable(portable.plugin[i]) +
             " here and " + Printable(platform.plugin[i]) + " on the platform");
    }
  }
}

std::string PlainAscii(std::string_view text) {
  static constexpr std::string_view kMeaningful = "[]=\"' \t\r\n;aZ5";
  std::string plain(text);
  for (char& c : plain) {
    const auto byte = static_cast<unsigned char>(c);
    if (!((byte >= 0x20 && byte < 0x7F) || c == '\t' || c == '\r' || c == '\n')) c = kMeaningful[byte % kMeaningful.size()];
  }
  return plain;
}

// A section header with no name ("[]"): the platform's rewrite drops it, and
// the keys under it join the section before. That changes how they read, and
// the project's own implementation does not follow it there.
bool HasNamelessSection(std::string_view content) {
  while (!content.empty()) {
    const auto end = content.find_first_of("\r\n");
    const std::string_view line = Trim(content.substr(0, end));
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    const auto close = line.rfind(']');
    if (line.starts_with('[') && close != std::string_view::npos && Trim(line.substr(1, close - 1)).empty()) {
      return true;
    }
  }
  return false;
}

// The platform's profile functions keep the files they have read: every
// input gets a file name of its own there.
std::string PlatformFile() {
  static int files = 0;
  return Folder().File("Platform-" + std::to_string(++files) + ".ini");
}

}  // namespace
}  // namespace ventiq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ventiq;
  std::string plain;
  if (kComparesWithThePlatform) {
    plain = PlainAscii(std::string_view(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size));
    data = reinterpret_cast<const std::uint8_t*>(plain.data());
  }
  fuzzing::FuzzInput input(data, kComparesWithThePlatform ? plain.size() : size);
  const Write write = ParseWrite(input.Line());
  const std::string_view content = input.Rest();

  const PortableProfile profile;
  const std::string& fileName = SettingsFile();
  testing::WriteBytes(fileName, content);

  const Snapshot before = Read(profile, fileName);
  const bool compared = kComparesWithThePlatform;
  const std::string platformFile = compared ? PlatformFile() : std::string();
  if (compared) {
    testing::WriteBytes(platformFile, content);
    ExpectAlike(before, Read(SystemProfile(), platformFile), "before the write");
  }
  if (write.section.empty() || write.key.empty()) return 0;

  if (!profile.WriteString(write.section, write.key, write.value, fileName)) Broken("the write failed");
  const Snapshot after = Read(profile, fileName);
  if (compared && !HasNamelessSection(content)) {
    if (!SystemProfile().WriteString(write.section, write.key, write.value, platformFile)) {
      Broken("the platform's write failed");
    }
    ExpectAlike(after, Read(SystemProfile(), platformFile), "after the write");
    const std::string back = SystemProfile().GetString(write.section, write.key, kDefault, kBuffer, platformFile);
    if (back != ReadBack(write.value)) {
      Broken("the platform reads " + Printable(back) + " for the written key, not " +
             Printable(ReadBack(write.value)));
    }
  }

  const std::string written = ReadBack(write.value);
  const std::string back = profile.GetString(write.section, write.key, kDefault, kBuffer, fileName);
  if (back != written) {
    Broken("[" + write.section + "] " + write.key + " reads " + Printable(back) + " after writing " +
           Printable(write.value) + ", expected " + Printable(written));
  }
  for (std::size_t i = 0; i < kSettingsLayout.size(); ++i) {
    const SettingsKey& key = kSettingsLayout[i];
    const std::string where = "[" + std::string(key.section) + "] " + std::string(key.key);
    if (SameName(key.section, write.section) && SameName(key.key, write.key)) {
      const std::string read = profile.GetString(key.section, key.key, kDefault, kBuffer, fileName);
      if (read != written) Broken(where + " reads " + Printable(read) + ", not what was written");
      continue;
    }
    if (after.config[i] != before.config[i] || after.plugin[i] != before.plugin[i]) {
      Broken("writing [" + write.section + "] " + write.key + " changed how " + where + " reads: from " +
             Printable(before.plugin[i]) + " to " + Printable(after.plugin[i]) + " (Ventiq), from " +
             Printable(before.config[i]) + " to " + Printable(after.config[i]) + " (Ventiq Config)");
    }
  }
  return 0;
}
