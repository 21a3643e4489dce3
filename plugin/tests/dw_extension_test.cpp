#include "plugin/dw_extension.h"

#include <gtest/gtest.h>

#include "plugin/tests/plugin_fixture.h"

namespace ventiq {
namespace {

using testing::PluginTest;

TEST_F(PluginTest, process_command_answers_tms_and_tms_silent_in_any_letter_case) {
  StartUp();
  const struct {
    const char* command;
    std::int16_t result;
    const char* after;
  } rows[] = {
      {"TMS", 3, "LOAD;TMS.skin"}, {"tms", 3, "LOAD;TMS.skin"}, {"tMs", 3, "LOAD;TMS.skin"},
      {" tms", 0, " tms"},          {"tms ", 0, "tms "},         {"", 0, ""},
      {"LOAD;TMS.skin", 0, "LOAD;TMS.skin"},                    {"SAY;hello", 0, "SAY;hello"},
      {"tms_silentx", 0, "tms_silentx"},
  };
  for (const auto& row : rows) {
    std::string command = row.command;
    EXPECT_EQ(extension.ProcessCommand(command), row.result) << '"' << row.command << '"';
    EXPECT_EQ(command, row.after);
  }
  EXPECT_FALSE(tms.SilentMode);

  bool expected = false;
  for (const char* toggle : {"tms_silent", "TMS_SILENT", "Tms_Silent", "tMS_sILENT"}) {
    std::string command = toggle;
    EXPECT_EQ(extension.ProcessCommand(command), 2);
    EXPECT_EQ(command, toggle);
    expected = !expected;
    EXPECT_EQ(tms.SilentMode, expected);
    EXPECT_EQ(extension.ReturnIndicatorEx("TMS_Silent"), expected ? "True" : "False");
  }
}

TEST_F(PluginTest, right_after_start_up_every_element_shows_no_reading) {
  StartUp();
  for (const TireSuffix& tire : kTireSuffixes) {
    const std::string suffix(tire.suffix);
    EXPECT_EQ(extension.ReturnLabel("tms_pressure_" + suffix, ""), "--- KPa");
    EXPECT_EQ(extension.ReturnLabel("tms_temperature_" + suffix, ""), "--\u00B0C");
    EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_" + suffix), "False");
    EXPECT_EQ(extension.ReturnSlider("tms_battery_" + suffix), 0);
  }
  for (const char* indicator : {"tms_silent", "tms_pressure_alert", "tms_temperature_alert", "tms_alert"}) {
    EXPECT_EQ(extension.ReturnIndicatorEx(indicator), "False") << indicator;
  }
}

TEST_F(PluginTest, labels_render_each_positions_reading_in_every_unit) {
  const struct {
    const char* pressureUnit;
    const char* temperatureUnit;
    const char* pressure140;
    const char* noPressure;
    const char* temperature65;
    const char* noTemperature;
  } rows[] = {
      {"0", "0", "250KPa", "--- KPa", "25\u00B0C", "--\u00B0C"},
      {"1", "1", "2.50Bar", "--- Bar", "77\u00B0F", "--\u00B0F"},
      {"2", "0", "36.3PSI", "--- PSI", "25\u00B0C", "--\u00B0C"},
      {"3", "5", "", "--- ", "", "--"},  // unknown units: empty, and the bare no-reading marks
  };
  for (const auto& row : rows) {
    WriteSettings(std::string("[SENSORS LOCATION]\r\nTire2=0\r\n[UNITS OF MEASUREMENT]\r\nPressure=") +
                  row.pressureUnit + "\r\nTemperature=" + row.temperatureUnit + "\r\n");
    const auto fresh = FreshPlugin();
    DWExtension freshExtension(*fresh);
    fresh->StartUp();
    for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65);
    fresh->PollCycle();
    for (const TireSuffix& tire : kTireSuffixes) {
      const bool polled = tire.position != 2;
      const std::string suffix(tire.suffix);
      EXPECT_EQ(freshExtension.ReturnLabel("TMS_Pressure_" + suffix, "ignored"),
                polled ? row.pressure140 : row.noPressure);
      EXPECT_EQ(freshExtension.ReturnLabel("tms_temperature_" + suffix, ""),
                polled ? row.temperature65 : row.noTemperature);
    }
    fresh->ShutDown();
  }
}

TEST_F(PluginTest, names_outside_the_tables_give_empty_texts_and_minus_one) {
  StartUp();
  for (const char* name : {"", "tms", "tms_pressure", "tms_pressure_", "tms_pressure_xx", " tms_pressure_fl",
                           "tms_pressure_fl ", "tms_pressure_fl2", "tms_battery_fl", "tms_alert_fl", "tms_silent"}) {
    EXPECT_EQ(extension.ReturnLabel(name, ""), "") << '"' << name << '"';
  }
  for (const char* name : {"", "tms_alert_", "tms_alert_xx", "tms_pressure_fl", "tms_alerts", "tms_silent "}) {
    EXPECT_EQ(extension.ReturnIndicatorEx(name), "") << '"' << name << '"';
  }
  for (const char* name : {"", "tms_battery", "tms_battery_", "tms_battery_zz", "tms_pressure_fl"}) {
    EXPECT_EQ(extension.ReturnSlider(name), -1) << '"' << name << '"';
  }
  // Accepted and ignored.
  extension.IndicatorClick("tms_alert_fl");
  extension.SetSlider("tms_battery_fl", 123, true);
  EXPECT_EQ(extension.ReturnSlider("tms_battery_fl"), 0);
}

TEST_F(PluginTest, battery_sliders_scale_level_100_to_65536) {
  const struct {
    std::uint8_t batteryByte;
    std::int32_t slider;
  } rows[] = {{100, 65536}, {1, 655}, {0, 0}, {127, 83230}, {0xFF, 0}, {0x85, 3276}, {50, 32768}};
  for (const auto& row : rows) {
    StartUpQuietly();
    for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65, row.batteryByte);
    tms.PollCycle();
    for (const TireSuffix& tire : kTireSuffixes) {
      EXPECT_EQ(extension.ReturnSlider("Tms_Battery_" + std::string(tire.suffix)), row.slider)
          << int{row.batteryByte};
    }
  }
}

TEST_F(PluginTest, the_alert_picture_follows_the_flags) {
  StartUp();
  const struct {
    bool pressure;
    bool temperature;
    const char* skin;
    const char* expected;
  } rows[] = {
      {true, true, "C:\\Skins\\", "C:\\Skins\\tms_pressure.gif"},
      {true, false, "C:\\Skins\\", "C:\\Skins\\tms_pressure.gif"},
      {false, true, "C:\\Skins\\", "C:\\Skins\\tms_temperature.gif"},
      {false, false, "C:\\Skins\\", "False"},
      {true, false, "", "tms_pressure.gif"},
      {false, true, "", "tms_temperature.gif"},
  };
  for (const auto& row : rows) {
    tms.PressureAlert = row.pressure;
    tms.TemperatureAlert = row.temperature;
    tms.SkinPath = row.skin;
    EXPECT_EQ(extension.ReturnIndicatorEx("TMS_ALERT"), row.expected);
    EXPECT_EQ(extension.ReturnIndicatorEx("tms_pressure_alert"), row.pressure ? "True" : "False");
    EXPECT_EQ(extension.ReturnIndicatorEx("tms_temperature_alert"), row.temperature ? "True" : "False");
  }
}

// Every sensor reads differently, so each element shows whose reading it got.
TEST_F(PluginTest, each_position_shows_its_own_sensors_reading_under_its_own_suffix) {
  StartUpQuietly();
  Reading(1, 140, 65, 100);
  Reading(2, 120, 70, 50);
  Reading(3, 110, 75, 25);
  Reading(4, 150, 80, 10);
  Reading(5, 130, 85, 1);
  tms.PollCycle();
  const struct {
    const char* suffix;
    const char* pressure;
    const char* temperature;
    std::int32_t battery;
  } elements[] = {
      {"fl", "250KPa", "25\u00B0C", 65536},  // front left: sensor 1
      {"fr", "200KPa", "30\u00B0C", 32768},  // front right: sensor 2
      {"rr", "175KPa", "35\u00B0C", 16384},  // rear right: sensor 3
      {"rl", "275KPa", "40\u00B0C", 6553},   // rear left: sensor 4
      {"st", "225KPa", "45\u00B0C", 655},    // spare: sensor 5
  };
  for (const auto& element : elements) {
    const std::string suffix = element.suffix;
    EXPECT_EQ(extension.ReturnLabel("tms_pressure_" + suffix, ""), element.pressure) << suffix;
    EXPECT_EQ(extension.ReturnLabel("tms_temperature_" + suffix, ""), element.temperature) << suffix;
    EXPECT_EQ(extension.ReturnSlider("tms_battery_" + suffix), element.battery) << suffix;
  }
}

struct AlertRow {
  const char* name;
  int sensor;  // out of its limits; the others within
  const char* indicator;
};

void PrintTo(const AlertRow& row, std::ostream* out) { *out << row.name; }

class AlertIndicator : public PluginTest, public ::testing::WithParamInterface<AlertRow> {};

TEST_P(AlertIndicator, only_the_tire_out_of_its_limits_shows_its_alert) {
  StartUpQuietly();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, sensor == GetParam().sensor ? 100 : 140, 65);
  tms.PollCycle();
  std::vector<std::string> alerting;
  for (const char* name : {"tms_alert_fl", "tms_alert_fr", "tms_alert_rr", "tms_alert_rl", "tms_alert_st"}) {
    if (extension.ReturnIndicatorEx(name) == "True") alerting.push_back(name);
  }
  EXPECT_EQ(alerting, std::vector<std::string>{GetParam().indicator});
}

INSTANTIATE_TEST_SUITE_P(Positions, AlertIndicator,
                         ::testing::Values(AlertRow{"front_left", 1, "tms_alert_fl"},
                                           AlertRow{"front_right", 2, "tms_alert_fr"},
                                           AlertRow{"rear_right", 3, "tms_alert_rr"},
                                           AlertRow{"rear_left", 4, "tms_alert_rl"},
                                           AlertRow{"spare", 5, "tms_alert_st"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace ventiq
