#include "core/settings_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/leading_number.h"
#include "core/module_path.h"
#include "core/tests/read_only_folder.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::NonBlankLines;
using testing::ReadBytes;
using testing::WriteBytes;

const std::vector<std::string> kSections = {
    "SENSORS LOCATION",     "MIN PRESSURE ALERT",   "MAX PRESSURE ALERT",      "MAX TEMPERATURE ALERT",
    "MIN PRESSURE MESSAGE", "MAX PRESSURE MESSAGE", "MAX TEMPERATURE MESSAGE", "UNITS OF MEASUREMENT"};

class Settings : public ::testing::Test {
 protected:
  StoredSettings Read(SettingsReader reader) const {
    StoredSettings settings;
    ReadSettings(file, reader, settings);
    return settings;
  }

  testing::TempFolder folder;
  std::string file = folder.File("Ventiq.ini");
};

TEST_F(Settings, layout_has_eight_sections_of_tire_keys_then_the_units) {
  std::vector<std::string> sections;
  for (const SettingsKey& key : kSettingsLayout) {
    if (sections.empty() || sections.back() != key.section) sections.emplace_back(key.section);
  }
  EXPECT_EQ(sections, kSections);
  for (std::size_t i = 0; i < 35; ++i) {
    EXPECT_EQ(kSettingsLayout[i].key, "Tire" + std::to_string(i % 5 + 1));
    EXPECT_EQ(kSettingsLayout[i].position, static_cast<int>(i % 5 + 1));
  }
  EXPECT_EQ(kSettingsLayout[35].key, "Pressure");
  EXPECT_EQ(kSettingsLayout[36].key, "Temperature");
}

TEST_F(Settings, without_a_file_each_reader_takes_its_own_defaults) {
  const StoredSettings config = Read(SettingsReader::Config);
  const StoredSettings plugin = Read(SettingsReader::Plugin);
  const int configSensors[] = {1, 2, 3, 4, 0};
  for (int position = 1; position <= 5; ++position) {
    const StoredTire& c = config.Tire(position);
    const StoredTire& p = plugin.Tire(position);
    EXPECT_EQ(c.SensorNumber, configSensors[position - 1]);
    EXPECT_EQ(p.SensorNumber, position);
    EXPECT_EQ(c.MinPressure, 88);  // 120 kPa
    EXPECT_EQ(p.MinPressure, 108);  // 170 kPa
    for (const StoredTire* tire : {&c, &p}) {
      EXPECT_EQ(tire->MaxPressure, 160);  // 300 kPa
      EXPECT_EQ(tire->MaxTemperature, 120);  // 80 degrees Celsius
      EXPECT_EQ(tire->MinPressureMessage, "");
      EXPECT_EQ(tire->MaxPressureMessage, "");
      EXPECT_EQ(tire->MaxTemperatureMessage, "");
    }
  }
  EXPECT_EQ(config.PressureUnit, 0);
  EXPECT_EQ(config.TemperatureUnit, 0);
  EXPECT_EQ(plugin.PressureUnit, 0);
  EXPECT_EQ(plugin.TemperatureUnit, 0);
  EXPECT_FALSE(testing::Exists(file));  // reading creates nothing
}

TEST_F(Settings, an_empty_value_reads_as_zero_not_as_the_default) {
  WriteBytes(file, "[SENSORS LOCATION]\r\nTire2=\r\n[MIN PRESSURE ALERT]\r\nTire1=\r\n[UNITS OF MEASUREMENT]\r\nPressure=\r\n");
  for (const SettingsReader reader : {SettingsReader::Config, SettingsReader::Plugin}) {
    const StoredSettings settings = Read(reader);
    EXPECT_EQ(settings.Tire(2).SensorNumber, 0);
    EXPECT_EQ(settings.Tire(1).MinPressure, 0);
    EXPECT_EQ(settings.PressureUnit, 0);
  }
}

TEST_F(Settings, stored_limits_are_leading_numbers_rounded_halves_to_even) {
  const struct {
    const char* stored;
    int code;
  } rows[] = {{"2.5", 2}, {"3.5", 4}, {"7abc", 7}, {"12abc", 12}, {"abc", 0}, {"255", 255}, {" 1 2 0 ", 120}};
  for (const auto& row : rows) {
    WriteBytes(file, std::string("[MIN PRESSURE ALERT]\r\nTire3=") + row.stored + "\r\n");
    EXPECT_EQ(Read(SettingsReader::Plugin).Tire(3).MinPressure, row.code) << row.stored;
  }
}

TEST_F(Settings, a_number_that_does_not_fit_stops_the_reader_at_its_key) {
  const struct {
    const char* section;
    const char* key;
    std::string stored;
  } rows[] = {
      {"MIN PRESSURE ALERT", "Tire3", "256"},
      {"MIN PRESSURE ALERT", "Tire3", "-1"},
      {"MAX TEMPERATURE ALERT", "Tire1", "255.5"},
      {"SENSORS LOCATION", "Tire4", "40000"},
      {"UNITS OF MEASUREMENT", "Pressure", "3e9"},
      {"MAX PRESSURE ALERT", "Tire2", "1e999"},
      {"MAX PRESSURE ALERT", "Tire2", "1" + std::string(309, '0') + "e-0"},  // 1e309
  };
  for (const auto& row : rows) {
    // A first and a last key around the failing one, each in its own section.
    std::map<std::string, std::string> sections = {{"SENSORS LOCATION", "Tire1=4\r\n"},
                                                   {"UNITS OF MEASUREMENT", "Temperature=1\r\n"}};
    sections[row.section] += std::string(row.key) + "=" + row.stored + "\r\n";
    std::string content;
    for (const auto& [section, lines] : sections) content += "[" + section + "]\r\n" + lines;
    WriteBytes(file, content);

    StoredSettings settings;
    EXPECT_THROW(ReadSettings(file, SettingsReader::Config, settings), ConversionFailure) << row.stored;
    EXPECT_EQ(settings.Tire(1).SensorNumber, 4) << row.stored;  // read before the failure
    EXPECT_EQ(settings.TemperatureUnit, 0) << row.stored;      // never reached
  }
}

TEST_F(Settings, a_number_too_small_for_a_double_is_stored_as_zero) {
  WriteBytes(file, "[MIN PRESSURE ALERT]\r\nTire1=0." + std::string(323, '0') + "1\r\n");  // about 1e-324
  const StoredSettings settings = Read(SettingsReader::Plugin);
  EXPECT_EQ(settings.Tire(1).MinPressure, 0);
  EXPECT_EQ(settings.Tire(2).MinPressure, 108);
}

TEST_F(Settings, names_in_other_letter_case_are_found_and_messages_lose_control_characters) {
  WriteBytes(file,
             "[sensors location]\r\nTIRE1=5\r\n"
             "[Min Pressure Message]\r\ntire2=Front right\tlow\r\n"
             "[units of measurement]\r\npressure=2\r\nTEMPERATURE=1\r\n");
  const StoredSettings settings = Read(SettingsReader::Plugin);
  EXPECT_EQ(settings.Tire(1).SensorNumber, 5);
  EXPECT_EQ(settings.Tire(2).MinPressureMessage, "Front rightlow");
  EXPECT_EQ(settings.PressureUnit, 2);
  EXPECT_EQ(settings.TemperatureUnit, 1);
}

TEST_F(Settings, writing_into_a_missing_file_lays_out_every_key_in_order) {
  StoredSettings settings;
  for (int position = 1; position <= 5; ++position) {
    StoredTire& tire = settings.Tire(position);
    const std::string number = std::to_string(position);
    tire.SensorNumber = static_cast<std::int16_t>(6 - position);
    tire.MinPressure = static_cast<std::uint8_t>(80 + position);
    tire.MaxPressure = static_cast<std::uint8_t>(200 + position);
    tire.MaxTemperature = static_cast<std::uint8_t>(100 + position);
    tire.MinPressureMessage = "  low " + number + "  ";
    tire.MaxPressureMessage = "high " + number;
    tire.MaxTemperatureMessage = "hot " + number;
  }
  settings.PressureUnit = 2;
  settings.TemperatureUnit = 1;
  ASSERT_TRUE(WriteSettings(file, settings));

  // Messages are stored trimmed.
  EXPECT_EQ(NonBlankLines(ReadBytes(file)),
            (std::vector<std::string>{
                "[SENSORS LOCATION]",        "Tire1=5",      "Tire2=4",      "Tire3=3",      "Tire4=2",
                "Tire5=1",                   "[MIN PRESSURE ALERT]",         "Tire1=81",     "Tire2=82",
                "Tire3=83",                  "Tire4=84",     "Tire5=85",     "[MAX PRESSURE ALERT]",
                "Tire1=201",                 "Tire2=202",    "Tire3=203",    "Tire4=204",    "Tire5=205",
                "[MAX TEMPERATURE ALERT]",   "Tire1=101",    "Tire2=102",    "Tire3=103",    "Tire4=104",
                "Tire5=105",                 "[MIN PRESSURE MESSAGE]",       "Tire1=low 1",  "Tire2=low 2",
                "Tire3=low 3",               "Tire4=low 4",  "Tire5=low 5",  "[MAX PRESSURE MESSAGE]",
                "Tire1=high 1",              "Tire2=high 2", "Tire3=high 3", "Tire4=high 4", "Tire5=high 5",
                "[MAX TEMPERATURE MESSAGE]", "Tire1=hot 1",  "Tire2=hot 2",  "Tire3=hot 3",  "Tire4=hot 4",
                "Tire5=hot 5",               "[UNITS OF MEASUREMENT]",       "Pressure=2",   "Temperature=1",
            }));

  const StoredSettings back = Read(SettingsReader::Config);
  for (int position = 1; position <= 5; ++position) {
    const std::string number = std::to_string(position);
    EXPECT_EQ(back.Tire(position).SensorNumber, 6 - position);
    EXPECT_EQ(back.Tire(position).MinPressure, 80 + position);
    EXPECT_EQ(back.Tire(position).MaxPressure, 200 + position);
    EXPECT_EQ(back.Tire(position).MaxTemperature, 100 + position);
    EXPECT_EQ(back.Tire(position).MinPressureMessage, "low " + number);
    EXPECT_EQ(back.Tire(position).MaxPressureMessage, "high " + number);
    EXPECT_EQ(back.Tire(position).MaxTemperatureMessage, "hot " + number);
  }
  EXPECT_EQ(back.PressureUnit, 2);
  EXPECT_EQ(back.TemperatureUnit, 1);
}

TEST_F(Settings, writing_into_an_unwritable_folder_fails_and_leaves_no_file) {
  const std::string unwritable = testing::ReadOnlyFolder() + "/Ventiq-settings.ini";
  EXPECT_FALSE(WriteSettings(unwritable, StoredSettings{}));
  EXPECT_FALSE(testing::Exists(unwritable));
}

// A hand-edited, damaged or foreign file gives defaults or the conversion
// failure, and nothing else.
TEST_F(Settings, any_file_content_reads_without_crashing) {
  std::mt19937 random(20261212);
  std::vector<std::string> contents = {
      "",
      std::string(1 << 20, 'x'),
      "[SENSORS LOCATION]\r\nTire1=" + std::string(100000, '7') + "\r\n",
      "[MIN PRESSURE MESSAGE]\r\nTire1=" + std::string(100000, 'm') + "\r\n",
      std::string("\xFF\xFE[\0S\0]\0", 8),
      "[[[[\r\n]]]]\r\n====\r\n[SENSORS LOCATION\r\nTire1\r\n",
  };
  for (int i = 0; i < 200; ++i) {
    std::string bytes(random() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    if (i % 2 == 0) bytes = "[" + kSections[static_cast<std::size_t>(i) % 8] + "]\r\nTire1=" + bytes;
    contents.push_back(bytes);
  }
  for (const std::string& content : contents) {
    WriteBytes(file, content);
    for (const SettingsReader reader : {SettingsReader::Config, SettingsReader::Plugin}) {
      StoredSettings settings;
      try {
        ReadSettings(file, reader, settings);
      } catch (const ConversionFailure&) {
        // a value out of range: the reader stops, as its callers expect
      }
    }
  }
  const StoredSettings huge = [&] {
    WriteBytes(file, "[MIN PRESSURE MESSAGE]\r\nTire1=" + std::string(100000, 'm') + "\r\n");
    return Read(SettingsReader::Plugin);
  }();
  EXPECT_EQ(huge.Tire(1).MinPressureMessage, std::string(999, 'm'));
}

TEST_F(Settings, a_file_that_cannot_be_read_gives_the_defaults) {
  std::filesystem::create_directory(std::filesystem::path(std::u8string(file.begin(), file.end())));
  const StoredSettings settings = Read(SettingsReader::Plugin);
  EXPECT_EQ(settings.Tire(5).SensorNumber, 5);
  EXPECT_EQ(settings.Tire(5).MinPressure, 108);
}

TEST(SettingsFile, lies_beside_the_running_module) {
  const std::string path = SettingsFilePath();
  ASSERT_GE(path.size(), kSettingsFileName.size());
  EXPECT_EQ(path.substr(path.size() - kSettingsFileName.size()), "/Ventiq.ini");
  const std::string folder = OwnModuleFolder();
  EXPECT_EQ(path, folder + "/Ventiq.ini");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::u8string(folder.begin(), folder.end()))));
  EXPECT_NE(folder.back(), '/');
  EXPECT_NE(folder.back(), '\\');
}

}  // namespace
}  // namespace ventiq
