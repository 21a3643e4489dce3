#include "core/portable_profile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "core/text.h"

namespace ventiq {
namespace {

// The file as the platform's profile functions see it: a nameless section for
// whatever stands before the first header, then the sections in file order.
// An entry without an equals sign (a comment, say) keeps its line as its name.
struct Entry {
  std::string name;
  std::optional<std::string> value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

using Profile = std::vector<Section>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A zero character ends a value, as it ends the platform's strings.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

Profile Parse(std::string_view content) {
  if (content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());

  Profile profile(1);
  while (!content.empty()) {
    const auto end = content.find_first_of("\r\n");
    std::string_view line = content.substr(0, end);
    if (end == std::string_view::npos) {
      content = {};
    } else {
      content.remove_prefix(end + (content.substr(end, 2) == "\r\n" ? 2 : 1));
    }

    line = TrimBlanks(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The name runs to the last closing bracket; a header without one is no header.
      const auto close = line.rfind(']');
      if (close == 0 || close == std::string_view::npos) continue;
      profile.push_back({std::string(TrimBlanks(line.substr(1, close - 1))), {}});
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      profile.back().entries.push_back({std::string(line), std::nullopt});
    } else {
      profile.back().entries.push_back({std::string(TrimBlanks(line.substr(0, equals))),
                                        std::string(TrimBlanks(line.substr(equals + 1)))});
    }
  }
  return profile;
}

std::string Serialize(const Profile& profile) {
  std::string content;
  for (std::size_t i = 0; i < profile.size(); ++i) {
    const Section& section = profile[i];
    if (i > 0) content += "[" + section.name + "]\r\n";
    for (const Entry& entry : section.entries) {
      content += entry.name;
      if (entry.value) content += "=" + *entry.value;
      content += "\r\n";
    }
  }
  // A byte order mark that is text of the first line (one that stood after a
  // blank line, or behind another mark) would count as a mark at the start of
  // the file and change how that line reads: a blank line keeps it where it was.
  if (content.starts_with(kUtf8Bom)) content.insert(0, "\r\n");
  return content;
}

std::filesystem::path PathFromUtf8(std::string_view fileName) {
  return std::filesystem::path(std::u8string(fileName.begin(), fileName.end()));
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#if defined(_WIN32)
  return _wfopen(path.c_str(), std::filesystem::path(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// A file that cannot be read (missing, a folder, no access) counts as missing.
std::optional<std::string> ReadFile(std::string_view fileName) {
  std::FILE* file = OpenFile(PathFromUtf8(fileName), "rb");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char chunk[4096];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, count);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return content;
}

// Writes the whole file beside its final place and renames it over the old one,
// so that a power cut or a full disk never leaves a half-written settings file.
bool ReplaceFile(std::string_view fileName, const std::string& content) {
  const std::filesystem::path target = PathFromUtf8(fileName);
  std::filesystem::path temporary = target;
  temporary += ".tmp" + std::to_string(std::random_device{}());

  std::FILE* file = OpenFile(temporary, "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  written = std::fflush(file) == 0 && written;
#if defined(_WIN32)
  written = _commit(_fileno(file)) == 0 && written;
#else
  written = fsync(fileno(file)) == 0 && written;
#endif
  written = std::fclose(file) == 0 && written;

  std::error_code error;
  if (written) std::filesystem::rename(temporary, target, error);
  if (!written || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

template <typename Items>
auto FindByName(Items& items, std::string_view name) {
  return std::find_if(items.begin(), items.end(),
                      [&](const auto& item) { return EqualsIgnoringAsciiCase(item.name, name); });
}

// At most `count` characters of a UTF-8 text, never part of one.
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < text.size(); ++end) {
    const bool continuation = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
    if (!continuation && characters++ == count) break;
  }
  return text.substr(0, end);
}

// One pair of matching quotation marks around a value is dropped.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::string PortableProfile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                       std::uint32_t bufferSize, std::string_view fileName) const {
  if (bufferSize == 0) return {};

  std::optional<std::string_view> found;
  const std::optional<std::string> content = ReadFile(fileName);
  const Profile profile = content ? Parse(*content) : Profile{};
  const auto sectionIt = FindByName(profile, TrimBlanks(section));
  if (sectionIt != profile.end()) {
    const auto entryIt = FindByName(sectionIt->entries, TrimBlanks(key));
    if (entryIt != sectionIt->entries.end() && entryIt->value) found = UpToZero(*entryIt->value);
  }
  if (!found) {
    // The default loses its trailing spaces, as the platform's does.
    std::string_view fallback = UpToZero(defaultValue);
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    found = fallback;
  }

  // The file's characters are UTF-8 here.
  return std::string(FirstCharacters(Unquote(*found), bufferSize - 1));
}

bool PortableProfile::WriteString(std::string_view section, std::string_view key, std::string_view value,
                                  std::string_view fileName) const {
  const std::optional<std::string> content = ReadFile(fileName);
  Profile profile = content ? Parse(*content) : Profile(1);

  const std::string_view sectionName = TrimBlanks(section);
  auto sectionIt = FindByName(profile, sectionName);
  if (sectionIt == profile.end()) {
    profile.push_back({std::string(sectionName), {}});
    sectionIt = std::prev(profile.end());
  }
  const std::string_view keyName = TrimBlanks(key);
  const std::string trimmedValue(TrimBlanks(value));
  auto entryIt = FindByName(sectionIt->entries, keyName);
  if (entryIt != sectionIt->entries.end()) {
    entryIt->value = trimmedValue;
  } else {
    sectionIt->entries.push_back({std::string(keyName), trimmedValue});
  }
  return ReplaceFile(fileName, Serialize(profile));
}

}  // namespace ventiq
