// The warnings beyond the limits, as the front end hears them: a leak, a low
// sensor battery and a lost receiver announced as a limit alert is, once per
// event, after the limit alerts of the cycle; silent mode; and the quiet
// period that holds back a limit alert's repeats.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/tests/plugin_fixture.h"

namespace ventiq {
namespace {

using Calls = std::vector<std::string>;

Calls Announced(const std::string& message) { return {"GetInfo DWSCREEN", "Execute TMS", "Execute SAY;" + message}; }

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Cycles on a clock of the test's own, ten seconds apart unless told otherwise.
class Announcements : public testing::PluginTest {
 protected:
  Announcements() { tms.SetHealthClock({[this] { return seconds; }, [] { return history::LocalTime{}; }}); }
  void StartUpWith(std::string_view settings) {
    WriteSettings(settings);
    StartUpQuietly();
  }
  Calls Cycle(std::int64_t step = 10) {
    seconds += step;
    host->calls.clear();
    tms.PollCycle();
    return HostCalls();
  }
  void AllFine() {
    for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 60, 100);  // 250 kPa at 20 C
  }

  std::int64_t seconds = 1000;
};

constexpr std::string_view kMessages =
    "[MIN PRESSURE MESSAGE]\r\nTire2=Front right low\r\nTire3=Rear right low\r\n"
    "[MAX TEMPERATURE MESSAGE]\r\nTire2=Front right hot\r\nTire3=Rear right hot\r\n"
    "[MAX PRESSURE ALERT]\r\nTire3=200\r\n";

TEST_F(Announcements, a_leak_is_announced_once_on_its_tire_with_its_message_and_again_after_it_ended) {
  StartUpWith(kMessages);
  AllFine();
  EXPECT_EQ(Cycle(), Calls{});
  Reading(3, 130, 60, 100);  // 225 kPa: 25 kPa lost since the last cycle, within the limits
  EXPECT_EQ(Cycle(), Announced("Rear right tire is losing pressure"));
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_leak_rr"), "True");
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_rr"), "False") << "no limit alert";
  EXPECT_EQ(Cycle(), Calls{}) << "once while it holds";
  EXPECT_EQ(Cycle(290), Calls{});
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_leak_rr"), "False") << "250 kPa left the five minutes";
  Reading(3, 140, 60, 100);  // pumped up
  EXPECT_EQ(Cycle(), Calls{});
  Reading(3, 130, 60, 100);  // and losing air again
  EXPECT_EQ(Cycle(), Announced("Rear right tire is losing pressure"));
}

TEST_F(Announcements, a_low_battery_and_a_lost_receiver_are_announced_once_per_event) {
  StartUpWith(kMessages);
  AllFine();
  Reading(5, 140, 60, 4);
  for (int cycle = 1; cycle <= 60; ++cycle) ASSERT_EQ(Cycle(), Calls{}) << cycle;
  EXPECT_EQ(Cycle(), Announced("Spare tire sensor battery is low")) << "ten minutes below 10 %";
  EXPECT_EQ(Cycle(), Calls{});

  receiver.present = false;
  // The link goes, and with it the readings: 10 to 50 s after the last one.
  for (int cycle = 1; cycle <= 5; ++cycle) ASSERT_EQ(Cycle(), Calls{}) << "within the minute: " << cycle;
  EXPECT_EQ(Cycle(), Announced("Tire pressure receiver is not answering")) << "a minute without a reading";
  EXPECT_EQ(Cycle(), Calls{});
  EXPECT_EQ(Cycle(100), Calls{});
  receiver.present = true;
  EXPECT_EQ(Cycle(), Calls{}) << "answering again ends it";
  receiver.present = false;
  for (int cycle = 1; cycle <= 6; ++cycle) Cycle();
  EXPECT_EQ(host->calls, Announced("Tire pressure receiver is not answering")) << "announced again, once";
}

TEST_F(Announcements, a_receiver_missing_from_the_start_is_announced_after_a_minute_and_never_without_sensors) {
  receiver.present = false;
  StartUpWith("");
  for (int cycle = 1; cycle < 6; ++cycle) ASSERT_EQ(Cycle(), Calls{}) << cycle;
  EXPECT_EQ(Cycle(), Announced("Tire pressure receiver is not answering"));

  // Without an assigned sensor nothing is asked of the receiver and nothing is missed.
  StartUpWith("[SENSORS LOCATION]\r\nTire1=0\r\nTire2=0\r\nTire3=0\r\nTire4=0\r\nTire5=0\r\n");
  for (int cycle = 1; cycle <= 12; ++cycle) ASSERT_EQ(Cycle(), Calls{}) << cycle;
}

// In one cycle: the limit alerts in position order as before, then the leaks
// and low batteries in position order, a tire's leak before its battery, then
// the receiver.
TEST_F(Announcements, the_limit_alerts_come_first_then_the_tires_warnings_in_position_order) {
  StartUpWith(kMessages);
  AllFine();
  Reading(1, 140, 60, 5);
  Reading(4, 140, 60, 5);
  for (int cycle = 1; cycle <= 60; ++cycle) Cycle();
  Reading(1, 130, 60, 5);   // front left: leaking, and its battery low from this cycle
  Reading(2, 100, 60, 100);  // front right: 150 kPa, below its limit, and 100 kPa lost: covered by the alert
  Reading(3, 171, 125, 100);  // rear right: too hot, at 327.5 kPa, the same cold pressure within 0.4 kPa
  Reading(4, 130, 60, 5);   // rear left: leaking, its battery low
  EXPECT_EQ(Cycle(), Join({Announced("Front right low"), Announced("Rear right hot"),
                           Announced("Front left tire is losing pressure"),
                           Announced("Front left tire sensor battery is low"),
                           Announced("Rear left tire is losing pressure"),
                           Announced("Rear left tire sensor battery is low")}));
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_leak_fr"), "True") << "the name answers; the alert spoke for it";
}

TEST_F(Announcements, silent_mode_announces_nothing_and_what_still_holds_comes_after_it) {
  StartUpWith(kMessages);
  AllFine();
  Cycle();
  std::string silent = "tms_silent";
  ASSERT_EQ(extension.ProcessCommand(silent), 2);
  Reading(3, 130, 60, 100);
  EXPECT_EQ(Cycle(), Calls{});
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_leak_rr"), "True");
  ASSERT_EQ(extension.ProcessCommand(silent), 2);
  EXPECT_EQ(Cycle(), Announced("Rear right tire is losing pressure"));
}

TEST_F(Announcements, a_warning_switched_off_or_without_a_message) {
  StartUpWith("[HEALTH WARNINGS]\r\nLeak=0\r\nLowBattery=-1\r\nLowBatteryMessage5=\r\n");
  AllFine();
  Reading(5, 140, 60, 4);
  Cycle();
  Reading(3, 130, 60, 100);
  Calls heard;
  for (int cycle = 1; cycle <= 60; ++cycle) {
    const Calls calls = Cycle();
    heard.insert(heard.end(), calls.begin(), calls.end());
  }
  EXPECT_EQ(heard, (Calls{"GetInfo DWSCREEN", "Execute TMS"})) << "no leak warning; the battery's switches the screen only";
}

TEST_F(Announcements, a_bad_value_of_the_section_takes_its_keys_default_and_keeps_the_others) {
  StartUpWith("[HEALTH WARNINGS]\r\nLeak=yes\r\nLeakMessage3=Rear right going flat\r\nQuietMinutes=-5\r\n");
  EXPECT_TRUE(tms.Warnings.Leak);
  EXPECT_EQ(tms.Warnings.QuietMinutes, 0);
  AllFine();
  Cycle();
  Reading(3, 130, 60, 100);
  EXPECT_EQ(Cycle(), Announced("Rear right going flat"));
}

// A tire hovering at its lower limit: out, back in, out again every twenty seconds.
TEST_F(Announcements, the_quiet_period_holds_back_a_repeat_of_the_same_tires_alert_and_lets_it_go_after) {
  StartUpWith(std::string(kMessages) + "[HEALTH WARNINGS]\r\nQuietMinutes=5\r\nLeak=0\r\n");
  AllFine();
  Cycle();
  Calls heard;
  for (int round = 0; round < 10; ++round) {  // 200 s
    Reading(2, 107, 60, 100);  // 167.5 kPa: below 170
    const Calls out = Cycle();
    heard.insert(heard.end(), out.begin(), out.end());
    EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_fr"), "True") << "the names answer as ever";
    EXPECT_EQ(extension.ReturnIndicatorEx("tms_pressure_alert"), "True");
    Reading(2, 108, 60, 100);  // 170 kPa: within
    Cycle();
  }
  EXPECT_EQ(heard, Announced("Front right low")) << "once in the five minutes from 1020 s";
  Reading(2, 107, 60, 100);
  EXPECT_EQ(Cycle(100), Calls{}) << "290 s after the announcement";
  Reading(2, 108, 60, 100);
  Cycle();
  Reading(2, 107, 60, 100);
  EXPECT_EQ(Cycle(), Announced("Front right low")) << "310 s after it";
  // The other kind of the same tire has a quiet period of its own.
  Reading(2, 108, 60, 100);
  Cycle();
  Reading(2, 108, 125, 100);
  EXPECT_EQ(Cycle(), Announced("Front right hot"));
}

TEST_F(Announcements, without_a_quiet_period_every_return_out_of_the_limits_is_announced) {
  StartUpWith(std::string(kMessages) + "[HEALTH WARNINGS]\r\nLeak=0\r\n");
  AllFine();
  Cycle();
  for (int round = 0; round < 3; ++round) {
    Reading(2, 107, 60, 100);
    EXPECT_EQ(Cycle(), Announced("Front right low")) << round;
    Reading(2, 108, 60, 100);
    Cycle();
  }
}

}  // namespace
}  // namespace ventiq
