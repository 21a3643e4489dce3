/*
 * Tests ClsIniFile, which keeps a file name and a section name with their surrounding spaces
 * trimmed and reads values through a PrivateProfile layer, cleaning what comes back. A scripted
 * profile records the arguments of each read and returns a fixed text cut to the buffer size less
 * one, so the cleaning and the passed arguments can be checked without a file. The last test uses
 * a default-constructed ClsIniFile that writes and then reads a real file in a temporary folder.
 */
#include "core/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

// Answers every read with one scripted value, as the platform would copy it.
class ScriptedProfile final : public PrivateProfile {
 public:
  std::string value;
  // Mutable because the override is const; each call overwrites them, so they hold only the most
  // recent read's arguments.
  mutable std::string askedSection, askedKey, askedDefault, askedFile;
  mutable std::size_t bufferSize = 0;

  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::uint32_t size, std::string_view fileName) const override {
    askedSection = section;
    askedKey = key;
    askedDefault = defaultValue;
    askedFile = fileName;
    bufferSize = size;
    // Keeps at most size - 1 characters, leaving room for a terminator: with the 1000 that
    // GetValue passes, a 1200-character value comes back as 999.
    return value.substr(0, size - 1);
  }
  // Writes are accepted and dropped; only the read path is scripted here.
  bool WriteString(std::string_view, std::string_view, std::string_view, std::string_view) const override {
    return true;
  }
};

TEST(ClsIniFile, starts_empty_and_trims_the_spaces_of_both_setters) {
  ClsIniFile file;
  EXPECT_EQ(file.FileName(), "");
  EXPECT_EQ(file.ApplicationKey(), "");
  file.FileName("  C:/Program Files/Ventiq/Ventiq.ini  ");
  file.ApplicationKey("  SENSORS LOCATION ");
  EXPECT_EQ(file.FileName(), "C:/Program Files/Ventiq/Ventiq.ini");
  EXPECT_EQ(file.ApplicationKey(), "SENSORS LOCATION");
  file.ApplicationKey("\tTAB\t");  // only spaces are trimmed
  EXPECT_EQ(file.ApplicationKey(), "\tTAB\t");
}

TEST(ClsIniFile, get_value_cleans_what_the_platform_copied) {
  const struct {
    std::string copied;
    const char* expected;
  } rows[] = {
      {"word", "word"},
      {"   leading", "leading"},
      {"trailing   ", "trailing   "},               // the terminator shields them
      {"two\twords", "twowords"},                     // control characters go
      {"\t word", " word"},                           // a tab shields the spaces behind it
      {" \t word", " word"},
      {"bell\x07 and\x1f unit", "bell and unit"},
      {"caf\xC3\xA9 \xC2\xB0" "C", "caf\xC3\xA9 \xC2\xB0" "C"},  // non-ASCII text passes
      {"", ""},
  };
  // The rows fit leading spaces being trimmed before control characters are removed: " \t word"
  // loses its space, then its tab, leaving " word", while trailing spaces always stay.
  for (const auto& row : rows) {
    // A fresh profile and file for each row, so no scripted value carries over.
    ScriptedProfile profile;
    profile.value = row.copied;
    ClsIniFile file(profile);
    EXPECT_EQ(file.GetValue("k", "default"), row.expected) << '"' << row.copied << '"';
  }
}

TEST(ClsIniFile, get_value_passes_its_arguments_on_untrimmed_with_a_buffer_of_1000) {
  ScriptedProfile profile;
  profile.value = "x";
  ClsIniFile file(profile);
  file.FileName("/data/Ventiq.ini");
  file.ApplicationKey("MIN PRESSURE ALERT");
  // Only the setters trim: the key and default reach the profile with their spaces, and the
  // section comes from ApplicationKey.
  file.GetValue(" Tire1 ", " 108 ");
  EXPECT_EQ(profile.askedSection, "MIN PRESSURE ALERT");
  EXPECT_EQ(profile.askedKey, " Tire1 ");
  EXPECT_EQ(profile.askedDefault, " 108 ");
  EXPECT_EQ(profile.askedFile, "/data/Ventiq.ini");
  EXPECT_EQ(profile.bufferSize, 1000u);
}

TEST(ClsIniFile, reads_and_writes_the_file_through_the_platform) {
  testing::TempFolder folder;
  ClsIniFile file;
  file.FileName(folder.File("Ventiq.ini"));
  file.ApplicationKey("MIN PRESSURE MESSAGE");
  // The file does not exist before the first write, so the default comes back.
  EXPECT_EQ(file.GetValue("Tire1", "108"), "108");  // missing file: the default
  EXPECT_TRUE(file.SetValue("Tire1", "Front left\ttire low"));
  EXPECT_TRUE(file.SetValue("Tire2", ""));
  EXPECT_TRUE(file.SetValue("Tire3", std::string(1200, 'm')));

  ClsIniFile reader;
  reader.FileName(folder.File("Ventiq.ini"));
  // The section and, below, the keys are asked in other letter case and still match the written
  // ones.
  reader.ApplicationKey("min pressure message");
  EXPECT_EQ(reader.GetValue("TIRE1", ""), "Front lefttire low");
  EXPECT_EQ(reader.GetValue("Tire2", "not this"), "");  // present and empty
  // 1200 characters written, 999 read back: the buffer of 1000 less its terminator.
  EXPECT_EQ(reader.GetValue("Tire3", ""), std::string(999, 'm'));
  // A key never written, asked with an empty default, reads as empty.
  EXPECT_EQ(reader.GetValue("Tire4", ""), "");
}

}  // namespace
}  // namespace ventiq
