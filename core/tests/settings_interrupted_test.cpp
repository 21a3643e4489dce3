// The settings writer interrupted after each key: the profile layer stops
// writing (a full disk, a pulled plug) after k of the 37 keys, for every k.
// The file that is left loads in both readers, and every key in it reads as
// it read before or as the whole write makes it read: the first k keys new,
// the others old. Run against every profile implementation the platform has.
// A write that fails leaves the file as it was, so the file left after k keys
// is the one that an uninterrupted pass has made after its k-th write: one
// pass keeps a copy after every write.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/portable_profile.h"
#include "core/private_profile.h"
#include "core/settings_layout.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

// A profile layer whose writes stop after `writes` of them: each later one
// fails and leaves the file as it is. Reads pass through.
class InterruptedProfile final : public PrivateProfile {
 public:
  InterruptedProfile(const PrivateProfile& inner, int writes) : inner_(inner), writesLeft_(writes) {}

  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::uint32_t bufferSize, std::string_view fileName) const override {
    return inner_.GetString(section, key, defaultValue, bufferSize, fileName);
  }
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName) const override {
    if (writesLeft_ == 0) return false;
    --writesLeft_;
    return inner_.WriteString(section, key, value, fileName);
  }

 private:
  const PrivateProfile& inner_;
  mutable int writesLeft_;
};

// A profile layer that keeps a copy of the file after each write, in a file of
// its own, as the writer would have left it had it been interrupted there.
class CopyingProfile final : public PrivateProfile {
 public:
  CopyingProfile(const PrivateProfile& inner, std::function<std::string()> freshFile)
      : inner_(inner), freshFile_(std::move(freshFile)) {}

  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                        std::uint32_t bufferSize, std::string_view fileName) const override {
    return inner_.GetString(section, key, defaultValue, bufferSize, fileName);
  }
  bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view fileName) const override {
    const bool written = inner_.WriteString(section, key, value, fileName);
    const std::string copy = freshFile_();
    testing::WriteBytes(copy, testing::ReadBytes(std::string(fileName)));
    copies.push_back(copy);
    return written;
  }

  mutable std::vector<std::string> copies;

 private:
  const PrivateProfile& inner_;
  std::function<std::string()> freshFile_;
};

struct Implementation {
  const char* name;
  const PrivateProfile& (*get)();
};

void PrintTo(const Implementation& implementation, std::ostream* out) { *out << implementation.name; }

const PrivateProfile& Portable() {
  static const PortableProfile profile;
  return profile;
}

// A key's value as its reader stored it, messages untrimmed.
std::string Stored(const StoredSettings& settings, const SettingsKey& key) {
  const StoredTire& tire = settings.Tires[static_cast<std::size_t>(key.position == 0 ? 0 : key.position - 1)];
  switch (key.field) {
    case SettingsField::MinPressureMessage: return tire.MinPressureMessage;
    case SettingsField::MaxPressureMessage: return tire.MaxPressureMessage;
    case SettingsField::MaxTemperatureMessage: return tire.MaxTemperatureMessage;
    default: return SettingText(settings, key);
  }
}

StoredSettings NewSettings() {
  StoredSettings settings;
  for (int position = 1; position <= 5; ++position) {
    StoredTire& tire = settings.Tire(position);
    const std::string number = std::to_string(position);
    tire.SensorNumber = static_cast<std::int16_t>(6 - position);
    tire.MinPressure = static_cast<std::uint8_t>(90 + position);
    tire.MaxPressure = static_cast<std::uint8_t>(210 + position);
    tire.MaxTemperature = static_cast<std::uint8_t>(130 + position);
    tire.MinPressureMessage = " new low " + number + " ";
    tire.MaxPressureMessage = "new high " + number;
    tire.MaxTemperatureMessage = "new hot " + number;
  }
  settings.PressureUnit = 2;
  settings.TemperatureUnit = 1;
  return settings;
}

std::string PreviousFile() {
  std::string content;
  std::string_view section;
  for (const SettingsKey& key : kSettingsLayout) {
    if (key.section != section) {
      section = key.section;
      content += "[" + std::string(section) + "]\r\n";
    }
    const bool message = key.field == SettingsField::MinPressureMessage ||
                         key.field == SettingsField::MaxPressureMessage ||
                         key.field == SettingsField::MaxTemperatureMessage;
    content += std::string(key.key) + "=" + (message ? "old message" : key.position == 0 ? "1" : "100") + "\r\n";
  }
  return content;
}

const struct {
  const char* name;
  std::string content;  // empty: no file
} kStartingFiles[] = {
    {"no file", ""},
    {"the previous settings", PreviousFile()},
    {"a hand-edited file",
     "; edited by hand\r\n"
     "[sensors location]\r\n"
     "TIRE2 = 4\r\n"
     "tire2=5\r\n"
     "\r\n"
     "[MIN PRESSURE MESSAGE]\r\n"
     "Tire3=\"  quoted  \"\r\n"
     "Tire1=\tfirst\r\n"
     "[UNITS OF MEASUREMENT]\r\n"
     "Temperature=1\r\n"
     "[Other]\r\n"
     "Tire1=7\r\n"},
    // A mark that is text of the first line, not the file's: no rewrite may make it the file's.
    {"a byte order mark behind a blank line", "\r\n\xEF\xBB\xBF[MIN PRESSURE ALERT]\r\nTire1=100\r\n"},
};

class InterruptedWriter : public ::testing::TestWithParam<Implementation> {
 protected:
  const PrivateProfile& profile() const { return GetParam().get(); }

  // Both readers' values of every key; the test fails if a reader cannot load the file.
  std::vector<std::vector<std::string>> Readings(const std::string& file) const {
    std::vector<std::vector<std::string>> readings;
    for (const SettingsReader reader : {SettingsReader::Config, SettingsReader::Plugin}) {
      StoredSettings settings;
      try {
        ReadSettings(file, reader, settings, profile());
      } catch (const ConversionFailure& failure) {
        ADD_FAILURE() << "the file does not load: " << failure.what();
      }
      std::vector<std::string> values;
      for (const SettingsKey& key : kSettingsLayout) values.push_back(Stored(settings, key));
      readings.push_back(values);
    }
    return readings;
  }

  // A file of its own for every write: the platform keeps the files it has read.
  std::string FreshFile(std::string_view start) {
    const std::string file = folder.File("Ventiq-" + std::to_string(++files) + ".ini");
    if (!start.empty()) testing::WriteBytes(file, start);
    return file;
  }

  testing::TempFolder folder;
  int files = 0;
};

TEST_P(InterruptedWriter, leaves_a_file_that_both_readers_load_with_each_key_old_or_new) {
  const StoredSettings updated = NewSettings();
  const int keys = static_cast<int>(kSettingsLayout.size());
  for (const auto& start : kStartingFiles) {
    if (GetParam().get == &SystemProfile && start.content.starts_with("\r\n\xEF\xBB\xBF")) {
      // Wine reads a file that starts with a UTF-8 mark as UTF-8, and its
      // rewrite drops the blank line before such a mark: the text after it
      // turns into a section header. The writer cannot help that.
      continue;
    }
    SCOPED_TRACE(start.name);
    const auto old = Readings(FreshFile(start.content));
    const std::string file = FreshFile(start.content);
    const CopyingProfile copying(profile(), [this] { return FreshFile({}); });
    ASSERT_TRUE(WriteSettings(file, updated, copying));
    ASSERT_EQ(copying.copies.size(), kSettingsLayout.size());
    const auto written = Readings(file);

    for (int writes = 0; writes <= keys; ++writes) {
      const std::string left = writes == 0 ? FreshFile(start.content) : copying.copies[static_cast<std::size_t>(writes - 1)];
      const auto reading = Readings(left);
      for (std::size_t reader = 0; reader < reading.size(); ++reader) {
        for (int i = 0; i < keys; ++i) {
          const auto index = static_cast<std::size_t>(i);
          const std::string& expected = i < writes ? written[reader][index] : old[reader][index];
          EXPECT_EQ(reading[reader][index], expected)
              << "after " << writes << " keys, " << (reader == 0 ? "Ventiq Config" : "Ventiq") << " reads ["
              << kSettingsLayout[index].section << "] " << kSettingsLayout[index].key;
        }
      }
    }

    // The writer itself carries on past a failed write and says that not all went.
    const std::string interrupted = FreshFile(start.content);
    EXPECT_FALSE(WriteSettings(interrupted, updated, InterruptedProfile(profile(), 12)));
    EXPECT_EQ(testing::ReadBytes(interrupted), testing::ReadBytes(copying.copies[11]));
  }
}

INSTANTIATE_TEST_SUITE_P(Portable, InterruptedWriter, ::testing::Values(Implementation{"Portable", &Portable}),
                         [](const auto& instance) { return std::string(instance.param.name); });
#if defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(Platform, InterruptedWriter, ::testing::Values(Implementation{"Platform", &SystemProfile}),
                         [](const auto& instance) { return std::string(instance.param.name); });
#endif

}  // namespace
}  // namespace ventiq
