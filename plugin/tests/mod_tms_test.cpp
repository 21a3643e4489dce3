#include "plugin/mod_tms.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/errors.h"
#include "plugin/tests/plugin_fixture.h"

namespace ventiq {
namespace {

using testing::PluginTest;
using Calls = std::vector<std::string>;

const char* const kLowMessage = "Front left tire pressure low";

TEST_F(PluginTest, start_up_without_a_settings_file_takes_the_plugins_defaults) {
  StartUp();
  for (int position = 1; position <= 5; ++position) {
    const TireRecord& tire = tms.Tire(position);
    EXPECT_EQ(tire.SensorNumber, position);
    EXPECT_EQ(tire.MinPressure, 108);  // 170 kPa
    EXPECT_EQ(tire.MaxPressure, 160);  // 300 kPa
    EXPECT_EQ(tire.MaxTemperature, 120);  // 80 degrees Celsius
    EXPECT_EQ(tire.MinPressureMessage, "");
    EXPECT_EQ(tire.RawPressure, 255);
    EXPECT_EQ(tire.RawTemperature, 255);
    EXPECT_EQ(tire.BatteryLevel, 0);
    EXPECT_FALSE(tire.AlertRaised);
  }
  EXPECT_EQ(tms.PressureUnitText, "KPa");
  EXPECT_EQ(tms.TemperatureUnitText, "\u00B0C");
  EXPECT_EQ(tms.SkinPath, "C:\\Dashwell\\Skins\\Night\\");
  EXPECT_EQ(HostCalls(), Calls{"GetInfo DWSKIN"});
  EXPECT_EQ(timer.intervals, std::vector<std::uint32_t>{10000});
  EXPECT_TRUE(receiver.written.empty());  // nothing is polled during start-up
}

TEST_F(PluginTest, start_up_resets_every_reading_and_latch_and_leaves_the_plug_in_wide_flags) {
  StartUpQuietly();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 100, 60, 90);  // every tire low
  tms.PollCycle();
  std::string silent = "tms_silent";
  ASSERT_EQ(extension.ProcessCommand(silent), 2);
  ASSERT_TRUE(tms.PressureAlert);

  StartUp();
  for (int position = 1; position <= 5; ++position) {
    const TireRecord& tire = tms.Tire(position);
    EXPECT_EQ(tire.RawPressure, 255) << position;
    EXPECT_EQ(tire.RawTemperature, 255) << position;
    EXPECT_EQ(tire.BatteryLevel, 0) << position;
    EXPECT_FALSE(tire.AlertRaised) << position;
  }
  EXPECT_TRUE(tms.SilentMode);
  EXPECT_TRUE(tms.PressureAlert);  // until the next cycle
  EXPECT_FALSE(tms.TemperatureAlert);
}

TEST_F(PluginTest, a_restart_with_an_unknown_unit_index_keeps_the_unit_texts_it_had) {
  WriteSettings("[UNITS OF MEASUREMENT]\r\nPressure=1\r\nTemperature=1\r\n");
  StartUpQuietly();
  WriteSettings("[UNITS OF MEASUREMENT]\r\nPressure=3\r\nTemperature=2\r\n");
  StartUpQuietly();
  EXPECT_EQ(tms.PressureUnitText, "Bar");
  EXPECT_EQ(tms.TemperatureUnitText, "\u00B0F");
  EXPECT_EQ(extension.ReturnLabel("tms_pressure_fl", ""), "--- Bar");
  EXPECT_EQ(extension.ReturnLabel("tms_temperature_fl", ""), "--\u00B0F");
  Reading(1, 140, 65);
  tms.PollCycle();
  EXPECT_EQ(extension.ReturnLabel("tms_pressure_fl", ""), "");  // a reading in no unit
  EXPECT_EQ(extension.ReturnLabel("tms_temperature_fl", ""), "");
}

TEST_F(PluginTest, unit_indices_choose_the_unit_texts) {
  const struct {
    const char* pressure;
    const char* temperature;
    const char* pressureText;
    const char* temperatureText;
  } rows[] = {
      {"0", "0", "KPa", "\u00B0C"}, {"1", "1", "Bar", "\u00B0F"}, {"2", "0", "PSI", "\u00B0C"},
      {"3", "2", "", ""},           {"-1", "7", "", ""},
  };
  for (const auto& row : rows) {
    WriteSettings(std::string("[UNITS OF MEASUREMENT]\r\nPressure=") + row.pressure +
                  "\r\nTemperature=" + row.temperature + "\r\n");
    const auto fresh = FreshPlugin();
    fresh->StartUp();
    EXPECT_EQ(fresh->PressureUnitText, row.pressureText) << row.pressure;
    EXPECT_EQ(fresh->TemperatureUnitText, row.temperatureText) << row.temperature;
  }
}

TEST_F(PluginTest, limits_are_leading_numbers_rounded_halves_to_even) {
  WriteSettings("[MIN PRESSURE ALERT]\r\nTire1=2.5\r\nTire2=3.5\r\nTire3=12abc\r\n");
  StartUp();
  EXPECT_EQ(tms.Tire(1).MinPressure, 2);
  EXPECT_EQ(tms.Tire(2).MinPressure, 4);
  EXPECT_EQ(tms.Tire(3).MinPressure, 12);
  EXPECT_EQ(tms.Tire(4).MinPressure, 108);
}

TEST_F(PluginTest, start_up_fails_on_a_number_that_does_not_fit_and_without_a_host) {
  WriteSettings("[MAX PRESSURE ALERT]\r\nTire2=256\r\n");
  EXPECT_THROW(StartUp(), ConversionFailure);
  EXPECT_TRUE(timer.intervals.empty());
  EXPECT_TRUE(HostCalls().empty());

  WriteSettings("");
  testing::FakeTimer freshTimer;
  ModTMS hostless(platform, freshTimer,
                  []() -> std::unique_ptr<Host> { throw HostUnavailable("Dashwell.SDK is not registered", -1); },
                  folder.File("Ventiq.ini"));
  EXPECT_THROW(hostless.StartUp(), HostUnavailable);
  EXPECT_TRUE(freshTimer.intervals.empty());
}

TEST_F(PluginTest, a_cycle_polls_each_assigned_sensor_in_position_order) {
  WriteSettings("[SENSORS LOCATION]\r\nTire1=2\r\nTire2=3\r\nTire3=0\r\nTire4=1\r\nTire5=5\r\n");
  StartUpQuietly();
  Reading(3, 140, 65, 0xE4);
  tms.PollCycle();
  EXPECT_EQ(model.commands, (std::vector<std::uint8_t>{34, 35, 33, 37}));
  EXPECT_EQ(tms.Tire(2).RawPressure, 140);  // sensor 3's reading lands in position 2
  EXPECT_EQ(tms.Tire(2).RawTemperature, 65);
  EXPECT_EQ(tms.Tire(2).BatteryLevel, 100);
  EXPECT_EQ(tms.Tire(3).RawPressure, 255);  // no sensor: never polled
  EXPECT_TRUE(HostCalls().empty());
}

// A tire loses air: the front end switches to the warning screen and speaks,
// once, and its screen shows the alert.
TEST_F(PluginTest, one_event_from_end_to_end) {
  WriteSettings(std::string("[MIN PRESSURE MESSAGE]\r\nTire1=") + kLowMessage + "\r\n");
  StartUpQuietly();
  // The front end passes what the plug-in executes back through ProcessCommand.
  std::vector<std::string> executed;
  host->duringCall = [&] {
    if (host->calls.back().starts_with("Execute ")) {
      std::string command = host->calls.back().substr(8);
      const std::int16_t result = extension.ProcessCommand(command);
      executed.push_back(std::to_string(result) + " " + command);
    }
  };
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65);
  tms.PollCycle();
  EXPECT_TRUE(HostCalls().empty());

  Reading(1, 100, 65);  // 150 kPa, below 170
  tms.PollCycle();
  EXPECT_EQ(model.commands.back(), 37);
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", std::string("Execute SAY;") + kLowMessage}));
  EXPECT_EQ(executed, (std::vector<std::string>{"3 LOAD;TMS.skin", std::string("0 SAY;") + kLowMessage}));
  EXPECT_TRUE(tms.PressureAlert);
  EXPECT_TRUE(tms.Tire(1).AlertRaised);
  EXPECT_EQ(extension.ReturnLabel("tms_pressure_fl", ""), "150KPa");
  EXPECT_EQ(extension.ReturnLabel("tms_pressure_fr", ""), "250KPa");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_fl"), "True");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_fr"), "False");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert"), "C:\\Dashwell\\Skins\\Night\\tms_pressure.gif");

  host->calls.clear();
  host->screen = "tms.skin";
  for (int cycle = 0; cycle < 20; ++cycle) tms.PollCycle();
  EXPECT_TRUE(HostCalls().empty());  // neither the switch nor the message again
  EXPECT_TRUE(tms.PressureAlert);

  Reading(1, 140, 65);  // back within its limits
  tms.PollCycle();
  EXPECT_FALSE(tms.Tire(1).AlertRaised);
  EXPECT_FALSE(tms.PressureAlert);
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert"), "False");
  Reading(1, 100, 65);
  tms.PollCycle();
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", std::string("Execute SAY;") + kLowMessage}));
}

// One reading of tire 1 against the default limits 108, 160 and 120.
struct LimitRow {
  const char* name;
  std::uint8_t pressure;
  std::uint8_t temperature;
  const char* spoken;  // nullptr: no alert
  bool pressureAlert;
  bool temperatureAlert;
};

void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

class LimitScenario : public PluginTest, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(LimitScenario, each_limit_is_strict_and_the_first_row_that_applies_decides) {
  WriteSettings(
      "[MIN PRESSURE MESSAGE]\r\nTire1=low\r\n[MAX PRESSURE MESSAGE]\r\nTire1=high\r\n"
      "[MAX TEMPERATURE MESSAGE]\r\nTire1=hot\r\n");
  const LimitRow& row = GetParam();
  StartUpQuietly();
  Reading(1, row.pressure, row.temperature);
  tms.PollCycle();
  EXPECT_EQ(tms.PressureAlert, row.pressureAlert);
  EXPECT_EQ(tms.TemperatureAlert, row.temperatureAlert);
  EXPECT_EQ(tms.Tire(1).AlertRaised, row.spoken != nullptr);
  const Calls expected =
      row.spoken ? Calls{"GetInfo DWSCREEN", "Execute TMS", std::string("Execute SAY;") + row.spoken} : Calls{};
  EXPECT_EQ(HostCalls(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, LimitScenario,
    ::testing::Values(LimitRow{"equal_to_the_lower_pressure_and_the_temperature_limit", 108, 120, nullptr, false, false},
                      LimitRow{"equal_to_the_upper_pressure_limit", 160, 60, nullptr, false, false},
                      LimitRow{"one_below_the_lower_pressure_limit", 107, 60, "low", true, false},
                      LimitRow{"one_above_the_upper_pressure_limit", 161, 60, "high", true, false},
                      LimitRow{"one_above_the_temperature_limit", 140, 121, "hot", false, true},
                      LimitRow{"low_pressure_and_hot_gives_the_pressure_alert_only", 100, 200, "low", true, false},
                      LimitRow{"high_pressure_and_hot_gives_the_pressure_alert_only", 170, 200, "high", true, false},
                      LimitRow{"no_pressure_reading_still_judges_the_temperature", 255, 200, "hot", false, true},
                      LimitRow{"no_reading_at_all", 255, 255, nullptr, false, false},
                      LimitRow{"zero_kpa", 40, 255, "low", true, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(PluginTest, several_new_alerts_in_one_cycle_are_announced_in_position_order_each_with_its_own_message) {
  const struct {
    const char* section;
    const char* word;
  } messages[] = {{"MIN PRESSURE MESSAGE", "low"}, {"MAX PRESSURE MESSAGE", "high"}, {"MAX TEMPERATURE MESSAGE", "hot"}};
  std::string settings;
  for (const auto& message : messages) {
    settings += std::string("[") + message.section + "]\r\n";
    for (int position = 1; position <= 5; ++position) {
      settings += "Tire" + std::to_string(position) + "=" + message.word + " " + std::to_string(position) + "\r\n";
    }
  }
  WriteSettings(settings);
  StartUpQuietly();
  Reading(1, 100, 60);  // low
  Reading(2, 170, 60);  // high
  Reading(3, 140, 130);  // hot
  Reading(4, 140, 60);  // within its limits
  Reading(5, 90, 60);  // low
  tms.PollCycle();
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", "Execute SAY;low 1",   //
                                "GetInfo DWSCREEN", "Execute TMS", "Execute SAY;high 2",  //
                                "GetInfo DWSCREEN", "Execute TMS", "Execute SAY;hot 3",   //
                                "GetInfo DWSCREEN", "Execute TMS", "Execute SAY;low 5"}));
}

TEST_F(PluginTest, one_tire_in_pressure_alert_and_another_too_hot_set_both_flags) {
  StartUpQuietly();
  Reading(1, 100, 200);
  Reading(2, 140, 121);
  tms.PollCycle();
  EXPECT_TRUE(tms.PressureAlert);
  EXPECT_TRUE(tms.TemperatureAlert);
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert"), tms.SkinPath + "tms_pressure.gif");
  // Two new alerts in one cycle: each queries and switches the screen; empty messages say nothing.
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", "GetInfo DWSCREEN", "Execute TMS"}));
}

TEST_F(PluginTest, silent_mode_keeps_new_alerts_quiet_until_it_is_switched_off) {
  WriteSettings(std::string("[MIN PRESSURE MESSAGE]\r\nTire1=") + kLowMessage + "\r\n");
  StartUpQuietly();
  std::string command = "tms_silent";
  ASSERT_EQ(extension.ProcessCommand(command), 2);
  Reading(1, 100, 60);
  tms.PollCycle();
  tms.PollCycle();
  EXPECT_TRUE(HostCalls().empty());
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_pressure_alert"), "True");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_fl"), "False");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_silent"), "True");

  ASSERT_EQ(extension.ProcessCommand(command), 2);
  tms.PollCycle();
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", std::string("Execute SAY;") + kLowMessage}));
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_fl"), "True");

  // A latch raised before silent mode stays raised.
  ASSERT_EQ(extension.ProcessCommand(command), 2);
  tms.PollCycle();
  EXPECT_TRUE(tms.Tire(1).AlertRaised);
}

struct ScreenRow {
  const char* name;
  const char* screen;
  bool switched;
};

void PrintTo(const ScreenRow& row, std::ostream* out) { *out << row.name; }

class ScreenScenario : public PluginTest, public ::testing::WithParamInterface<ScreenRow> {};

TEST_P(ScreenScenario, the_warning_screen_is_recognised_only_in_its_own_letter_case) {
  StartUpQuietly();
  host->screen = GetParam().screen;
  Reading(1, 100, 60);
  tms.PollCycle();
  EXPECT_EQ(HostCalls(), GetParam().switched ? (Calls{"GetInfo DWSCREEN", "Execute TMS"}) : Calls{"GetInfo DWSCREEN"});
  EXPECT_TRUE(tms.Tire(1).AlertRaised);  // an empty message still raises the latch
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenScenario,
                         ::testing::Values(ScreenRow{"the_warning_screen", "tms.skin", false},
                                           ScreenRow{"its_name_in_other_capitals", "TMS.skin", true},
                                           ScreenRow{"its_name_in_mixed_capitals", "Tms.Skin", true},
                                           ScreenRow{"no_name", "", true},
                                           ScreenRow{"another_screen", "main.skin", true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(PluginTest, a_reply_below_zero_kpa_ends_the_polling_and_keeps_the_table) {
  StartUpQuietly();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 65, 80);
  Reading(3, 100, 65);
  tms.PollCycle();
  host->calls.clear();
  model.commands.clear();

  Reading(1, 39, 0);  // the first polled position answers below 0 kPa
  for (int sensor = 2; sensor <= 5; ++sensor) Reading(sensor, 200, 200);
  tms.PollCycle();
  EXPECT_EQ(model.commands, std::vector<std::uint8_t>{33});  // no position after it is asked
  EXPECT_TRUE(tms.Link().LinkUp);
  EXPECT_EQ(tms.Tire(1).RawPressure, 140);
  EXPECT_EQ(tms.Tire(5).RawPressure, 140);
  EXPECT_TRUE(tms.PressureAlert);  // judged on the readings in the table
  EXPECT_TRUE(tms.Tire(3).AlertRaised);
  EXPECT_TRUE(HostCalls().empty());
}

TEST_F(PluginTest, no_reading_bytes_and_battery_bytes_are_stored_as_received) {
  StartUpQuietly();
  Reading(1, 255, 70, 0x85);
  Reading(2, 140, 255, 0xFF);
  Reading(3, 40, 40, 0x7F);
  tms.PollCycle();
  EXPECT_EQ(tms.Tire(1).RawPressure, 255);
  EXPECT_EQ(tms.Tire(1).RawTemperature, 70);
  EXPECT_EQ(tms.Tire(1).BatteryLevel, 5);
  EXPECT_EQ(tms.Tire(2).RawTemperature, 255);
  EXPECT_EQ(tms.Tire(2).BatteryLevel, 0);
  EXPECT_EQ(tms.Tire(3).BatteryLevel, 127);
  EXPECT_FALSE(tms.Tire(1).AlertRaised);  // no pressure reading: no pressure alert
  EXPECT_EQ(extension.ReturnLabel("tms_pressure_fl", ""), "--- KPa");
  EXPECT_EQ(extension.ReturnLabel("tms_temperature_fl", ""), "30\u00B0C");
  EXPECT_EQ(extension.ReturnSlider("tms_battery_fl"), 3276);
}

TEST_F(PluginTest, unplugging_resets_the_assigned_positions_and_replugging_announces_again) {
  WriteSettings("[SENSORS LOCATION]\r\nTire5=0\r\n");
  StartUpQuietly();
  for (int sensor = 1; sensor <= 4; ++sensor) Reading(sensor, 140, 65, 100);
  Reading(2, 100, 65, 100);
  tms.PollCycle();
  ASSERT_TRUE(tms.Tire(2).AlertRaised);
  host->calls.clear();

  // The receiver goes away while it is being asked: the read times out.
  receiver.respond = [&](std::span<const std::uint8_t>) -> std::optional<testing::FakeHidPlatform::Reply> {
    receiver.present = false;
    return std::nullopt;
  };
  tms.PollCycle();
  EXPECT_FALSE(tms.Link().LinkUp);
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  for (int position = 1; position <= 4; ++position) {
    EXPECT_EQ(tms.Tire(position).RawPressure, 255);
    EXPECT_EQ(tms.Tire(position).RawTemperature, 255);
    EXPECT_EQ(tms.Tire(position).BatteryLevel, 0);
    EXPECT_FALSE(tms.Tire(position).AlertRaised);
  }
  EXPECT_FALSE(tms.PressureAlert);
  tms.PollCycle();  // still away: one search per cycle, nothing else
  EXPECT_FALSE(tms.Link().LinkUp);
  EXPECT_TRUE(HostCalls().empty());

  receiver.present = true;
  receiver.respond = model.Responder();
  tms.PollCycle();
  EXPECT_TRUE(tms.Link().LinkUp);
  EXPECT_EQ(tms.Tire(1).RawPressure, 140);
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS"}));
}

TEST_F(PluginTest, sensor_numbers_outside_the_receivers_slots_are_no_sensor) {
  WriteSettings("[SENSORS LOCATION]\r\nTire1=6\r\nTire2=223\r\nTire3=300\r\nTire4=-2\r\nTire5=1\r\n");
  StartUpQuietly();
  Reading(1, 140, 65);
  tms.PollCycle();
  EXPECT_EQ(model.commands, std::vector<std::uint8_t>{33});
  for (int position = 1; position <= 4; ++position) EXPECT_EQ(tms.Tire(position).RawPressure, 255);
  EXPECT_EQ(tms.Tire(5).RawPressure, 140);
}

TEST_F(PluginTest, a_tick_during_a_running_cycle_is_skipped) {
  StartUpQuietly();
  Reading(1, 100, 60);
  int nestedTicks = 0;
  host->duringCall = [&] {
    ++nestedTicks;
    tms.TimerTick();  // a message pump inside a host call delivers the next tick
  };
  tms.TimerTick();
  EXPECT_EQ(nestedTicks, 2);  // GetInfo and Execute
  EXPECT_EQ(model.commands.size(), 5u);  // one cycle's five reads, not more
  EXPECT_FALSE(tms.CycleRunning());
  tms.TimerTick();
  EXPECT_EQ(model.commands.size(), 10u);
}

TEST_F(PluginTest, shut_down_closes_the_link_and_the_next_cycle_opens_it_again) {
  StartUpQuietly();
  tms.PollCycle();
  ASSERT_TRUE(tms.Link().LinkUp);
  const std::vector<NativeHandle> inOrder{tms.Link().DeviceHandle(), tms.Link().ReadHandle()};
  platform.ClearLog();
  tms.ShutDown();
  EXPECT_FALSE(tms.Link().LinkUp);
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_EQ(platform.ClosedFiles(), inOrder);
  tms.PollCycle();
  EXPECT_TRUE(tms.Link().LinkUp);
}

TEST_F(PluginTest, releasing_the_resources_closes_the_link_with_its_event_and_the_host_and_keeps_the_rest) {
  StartUpQuietly();
  std::string silent = "tms_silent";
  ASSERT_EQ(extension.ProcessCommand(silent), 2);
  Reading(1, 100, 60);
  tms.PollCycle();
  ASSERT_TRUE(tms.Link().LinkUp);

  tms.ReleaseResources();
  EXPECT_FALSE(tms.Link().LinkUp);
  EXPECT_EQ(platform.OpenFileHandles(), 0);
  EXPECT_EQ(platform.OpenEvents(), 0);
  EXPECT_EQ(tms.DashwellHost, nullptr);
  EXPECT_TRUE(tms.SilentMode);
  EXPECT_TRUE(tms.PressureAlert);
  EXPECT_EQ(tms.Tire(1).RawPressure, 100);

  StartUpQuietly();  // the thread's next object
  tms.PollCycle();
  EXPECT_TRUE(tms.Link().LinkUp);
  EXPECT_EQ(tms.Tire(1).RawPressure, 100);
}

TEST_F(PluginTest, without_a_receiver_each_cycle_searches_once_and_marks_no_reading) {
  receiver.present = false;
  platform.AddDevice("mouse", 0x046D, 0xC077);
  StartUpQuietly();
  platform.ClearLog();
  tms.PollCycle();
  tms.PollCycle();
  EXPECT_EQ(platform.Log(),
            (std::vector<std::string>{"open overlapped mouse", "attributes mouse", "close overlapped mouse",
                                      "open overlapped mouse", "attributes mouse", "close overlapped mouse"}));
  EXPECT_EQ(tms.Tire(1).RawPressure, 255);
  EXPECT_FALSE(tms.PressureAlert);
}

// A front end that creates a second object while the plug-in calls it: the
// second start-up replaces the host object, and the one being called must
// outlive its call.
TEST_F(PluginTest, a_start_up_inside_a_cycles_host_call_keeps_the_called_host_until_the_call_returns) {
  StartUpQuietly();
  Reading(1, 100, 60);
  bool restarted = false;
  host->duringCall = [&] {
    if (host->calls.back() != "Execute TMS" || std::exchange(restarted, true)) return;
    tms.StartUp();
  };
  tms.PollCycle();
  EXPECT_FALSE(host->destroyedDuringCall);
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", "GetInfo DWSKIN"}));
}

TEST_F(PluginTest, a_start_up_inside_the_start_ups_own_host_call_keeps_the_called_host_until_the_call_returns) {
  bool restarted = false;
  host->duringCall = [&] {
    if (std::exchange(restarted, true)) return;
    tms.StartUp();
  };
  StartUp();
  EXPECT_FALSE(host->destroyedDuringCall);
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSKIN", "GetInfo DWSKIN"}));
  EXPECT_EQ(tms.SkinPath, "C:\\Dashwell\\Skins\\Night\\");
}

TEST_F(PluginTest, start_up_fails_when_the_host_fails_to_tell_its_skin_folder) {
  host->failing = {"GetInfo DWSKIN"};
  EXPECT_THROW(StartUp(), HostCallFailed);
  EXPECT_TRUE(timer.intervals.empty());
  EXPECT_EQ(HostCalls(), Calls{"GetInfo DWSKIN"});
}

// Inside a cycle the host's results are not examined: a failed screen query
// reads as no screen, and a failed command does not stop the next.
TEST_F(PluginTest, failing_host_calls_in_a_cycle_neither_stop_it_nor_the_next_announcements) {
  WriteSettings("[MIN PRESSURE MESSAGE]\r\nTire1=low 1\r\nTire2=low 2\r\n");
  StartUpQuietly();
  host->failing = {"GetInfo DWSCREEN", "Execute TMS", "Execute SAY;low 1"};
  Reading(1, 100, 60);
  Reading(2, 100, 60);
  tms.PollCycle();
  EXPECT_EQ(HostCalls(), (Calls{"GetInfo DWSCREEN", "Execute TMS", "Execute SAY;low 1",  //
                                "GetInfo DWSCREEN", "Execute TMS", "Execute SAY;low 2"}));
  EXPECT_TRUE(tms.Tire(1).AlertRaised);
  EXPECT_TRUE(tms.Tire(2).AlertRaised);
}

}  // namespace
}  // namespace ventiq
