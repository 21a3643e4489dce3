// One contract for the private-profile layer, run against every implementation
// the platform has: natively the project's own, under Wine also the platform's.
// Where they differ, the platform is right.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/portable_profile.h"
#include "core/private_profile.h"
#include "core/tests/read_only_folder.h"
#include "tests/support/temp_folder.h"
#if defined(_WIN32)
#include "core/win/text_win32.h"
#endif

namespace ventiq {
namespace {

using testing::NonBlankLines;
using testing::ReadBytes;
using testing::WriteBytes;

// Each parameter pairs a way to reach a profile implementation with the way that implementation
// stores UTF-8 text in its file, so tests can write files byte for byte in its encoding.
struct Implementation {
  const char* name;
  const PrivateProfile& (*get)();
  // A UTF-8 text as the implementation stores it in its file.
  std::string (*stored)(std::string_view utf8);
};

// The portable profile stores UTF-8 unchanged.
std::string AsUtf8(std::string_view utf8) { return std::string(utf8); }

// gtest calls this to name the parameter in failure output.
void PrintTo(const Implementation& implementation, std::ostream* out) { *out << implementation.name; }

const PrivateProfile& Portable() {
  // A function-local static, built on first use and shared by every test of the portable suite.
  static const PortableProfile profile;
  return profile;
}

class ProfileContract : public ::testing::TestWithParam<Implementation> {
 protected:
  const PrivateProfile& profile() const { return GetParam().get(); }

  struct Read {
    std::uint32_t count;
    std::string text;
  };
  // count is the returned text's size in bytes; size defaults to 1000 and fileName to the
  // fixture's file.
  Read Get(std::string_view section, std::string_view key, std::string_view defaultValue, std::size_t size = 1000,
           const std::string* fileName = nullptr) const {
    std::string text =
        profile().GetString(section, key, defaultValue, static_cast<std::uint32_t>(size), fileName ? *fileName : file);
    const auto count = static_cast<std::uint32_t>(text.size());
    return {count, std::move(text)};
  }
  bool Write(std::string_view section, std::string_view key, std::string_view value) const {
    return profile().WriteString(section, key, value, file);
  }

  // Declared before file, so the folder exists when file's initializer asks it for a path.
  testing::TempFolder folder;
  std::string file = folder.File("Ventiq.ini");
};

TEST_P(ProfileContract, reads_values_as_the_platform_parses_them) {
  // CRLF, LF-only and CR-only line ends are mixed in one file, and its last line has no line end
  // at all.
  WriteBytes(file,
             "top=before any section\r\n"
             "[ SENSORS LOCATION ]\r\n"
             "  Tire1  =  3  \r\n"
             "Tire2=\t4\t\r\n"
             "Quoted=\"  in quotes  \"\r\n"
             "Single='single'\r\n"
             "Half=\"half\r\n"
             "Lone=\"\r\n"
             "Inner=\"a\"b\"\r\n"
             "Empty=\r\n"
             "NoEquals\r\n"
             "Equals=a = b\r\n"
             "Dup=first\r\n"
             "Dup=second\r\n"
             "[sensors location]\r\n"
             "OnlyInSecond=2\r\n"
             "[Trailing]text\r\n"
             "k=trailing\r\n"
             "[Brackets]]\r\n"
             "k=brackets\r\n"
             "[LF]\nk=lf\n"
             "[CR]\rk=cr\r"
             "[Last]\r\nk=no line end");

  // Quotes go only when a value starts and ends with the same kind, so a lone or unmatched quote
  // stays; duplicate keys give the first, a later section of the same name is ignored, and a key
  // before any header is found with an empty section name.
  const struct {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
  } rows[] = {
      {"SENSORS LOCATION", "Tire1", "d", "3"},          // blanks around names and values
      {"sensors location", "TIRE1", "d", "3"},          // letter case
      {" sensors location ", " tire1 ", "d", "3"},      // blanks around the asked names
      {"SENSORS LOCATION", "Tire2", "d", "4"},          // tabs are blanks
      {"SENSORS LOCATION", "Quoted", "d", "  in quotes  "},
      {"SENSORS LOCATION", "Single", "d", "single"},
      {"SENSORS LOCATION", "Half", "d", "\"half"},
      {"SENSORS LOCATION", "Lone", "d", "\""},
      {"SENSORS LOCATION", "Inner", "d", "a\"b"},
      {"SENSORS LOCATION", "Empty", "d", ""},          // present and empty: no default
      {"SENSORS LOCATION", "NoEquals", "d", "d"},
      {"SENSORS LOCATION", "Equals", "d", "a = b"},
      {"SENSORS LOCATION", "Dup", "d", "first"},
      {"SENSORS LOCATION", "OnlyInSecond", "d", "d"},  // only the first of two same-named sections counts
      {"", "top", "d", "before any section"},
      {"Trailing", "k", "d", "trailing"},
      {"Brackets]", "k", "d", "brackets"},
      {"LF", "k", "d", "lf"},
      {"CR", "k", "d", "cr"},
      {"Last", "k", "d", "no line end"},
      {"SENSORS LOCATION", "Missing", "default", "default"},
      {"No Such Section", "Tire1", "default", "default"},
      {"SENSORS LOCATION", "Missing", "  spaces around  ", "  spaces around"},  // trailing spaces of a default go
      {"SENSORS LOCATION", "Missing", "\"quoted default\"", "quoted default"},
      {"SENSORS LOCATION", "Missing", "", ""},
  };
  for (const auto& row : rows) {
    const Read read = Get(row.section, row.key, row.defaultValue);
    EXPECT_EQ(read.text, row.expected) << "[" << row.section << "] " << row.key;
    EXPECT_EQ(read.count, std::string(row.expected).size()) << "[" << row.section << "] " << row.key;
  }
}

TEST_P(ProfileContract, a_zero_character_ends_a_value) {
  // The explicit length of 19 keeps the zero byte inside the string, where a plain literal would
  // end.
  WriteBytes(file, std::string("[S]\r\nk=a\0b\r\nk2=c\r\n", 19));
  EXPECT_EQ(Get("S", "k", "d").text, "a");
  EXPECT_EQ(Get("S", "k2", "d").text, "c");
}

TEST_P(ProfileContract, a_utf8_byte_order_mark_is_not_part_of_the_first_section) {
  // The three-byte mark before the first header is skipped, so the header still reads as [S].
  WriteBytes(file, "\xEF\xBB\xBF[S]\r\nk=v\r\n");
  EXPECT_EQ(Get("S", "k", "d").text, "v");
}

TEST_P(ProfileContract, a_missing_file_gives_the_default) {
  const std::string missing = folder.File("missing.ini");
  EXPECT_EQ(Get("S", "k", "fallback", 1000, &missing).text, "fallback");
  // Reading must not create the file.
  EXPECT_FALSE(testing::Exists(missing));
}

TEST_P(ProfileContract, long_values_are_cut_to_the_buffer) {
  WriteBytes(file, "[S]\r\nk=" + std::string(1200, 'a') + "\r\n");
  const Read read = Get("S", "k", "", 1000);
  // 1200 characters are cut to 999, the buffer less one for the terminator.
  EXPECT_EQ(read.count, 999u);
  EXPECT_EQ(read.text, std::string(999, 'a'));
  EXPECT_EQ(Get("S", "k", "", 4).text, "aaa");
  // The default is cut the same way: a buffer of 4 keeps "abc".
  EXPECT_EQ(Get("S", "missing", "abcdef", 4).text, "abc");
  // A buffer of 1 holds only the terminator, so nothing comes back.
  EXPECT_EQ(Get("S", "k", "", 1).count, 0u);
}

// The cut counts the platform's characters, not the bytes that UTF-8 needs for them.
TEST_P(ProfileContract, long_values_beyond_ascii_are_cut_to_the_same_number_of_characters) {
  const auto repeat = [](std::string_view text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
  };
  const std::string e = "\u00E9";      // two bytes in UTF-8
  const std::string euro = "\u20AC";   // three
  const std::string sample = e + euro + "\u00B0";
  // stored gives an empty text when the implementation's file cannot hold the sample, and the test
  // is then skipped rather than failed.
  if (GetParam().stored(sample).empty()) GTEST_SKIP() << "the platform's code page cannot store " << sample;
  // The ASCII-then-e-acute row shows that characters are counted: 990 letters leave room for 9
  // e-acute within 999 characters, though those take 18 bytes.
  const struct {
    const char* name;
    std::string value;
    std::size_t size;
    std::string expected;
  } rows[] = {
      {"600 e-acute", repeat(e, 600), 1000, repeat(e, 600)},
      {"1200 e-acute", repeat(e, 1200), 1000, repeat(e, 999)},
      {"1200 euro signs", repeat(euro, 1200), 1000, repeat(euro, 999)},
      {"ASCII then e-acute", std::string(990, 'a') + repeat(e, 20), 1000, std::string(990, 'a') + repeat(e, 9)},
      {"a buffer of 4", repeat(sample, 3), 4, sample},
  };
  for (const auto& row : rows) {
    // The value is written in the implementation's own encoding, so each cut is compared in
    // characters of that encoding.
    WriteBytes(file, "[S]\r\nk=" + GetParam().stored(row.value) + "\r\n");
    const Read read = Get("S", "k", "", row.size);
    EXPECT_EQ(read.text, row.expected) << row.name;
    EXPECT_EQ(read.text.size(), row.expected.size()) << row.name;
  }
  // A default is cut in the same way.
  EXPECT_EQ(Get("S", "missing", repeat(e, 1200), 1000).text, repeat(e, 999));
}

TEST_P(ProfileContract, writing_into_a_missing_file_creates_it) {
  ASSERT_TRUE(Write("SENSORS LOCATION", "Tire1", "3"));
  EXPECT_EQ(NonBlankLines(ReadBytes(file)), (std::vector<std::string>{"[SENSORS LOCATION]", "Tire1=3"}));
  // Section and key are matched regardless of letter case.
  EXPECT_EQ(Get("sensors location", "tire1", "d").text, "3");
}

TEST_P(ProfileContract, a_write_replaces_in_place_or_appends_to_its_section_or_adds_a_section) {
  WriteBytes(file,
             "; written by hand\r\n"
             "[S1]\r\n"
             "TIRE1=1\r\n"
             "\r\n"
             "; note\r\n"
             "[S2]\r\n"
             "k=2\r\n");
  ASSERT_TRUE(Write("s1", "Tire1", "7"));     // existing key: the stored spelling stays
  ASSERT_TRUE(Write("S1", "Tire2", "8"));     // new key: after the section's last line
  ASSERT_TRUE(Write("S3", "Pressure", "1"));  // new section: at the end
  ASSERT_TRUE(Write("S2", "k", "22"));
  // Tire2 lands after "; note" because that comment line belongs to S1 until the next header,
  // while the first comment stays above [S1].
  EXPECT_EQ(NonBlankLines(ReadBytes(file)),
            (std::vector<std::string>{"; written by hand", "[S1]", "TIRE1=7", "; note", "Tire2=8", "[S2]", "k=22",
                                      "[S3]", "Pressure=1"}));
}

TEST_P(ProfileContract, written_values_lose_their_surrounding_blanks_but_keep_quotes) {
  // Blanks around both the key and the value are dropped on write.
  ASSERT_TRUE(Write("S", " k1 ", "  spaced  "));
  ASSERT_TRUE(Write("S", "k2", "\tt\t"));
  ASSERT_TRUE(Write("S", "k3", "\"q\""));
  ASSERT_TRUE(Write("S", "k4", ""));
  EXPECT_EQ(NonBlankLines(ReadBytes(file)), (std::vector<std::string>{"[S]", "k1=spaced", "k2=t", "k3=\"q\"", "k4="}));
  // The quotes are kept in the file, but a read strips them.
  EXPECT_EQ(Get("S", "k3", "d").text, "q");
  // An empty value is present, so it reads as no characters rather than the default.
  EXPECT_EQ(Get("S", "k4", "d").count, 0u);
}

TEST_P(ProfileContract, an_unwritable_folder_gives_false_and_leaves_no_file) {
  // ReadOnlyFolder is a read-only mount or /proc, where no file can be created.
  const std::string inReadOnly = testing::ReadOnlyFolder() + "/Ventiq-new.ini";
  EXPECT_FALSE(profile().WriteString("S", "k", "v", inReadOnly));
  EXPECT_FALSE(testing::Exists(inReadOnly));

  // A failed write to an existing read-only file must leave its bytes as they were.
  const std::string existing = testing::ExistingReadOnlyFile();
  const std::string before = ReadBytes(existing);
  EXPECT_FALSE(profile().WriteString("S", "k", "v", existing));
  EXPECT_EQ(ReadBytes(existing), before);
}

TEST_P(ProfileContract, a_missing_folder_gives_false) {
  // A write does not create missing folders.
  EXPECT_FALSE(profile().WriteString("S", "k", "v", folder.File("no such folder/Ventiq.ini")));
}

const Implementation kPortable{"Portable", &Portable, &AsUtf8};
// The name function makes each test name end in the parameter's name.
INSTANTIATE_TEST_SUITE_P(Portable, ProfileContract, ::testing::Values(kPortable),
                         [](const auto& instance) { return std::string(instance.param.name); });
#if defined(_WIN32)
// The platform's file is in the ANSI code page; empty for a text that it cannot hold.
std::string AsAnsi(std::string_view utf8) {
  // A round trip that does not give back the same UTF-8 means the code page lost characters; the
  // empty result makes the test skip.
  const std::string ansi = win::ToAnsi(utf8);
  return win::FromAnsi(ansi) == utf8 ? ansi : std::string();
}
const Implementation kPlatform{"Platform", &SystemProfile, &AsAnsi};
INSTANTIATE_TEST_SUITE_P(Platform, ProfileContract, ::testing::Values(kPlatform),
                         [](const auto& instance) { return std::string(instance.param.name); });
#endif

// Only the project's own implementation promises this: the platform's writes in place.
TEST(PortableProfile, a_write_leaves_no_temporary_file_behind) {
  testing::TempFolder folder;
  const PortableProfile profile;
  const std::string file = folder.File("Ventiq.ini");
  // Two writes, the second a rewrite of an existing key, before the folder is listed.
  ASSERT_TRUE(profile.WriteString("S", "k", "v", file));
  ASSERT_TRUE(profile.WriteString("S", "k", "w", file));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(testing::Utf8(entry.path().filename()));
  }
  // Only the settings file may remain in the folder.
  EXPECT_EQ(names, std::vector<std::string>{"Ventiq.ini"});
}

// A byte order mark counts only at the very start of the file; anywhere else it
// is text, which a rewrite must not move to the start. (The platform's own
// profile functions under Wine do move it there.)
TEST(PortableProfile, a_write_never_changes_what_another_key_reads) {
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string content;
  } files[] = {
      {"a mark after a blank line", "\r\n" + mark + "[MIN PRESSURE ALERT]\r\nTire1=100\r\n"},
      {"a mark after blanks", "  \r\n" + mark + "[A]\r\nk=1\r\n[MIN PRESSURE ALERT]\r\nTire1=100\r\n"},
      {"two marks at the start", mark + mark + "[MIN PRESSURE ALERT]\r\nTire1=100\r\n"},
      {"a mark at the start", mark + "[MIN PRESSURE ALERT]\r\nTire1=100\r\n"},
  };
  const struct {
    const char* section;
    std::string key;
  } keys[] = {{"MIN PRESSURE ALERT", "Tire1"}, {"A", "k"}, {"", mark + "[MIN PRESSURE ALERT]"}};
  const PortableProfile profile;
  for (const auto& row : files) {
    // A fresh folder for each file, so no case sees another's file.
    testing::TempFolder folder;
    const std::string file = folder.File("Ventiq.ini");
    WriteBytes(file, row.content);
    std::vector<std::string> before;
    for (const auto& key : keys) before.push_back(profile.GetString(key.section, key.key, "default", 1000, file));
    // The write goes to a section none of the files holds, so it adds one at the end.
    ASSERT_TRUE(profile.WriteString("UNITS OF MEASUREMENT", "Pressure", "1", file)) << row.name;
    std::vector<std::string> after;
    for (const auto& key : keys) after.push_back(profile.GetString(key.section, key.key, "default", 1000, file));
    EXPECT_EQ(after, before) << row.name;
    // The new value must read back as well.
    EXPECT_EQ(profile.GetString("UNITS OF MEASUREMENT", "Pressure", "", 1000, file), "1") << row.name;
  }
}

}  // namespace
}  // namespace ventiq
