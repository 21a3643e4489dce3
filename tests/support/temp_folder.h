#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ventiq::testing {

// A fresh folder under the system's temporary folder, removed with its contents
// at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // A file name inside the folder, as the UTF-8 text the logic takes.
  std::string File(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

std::string Utf8(const std::filesystem::path& path);
std::string ReadBytes(const std::string& utf8Path);
void WriteBytes(const std::string& utf8Path, std::string_view bytes);
bool Exists(const std::string& utf8Path);

// The file's non-blank lines, whatever their line ends.
std::vector<std::string> NonBlankLines(std::string_view content);

}  // namespace ventiq::testing
