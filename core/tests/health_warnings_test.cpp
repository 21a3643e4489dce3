#include "core/health_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/read_only_folder.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::NonBlankLines;
using testing::ReadBytes;
using testing::WriteBytes;

const std::vector<std::string> kLeakDefaults = {
    "Front left tire is losing pressure", "Front right tire is losing pressure", "Rear right tire is losing pressure",
    "Rear left tire is losing pressure", "Spare tire is losing pressure"};
const std::vector<std::string> kBatteryDefaults = {
    "Front left tire sensor battery is low", "Front right tire sensor battery is low",
    "Rear right tire sensor battery is low", "Rear left tire sensor battery is low",
    "Spare tire sensor battery is low"};

class HealthWarningsTest : public ::testing::Test {
 protected:
  HealthWarnings ReadWith(const std::string& keys) {
    WriteBytes(file, "[UNITS OF MEASUREMENT]\r\nPressure=1\r\n[HEALTH WARNINGS]\r\n" + keys);
    return ReadHealthWarnings(file);
  }

  testing::TempFolder folder;
  std::string file = folder.File("Ventiq.ini");
};

TEST_F(HealthWarningsTest, a_file_without_the_section_gives_every_warning_on_with_a_sentence_per_tire) {
  for (const bool fileExists : {false, true}) {
    if (fileExists) WriteBytes(file, "[SENSORS LOCATION]\r\nTire1=1\r\n");
    const HealthWarnings read = ReadHealthWarnings(file);
    EXPECT_TRUE(read.Leak);
    EXPECT_TRUE(read.LowBattery);
    EXPECT_TRUE(read.ReceiverLost);
    for (int position = 1; position <= 5; ++position) {
      EXPECT_EQ(read.LeakMessage(position), kLeakDefaults[static_cast<std::size_t>(position - 1)]);
      EXPECT_EQ(read.LowBatteryMessage(position), kBatteryDefaults[static_cast<std::size_t>(position - 1)]);
    }
    EXPECT_EQ(read.ReceiverLostMessage, "Tire pressure receiver is not answering");
    EXPECT_EQ(read.QuietMinutes, 0);
    EXPECT_EQ(read, DefaultHealthWarnings());
  }
}

TEST_F(HealthWarningsTest, written_values_read_back_and_the_section_holds_every_key_in_order) {
  HealthWarnings written = DefaultHealthWarnings();
  written.Leak = false;
  written.LeakMessage(2) = "  Front right leaks  ";
  written.LowBatteryMessage(5) = "";
  written.ReceiverLost = false;
  written.ReceiverLostMessage = "No receiver";
  written.QuietMinutes = 120;
  WriteBytes(file, "[UNITS OF MEASUREMENT]\r\nPressure=1\r\n");
  ASSERT_TRUE(WriteHealthWarnings(file, written));

  const std::vector<std::string> expected = {
      "[UNITS OF MEASUREMENT]",
      "Pressure=1",
      "[HEALTH WARNINGS]",
      "Leak=0",
      "LeakMessage1=Front left tire is losing pressure",
      "LeakMessage2=Front right leaks",
      "LeakMessage3=Rear right tire is losing pressure",
      "LeakMessage4=Rear left tire is losing pressure",
      "LeakMessage5=Spare tire is losing pressure",
      "LowBattery=-1",
      "LowBatteryMessage1=Front left tire sensor battery is low",
      "LowBatteryMessage2=Front right tire sensor battery is low",
      "LowBatteryMessage3=Rear right tire sensor battery is low",
      "LowBatteryMessage4=Rear left tire sensor battery is low",
      "LowBatteryMessage5=",
      "ReceiverLost=0",
      "ReceiverLostMessage=No receiver",
      "QuietMinutes=120",
  };
  EXPECT_EQ(NonBlankLines(ReadBytes(file)), expected);

  // Messages are written without the blanks around them; an empty one stays
  // empty (no voice) rather than turning into its default.
  HealthWarnings expectedBack = written;
  expectedBack.LeakMessage(2) = "Front right leaks";
  EXPECT_EQ(ReadHealthWarnings(file), expectedBack);
}

TEST_F(HealthWarningsTest, a_switch_is_on_for_any_number_but_zero_and_its_default_without_a_number) {
  // The default is on, so the fallback is told apart from a read 0.
  const struct {
    const char* stored;
    bool on;
  } rows[] = {
      {"-1", true},  {"0", false},   {"1", true},      {"7abc", true},  {" 0 ", false}, {"0.4", false},
      {"0.5", false}, {"1.5", true}, {"False", true},  {"abc", true},   {"", true},     {"99999", true},
      {"-0", false}, {"1e999", true}, {"00", false},
  };
  for (const auto& row : rows) {
    const HealthWarnings read =
        ReadWith(std::string("Leak=") + row.stored + "\r\nLowBattery=" + row.stored + "\r\nReceiverLost=" +
                 row.stored + "\r\n");
    EXPECT_EQ(read.Leak, row.on) << '"' << row.stored << '"';
    EXPECT_EQ(read.LowBattery, row.on) << '"' << row.stored << '"';
    EXPECT_EQ(read.ReceiverLost, row.on) << '"' << row.stored << '"';
  }
}

TEST_F(HealthWarningsTest, the_quiet_period_reads_whole_minutes_in_its_range_and_else_its_default) {
  const struct {
    const char* stored;
    std::int32_t minutes;
  } rows[] = {
      {"15", 15},  {"0", 0},   {"120", 120}, {"121", 0}, {"-1", 0},         {"2.5", 2},  {"3.5", 4},
      {"119.5", 120}, {"120.5", 120}, {"120.6", 0}, {"30 minutes", 30}, {"abc", 0}, {"", 0}, {"1e999", 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ReadWith(std::string("QuietMinutes=") + row.stored + "\r\n").QuietMinutes, row.minutes)
        << '"' << row.stored << '"';
  }
}

TEST_F(HealthWarningsTest, a_bad_value_falls_back_alone_and_every_other_key_keeps_the_files_value) {
  std::string keys = "Leak=0\r\nLowBattery=0\r\nReceiverLost=0\r\nQuietMinutes=45\r\n";
  for (int position = 1; position <= 5; ++position) {
    keys += "LeakMessage" + std::to_string(position) + "=leak " + std::to_string(position) + "\r\n";
    keys += "LowBatteryMessage" + std::to_string(position) + "=battery " + std::to_string(position) + "\r\n";
  }
  keys += "ReceiverLostMessage=receiver\r\n";
  HealthWarnings fileValues;
  fileValues.QuietMinutes = 45;
  for (int position = 1; position <= 5; ++position) {
    fileValues.LeakMessage(position) = "leak " + std::to_string(position);
    fileValues.LowBatteryMessage(position) = "battery " + std::to_string(position);
  }
  fileValues.ReceiverLostMessage = "receiver";
  ASSERT_EQ(ReadWith(keys), fileValues);

  const struct {
    const char* bad;  // replaces the key's line
    const char* good;
    void (*expect)(HealthWarnings&);
  } rows[] = {
      {"Leak=on", "Leak=0", [](HealthWarnings& w) { w.Leak = true; }},
      {"LowBattery=", "LowBattery=0", [](HealthWarnings& w) { w.LowBattery = true; }},
      {"ReceiverLost=1e9", "ReceiverLost=0", [](HealthWarnings& w) { w.ReceiverLost = true; }},
      {"QuietMinutes=600", "QuietMinutes=45", [](HealthWarnings& w) { w.QuietMinutes = 0; }},
  };
  for (const auto& row : rows) {
    std::string edited = keys;
    edited.replace(edited.find(row.good), std::string(row.good).size(), row.bad);
    HealthWarnings expected = fileValues;
    row.expect(expected);
    EXPECT_EQ(ReadWith(edited), expected) << row.bad;
  }
}

TEST_F(HealthWarningsTest, a_missing_message_takes_its_sentence_and_a_present_empty_one_stays_silent) {
  const HealthWarnings read = ReadWith("LeakMessage1=\r\nLowBatteryMessage3=\r\nReceiverLostMessage=\r\n");
  EXPECT_EQ(read.LeakMessage(1), "");
  EXPECT_EQ(read.LeakMessage(2), "Front right tire is losing pressure");
  EXPECT_EQ(read.LowBatteryMessage(3), "");
  EXPECT_EQ(read.LowBatteryMessage(4), "Rear left tire sensor battery is low");
  EXPECT_EQ(read.ReceiverLostMessage, "");
}

TEST_F(HealthWarningsTest, a_write_into_a_folder_that_cannot_be_written_reports_it) {
  EXPECT_FALSE(WriteHealthWarnings(testing::ReadOnlyFolder() + "/Ventiq.ini", DefaultHealthWarnings()));
}

}  // namespace
}  // namespace ventiq
