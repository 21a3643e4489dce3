// The figures beyond the limits, as the front end reads them after each poll
// cycle: cold pressure, the debounced low battery, the leak window, the trend
// and the receiver's status. Expected values are worked out by hand from
// gauge + 101.325 kPa scaled by 293.15 K over the tire's temperature in kelvin.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/tests/plugin_fixture.h"
#include "plugin/tire_watch.h"
#include "core/tire_values.h"

namespace ventiq {
namespace {

using testing::PluginTest;

// The plug-in with a clock of the test's own: each Cycle() runs one poll
// cycle `step` seconds after the previous one.
class HealthTest : public PluginTest {
 protected:
  HealthTest() {
    tms.SetHealthClock({[this] { return seconds; }, [] { return history::LocalTime{}; }});
  }
  void Cycle(std::int64_t step = 10) {
    seconds += step;
    tms.PollCycle();
  }
  std::string Indicator(const char* name) const { return extension.ReturnIndicatorEx(name); }
  std::string Label(const char* name) const { return extension.ReturnLabel(name, ""); }

  std::int64_t seconds = 1000;
};

TEST_F(HealthTest, cold_pressure_is_shown_as_the_pressure_label_in_every_unit) {
  const struct {
    const char* units;
    std::uint8_t pressure, temperature;
    const char* expected;
  } rows[] = {
      // 250 kPa at 25 C: 351.325 x 293.15 / 298.15 = 345.433, gauge 244.108
      {"Pressure=0", 140, 65, "244KPa"},
      {"Pressure=1", 140, 65, "2.44Bar"},
      {"Pressure=2", 140, 65, "35.4PSI"},  // 244.108 x 0.145 = 35.396
      // At 20 C nothing changes: 250 kPa, 36.25 psi rounded half away from zero.
      {"Pressure=0", 140, 60, "250KPa"},
      {"Pressure=1", 140, 60, "2.50Bar"},
      {"Pressure=2", 140, 60, "36.3PSI"},
      // A cold tire reads higher: 230 kPa at -10 C, 331.325 x 293.15 / 263.15 = 369.097, gauge 267.772
      {"Pressure=0", 132, 30, "268KPa"},
      {"Pressure=1", 132, 30, "2.68Bar"},
      {"Pressure=2", 132, 30, "38.8PSI"},
      // A hot tire after a drive: 200 kPa at 60 C, 301.325 x 293.15 / 333.15 = 265.146, gauge 163.821
      {"Pressure=0", 120, 100, "164KPa"},
      {"Pressure=1", 120, 100, "1.64Bar"},
      {"Pressure=2", 120, 100, "23.8PSI"},
      // No reading of either kind: the pressure label's own no-reading text.
      {"Pressure=0", 255, 65, "--- KPa"},
      {"Pressure=1", 140, 255, "--- Bar"},
      // A unit outside the table: empty, as the pressure label is.
      {"Pressure=7", 140, 65, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.units) + " " + std::to_string(row.pressure) + "/" + std::to_string(row.temperature));
    WriteSettings(std::string("[UNITS OF MEASUREMENT]\r\n") + row.units + "\r\n");
    auto plugin = FreshPlugin();
    plugin->StartUp();
    plugin->Tire(3).RawPressure = row.pressure;
    plugin->Tire(3).RawTemperature = row.temperature;
    const DWExtension ext(*plugin);
    EXPECT_EQ(ext.ReturnLabel("tms_cold_pressure_rr", ""), row.expected);
    EXPECT_EQ(ext.ReturnLabel("TMS_Cold_Pressure_RR", ""), row.expected);
  }
}

TEST_F(HealthTest, cold_pressure_uses_the_users_decimal_separator_like_the_pressure_label) {
  WriteSettings("[UNITS OF MEASUREMENT]\r\nPressure=1\r\n");
  StartUp();
  // The separator as start-up took it from the user's settings.
  tms.DecimalSeparator = ",";
  tms.Tire(1).RawPressure = 140;
  tms.Tire(1).RawTemperature = 65;
  EXPECT_EQ(Label("tms_cold_pressure_fl"), "2,44Bar");
}

// A reading every ten seconds; the level as the receiver reports it (-1: the
// tire has no reading), and the indicator checked on both sides of each change.
TEST(TireWatch, battery_low_turns_on_after_ten_minutes_below_10_and_off_after_ten_minutes_at_15_or_more) {
  const struct {
    std::int64_t from, to;  // seconds, both included
    int level;
  } levels[] = {
      {0, 0, 50},
      {10, 60, 5},      // one stray transmission, repeated at six polls
      {70, 600, 50},
      {610, 1200, 8},   // low from 610 on
      {1210, 1210, 8},
      {1220, 1500, 12},  // neither low nor recovered
      {1510, 2110, 20},  // recovered from 1510 on
      {2120, 2120, 9},
      {2130, 2710, 20},
      {2720, 2720, -1},  // no reading: every window starts again
      {2730, 3330, 3},
  };
  const struct {
    std::int64_t at;
    bool low;
  } checks[] = {
      {60, false},    // six polls of one stray value are no low battery
      {600, false},
      {1200, false},  // the reading at 600 was still good
      {1210, true},   // every reading of the last ten minutes below 10 %
      {1500, true},   // 12 % leaves it on
      {2100, true},   // the 12 % at 1500 is within the last ten minutes
      {2110, false},  // every reading of the last ten minutes at 15 % or more
      {2710, false},  // one low reading among good ones changes nothing
      {2720, false},
      {3320, false},  // ten minutes of readings are needed after the gap
      {3330, true},
  };
  TireWatch watch;
  std::size_t check = 0;
  for (const auto& span : levels) {
    for (std::int64_t seconds = span.from; seconds <= span.to; seconds += 10) {
      TireRecord tire;
      if (span.level >= 0) {
        tire.RawPressure = 140;
        tire.RawTemperature = 65;
        tire.BatteryLevel = static_cast<std::uint8_t>(span.level);
      }
      watch.TakeReading(tire, seconds);
      if (check < std::size(checks) && checks[check].at == seconds) {
        EXPECT_EQ(watch.BatteryLow(), checks[check].low) << "at " << seconds << " s";
        ++check;
      }
    }
  }
  EXPECT_EQ(check, std::size(checks)) << "every check was reached";
}

TEST(TireWatch, battery_low_waits_for_ten_minutes_of_readings_however_often_they_come) {
  // Polls every 2 s, and then a gap of several minutes between two readings:
  // what counts is the time the readings span, not their number.
  TireWatch watch;
  TireRecord tire;
  tire.RawPressure = 140;
  tire.RawTemperature = 65;
  tire.BatteryLevel = 4;
  for (std::int64_t seconds = 0; seconds <= 598; seconds += 2) watch.TakeReading(tire, seconds);
  EXPECT_FALSE(watch.BatteryLow()) << "300 readings over 598 s";
  watch.TakeReading(tire, 600);
  EXPECT_TRUE(watch.BatteryLow());
  tire.BatteryLevel = 90;
  watch.TakeReading(tire, 610);
  watch.TakeReading(tire, 1000);
  EXPECT_TRUE(watch.BatteryLow()) << "the low reading at 600 is within the last ten minutes";
  watch.TakeReading(tire, 1220);
  EXPECT_FALSE(watch.BatteryLow()) << "readings at 610, 1000 and 1220 span ten minutes, all at 90 %";
}

TEST_F(HealthTest, battery_low_indicators_per_tire_and_for_any_tire) {
  StartUp();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65, 80);
  Reading(4, 140, 65, 3);
  for (int cycle = 1; cycle <= 60; ++cycle) Cycle();
  EXPECT_EQ(Indicator("tms_battery_low_rl"), "False") << "sixty readings span 590 s";
  EXPECT_EQ(Indicator("tms_battery_low"), "False");
  Cycle();
  EXPECT_EQ(Indicator("tms_battery_low_rl"), "True");
  EXPECT_EQ(Indicator("TMS_BATTERY_LOW_RL"), "True");
  EXPECT_EQ(Indicator("tms_battery_low_fl"), "False");
  EXPECT_EQ(Indicator("Tms_Battery_Low"), "True");
  EXPECT_EQ(extension.ReturnSlider("tms_battery_rl"), 1966) << "the slider is the level's as before: 3 x 655.36";
  EXPECT_EQ(extension.ReturnSlider("tms_battery_low_rl"), -1) << "no slider of that name";
}

// A puncture: one code (2.5 kPa) less every ten seconds at 20 C, where cold
// pressure is the gauge pressure. The loss reaches 20 kPa at 230 kPa, far
// above the lower limit of 170 kPa: the specified alerts stay silent, and the
// leak warning speaks.
TEST_F(HealthTest, a_puncture_turns_the_leak_indicator_on_while_the_pressure_is_within_its_limits) {
  StartUp();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 60, 100);
  Cycle();
  for (std::uint8_t code = 139; code >= 133; --code) {
    Reading(2, code, 60, 100);
    Cycle();
    ASSERT_EQ(Indicator("tms_leak_fr"), "False") << "a loss of " << (140 - code) * 2.5 << " kPa";
  }
  Reading(2, 132, 60, 100);  // 230 kPa: 20 kPa below 250
  Cycle();
  EXPECT_EQ(Indicator("tms_leak_fr"), "True");
  EXPECT_EQ(Indicator("TMS_LEAK_FR"), "True");
  EXPECT_EQ(Indicator("tms_leak"), "True");
  EXPECT_EQ(Indicator("tms_leak_fl"), "False");
  EXPECT_EQ(Indicator("tms_pressure_alert"), "False");
  EXPECT_EQ(Indicator("tms_alert_fr"), "False");
  EXPECT_EQ(Indicator("tms_alert"), "False");
  EXPECT_EQ(HostCalls(), (std::vector<std::string>{"GetInfo DWSKIN", "GetInfo DWSCREEN", "Execute TMS",
                                                   "Execute SAY;Front right tire is losing pressure"}));

  // It stays on while 250 kPa is within the last five minutes ...
  Cycle(200);
  EXPECT_EQ(Indicator("tms_leak_fr"), "True");
  // ... and ends when only 247.5 kPa and less remain there: a steady 230 kPa is no loss.
  Cycle(30);
  EXPECT_EQ(Indicator("tms_leak_fr"), "False");
  EXPECT_EQ(Indicator("tms_leak"), "False");
}

TEST_F(HealthTest, a_tire_cooling_after_a_drive_is_no_leak) {
  StartUp();
  // 280 kPa at 60 C down to 235 kPa at 20 C over five minutes: 45 kPa on the
  // gauge, yet every reading's cold pressure lies within 1.2 kPa of 234.2 kPa.
  const struct {
    std::uint8_t pressure, temperature;
  } readings[] = {{152, 100}, {147, 90}, {143, 80}, {138, 70}, {134, 60}, {134, 60}};
  for (const auto& reading : readings) {
    Reading(1, reading.pressure, reading.temperature, 100);
    Cycle(60);
    EXPECT_EQ(Indicator("tms_leak_fl"), "False") << int{reading.pressure} << " at " << int{reading.temperature};
  }
  EXPECT_EQ(Label("tms_pressure_fl"), "235KPa");
  EXPECT_EQ(Label("tms_cold_pressure_fl"), "235KPa");
}

TEST_F(HealthTest, a_slow_loss_is_no_leak) {
  StartUp();
  // 2.5 kPa a minute: 25 kPa over ten minutes, never 20 within five.
  for (std::uint8_t code = 140; code >= 130; --code) {
    Reading(1, code, 60, 100);
    Cycle(60);
    EXPECT_EQ(Indicator("tms_leak_fl"), "False") << int{code};
  }
  EXPECT_EQ(Label("tms_pressure_fl"), "225KPa");
}

TEST_F(HealthTest, a_lost_receiver_starts_the_leak_window_afresh) {
  for (const bool unplug : {false, true}) {
    SCOPED_TRACE(unplug ? "unplugged between" : "plugged in throughout");
    StartUp();
    Reading(1, 140, 60, 100);  // 250 kPa
    Cycle();
    if (unplug) {
      receiver.present = false;
      Cycle();
      EXPECT_EQ(Label("tms_pressure_fl"), "--- KPa");
      EXPECT_EQ(Indicator("tms_leak_fl"), "False");
      receiver.present = true;
    }
    Reading(1, 130, 60, 100);  // 225 kPa, within five minutes of 250
    Cycle();
    EXPECT_EQ(Indicator("tms_leak_fl"), unplug ? "False" : "True");
  }
}

TEST_F(HealthTest, the_trend_appears_after_ten_minutes_of_readings_in_the_chosen_unit) {
  WriteSettings("[UNITS OF MEASUREMENT]\r\nPressure=1\r\n");
  StartUp();
  // One code (2.5 kPa) less each minute at 20 C: -150 kPa an hour.
  std::uint8_t code = 150;
  Reading(5, code, 60, 100);
  Cycle();
  for (int minute = 1; minute <= 9; ++minute) {
    Reading(5, --code, 60, 100);
    Cycle(60);
    ASSERT_EQ(Label("tms_trend_st"), "") << "after " << minute << " minutes";
  }
  Reading(5, --code, 60, 100);
  Cycle(60);
  EXPECT_EQ(Label("tms_trend_st"), "-1.50Bar/h");
  EXPECT_EQ(Label("TMS_TREND_ST"), "-1.50Bar/h");
  EXPECT_EQ(Label("tms_trend_fl"), "") << "a tire without readings has no trend";
  Reading(5, code, 255, 100);
  Cycle(60);
  EXPECT_EQ(Label("tms_trend_st"), "") << "no temperature, no cold pressure to fit";
}

TEST_F(HealthTest, the_trend_is_fitted_over_the_last_30_minutes_only) {
  StartUp();
  // Rising 2.5 kPa every two minutes for 30 minutes (+75 kPa an hour), after a
  // flat first 20 minutes that the window leaves out.
  std::uint8_t code = 120;
  for (int minute = 0; minute < 20; minute += 2) {
    Reading(1, code, 60, 100);
    Cycle(120);
  }
  for (int minute = 0; minute <= 30; minute += 2) {
    Reading(1, code++, 60, 100);
    Cycle(120);
  }
  EXPECT_EQ(Label("tms_trend_fl"), "+75KPa/h");
}

TEST(TrendText, signs_units_and_rounding) {
  const struct {
    double kpaPerHour;
    std::int32_t unit;
    const char* unitText;
    const char* expected;
  } rows[] = {
      {-12.4, 0, "KPa", "-12KPa/h"}, {12.5, 0, "KPa", "+13KPa/h"},    {0.4, 0, "KPa", "0KPa/h"},
      {-0.4, 0, "KPa", "0KPa/h"},    {-15.0, 1, "Bar", "-0.15Bar/h"}, {0.2, 1, "Bar", "0.00Bar/h"},
      {100.0, 2, "PSI", "+14.5PSI/h"}, {100.0, 3, "", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(TrendText(row.kpaPerHour, row.unit, row.unitText, "."), row.expected) << row.kpaPerHour;
  }
  EXPECT_EQ(TrendText(-15.0, 1, "Bar", ","), "-0,15Bar/h");
}

TEST_F(HealthTest, the_receiver_indicator_and_status_follow_each_cycle) {
  StartUp();
  EXPECT_EQ(Indicator("tms_receiver"), "False");
  EXPECT_EQ(Label("tms_receiver_status"), "") << "nothing is known before the first cycle";
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65, 100);
  Cycle();
  EXPECT_EQ(Indicator("tms_receiver"), "True");
  EXPECT_EQ(Indicator("TMS_Receiver"), "True");
  EXPECT_EQ(Label("tms_receiver_status"), "Receiver connected");
  EXPECT_EQ(Label("TMS_RECEIVER_STATUS"), "Receiver connected");

  // A time-out on the first exchange: not answering.
  model.silent = true;
  Cycle();
  EXPECT_EQ(Indicator("tms_receiver"), "False");
  EXPECT_EQ(Label("tms_receiver_status"), "Receiver not answering");
  model.silent = false;

  // A reply that is no reading (byte 1 below 40) for the first position.
  Cycle();
  Reading(1, 39, 65, 100);
  Cycle();
  EXPECT_EQ(Indicator("tms_receiver"), "False");
  EXPECT_EQ(Label("tms_receiver_status"), "Receiver not answering");
  // The same after a reading was taken: connected, and a reading was taken.
  Reading(1, 140, 65, 100);
  Reading(3, 39, 65, 100);
  Cycle();
  EXPECT_EQ(Indicator("tms_receiver"), "True");
  EXPECT_EQ(Label("tms_receiver_status"), "Receiver connected");

  receiver.present = false;
  Cycle();
  Cycle();
  EXPECT_EQ(Indicator("tms_receiver"), "False");
  EXPECT_EQ(Label("tms_receiver_status"), "Receiver not found");
  receiver.present = true;
  Cycle();
  EXPECT_EQ(Label("tms_receiver_status"), "Receiver connected");
}

TEST_F(HealthTest, the_specified_names_answer_as_before_beside_the_new_ones) {
  StartUp();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65, 100);
  Cycle();
  EXPECT_EQ(Label("tms_pressure_fl"), "250KPa");
  EXPECT_EQ(Label("tms_temperature_fl"), "25\u00B0C");
  EXPECT_EQ(Indicator("tms_alert_fl"), "False");
  EXPECT_EQ(Indicator("tms_alert"), "False");
  EXPECT_EQ(extension.ReturnSlider("tms_battery_fl"), 65536);
  // Near misses of the new names match nothing.
  for (const char* name : {"tms_leak_", "tms_leak_xx", "tms_leaks", "tms_battery_low_", "tms_receiver_",
                           "tms_receivers", " tms_leak", "tms_trend_fl", "tms_cold_pressure_fl"}) {
    EXPECT_EQ(Indicator(name), "") << '"' << name << '"';
  }
  for (const char* name : {"tms_cold_pressure", "tms_cold_pressure_", "tms_trend", "tms_trend_xx", "tms_receiver",
                           "tms_receiver_status ", "tms_leak_fl", "tms_cold_pressure_fl2"}) {
    EXPECT_EQ(Label(name), "") << '"' << name << '"';
  }
}

}  // namespace
}  // namespace ventiq
