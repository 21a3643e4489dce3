#include "installer/default_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::NonBlankLines;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Ventiq Config's defaults, section by section: sensors 1..4 at their own
// positions and none at the spare, 120 kPa, 300 kPa and 80 degrees C as codes,
// no voice messages, kPa and degrees C; then the health warnings, each on with
// a sentence per tire, and no quiet period.
const std::vector<std::string> kConfigDefaults = {
    "[SENSORS LOCATION]",        "Tire1=1",   "Tire2=2",   "Tire3=3",   "Tire4=4",   "Tire5=0",
    "[MIN PRESSURE ALERT]",      "Tire1=88",  "Tire2=88",  "Tire3=88",  "Tire4=88",  "Tire5=88",
    "[MAX PRESSURE ALERT]",      "Tire1=160", "Tire2=160", "Tire3=160", "Tire4=160", "Tire5=160",
    "[MAX TEMPERATURE ALERT]",   "Tire1=120", "Tire2=120", "Tire3=120", "Tire4=120", "Tire5=120",
    "[MIN PRESSURE MESSAGE]",    "Tire1=",    "Tire2=",    "Tire3=",    "Tire4=",    "Tire5=",
    "[MAX PRESSURE MESSAGE]",    "Tire1=",    "Tire2=",    "Tire3=",    "Tire4=",    "Tire5=",
    "[MAX TEMPERATURE MESSAGE]", "Tire1=",    "Tire2=",    "Tire3=",    "Tire4=",    "Tire5=",
    "[UNITS OF MEASUREMENT]",    "Pressure=0", "Temperature=0",
    "[HEALTH WARNINGS]",
    "Leak=-1",
    "LeakMessage1=Front left tire is losing pressure",
    "LeakMessage2=Front right tire is losing pressure",
    "LeakMessage3=Rear right tire is losing pressure",
    "LeakMessage4=Rear left tire is losing pressure",
    "LeakMessage5=Spare tire is losing pressure",
    "LowBattery=-1",
    "LowBatteryMessage1=Front left tire sensor battery is low",
    "LowBatteryMessage2=Front right tire sensor battery is low",
    "LowBatteryMessage3=Rear right tire sensor battery is low",
    "LowBatteryMessage4=Rear left tire sensor battery is low",
    "LowBatteryMessage5=Spare tire sensor battery is low",
    "ReceiverLost=-1",
    "ReceiverLostMessage=Tire pressure receiver is not answering",
    "QuietMinutes=0",
};

TEST(DefaultSettings, missing_file_is_written_with_every_key_at_the_config_programs_default) {
  TempFolder folder;
  const std::string file = folder.File("Ventiq.ini");
  ASSERT_TRUE(WriteDefaultSettings(file));
  const std::string content = ReadBytes(file);
  EXPECT_EQ(NonBlankLines(content), kConfigDefaults);
  // The platform's profile functions write Windows line ends; the setup ships these bytes.
  EXPECT_NE(content.find("[SENSORS LOCATION]\r\nTire1=1\r\n"), std::string::npos);
}

TEST(DefaultSettings, existing_file_is_replaced_not_merged) {
  TempFolder folder;
  const std::string file = folder.File("Ventiq.ini");
  WriteBytes(file, "[SENSORS LOCATION]\r\nTire1=3\r\n[MIN PRESSURE MESSAGE]\r\nTire2=Low\r\n[OTHER]\r\nKey=1\r\n");
  ASSERT_TRUE(WriteDefaultSettings(file));
  EXPECT_EQ(NonBlankLines(ReadBytes(file)), kConfigDefaults);
}

TEST(DefaultSettings, unwritable_place_is_reported) {
  TempFolder folder;
  EXPECT_FALSE(WriteDefaultSettings(folder.File("no such folder/Ventiq.ini")));
}

}  // namespace
}  // namespace ventiq
