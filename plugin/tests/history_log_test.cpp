// The history rows the poll cycle appends: where a run of polling starts and
// stops, which cycles write which rows, their fields, the trend as the front
// end is answered it, and what happens while the file cannot be written.
#include "plugin/history_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/history_file.h"
#include "core/tests/read_only_folder.h"
#include "core/tire_values.h"
#include "plugin/tests/plugin_fixture.h"

namespace ventiq {
namespace {

using testing::PluginTest;

// 2026-12-13T07:15:00+01:00 plus the test's seconds (within the hour).
history::LocalTime At(std::int64_t seconds) {
  return {2026, 12, 13, 7, 15 + static_cast<int>(seconds / 60), static_cast<int>(seconds % 60), 60};
}

constexpr char kHeaderLine[] =
    "time,position,sensor,pressure_kpa,temperature_c,battery_pct,cold_pressure_kpa,alert,leak,battery_low,receiver,"
    "trend_kpa_h";

class HistoryTest : public PluginTest {
 protected:
  HistoryTest() {
    tms.SetHealthClock({[this] { return seconds; }, [this] { return At(seconds); }});
    tms.SetHistoryAppend([this](const history::HistoryAppend& append) {
      return history::AppendHistory(historyFolder, append);
    });
  }
  void Cycle() {
    seconds += 10;
    tms.PollCycle();
  }
  std::vector<std::string> HistoryLines() const {
    return ventiq::testing::NonBlankLines(ventiq::testing::ReadBytes(historyFolder + "/history.csv"));
  }

  std::int64_t seconds = 0;
  std::string historyFolder = ventiq::testing::Utf8(folder.Path() / "Ventiq");
};

TEST_F(HistoryTest, a_scripted_drive_leaves_its_start_every_change_the_receivers_events_and_its_stop) {
  // The user's decimal separator is a comma; the file keeps its periods.
  SetUserDecimalSeparator(",");
  StartUpQuietly();
  SetUserDecimalSeparator(".");
  Reading(1, 140, 65, 100);  // 250 kPa, 25 C
  Reading(2, 141, 66, 90);   // 252.5 kPa, 26 C
  // Sensors 3 to 5 report no reading.
  Cycle();  // 07:15:10 found
  Cycle();  // 07:15:20 nothing changed
  Reading(1, 96, 65, 100);  // 140 kPa: below the lower limit, and 108 kPa lost at once
  Cycle();  // 07:15:30
  receiver.present = false;
  Cycle();  // 07:15:40 the exchange fails: every reading resets
  Cycle();  // 07:15:50 the search fails
  receiver.present = true;
  Cycle();  // 07:16:00 found again, with fresh windows
  EXPECT_EQ(tms.History().Pending(), "");
  tms.ReleaseResources();  // the last object gone: polling stops
  tms.ReleaseResources();

  const std::vector<std::string> expected = {
      kHeaderLine,
      "2026-12-13T07:15:10+01:00,START,,,,,,,,,,",
      "2026-12-13T07:15:10+01:00,RX,,,,,,,,,connected,",
      // 351.325 x 293.15 / 298.15 - 101.325 = 244.108; 353.825 x 293.15 / 299.15 - 101.325 = 245.403
      "2026-12-13T07:15:10+01:00,FL,1,250.0,25,100,244.1,none,0,0,,",
      "2026-12-13T07:15:10+01:00,FR,2,252.5,26,90,245.4,none,0,0,,",
      "2026-12-13T07:15:10+01:00,RR,3,,,,,none,0,0,,",
      "2026-12-13T07:15:10+01:00,RL,4,,,,,none,0,0,,",
      "2026-12-13T07:15:10+01:00,ST,5,,,,,none,0,0,,",
      // 241.325 x 293.15 / 298.15 - 101.325 = 135.953
      "2026-12-13T07:15:30+01:00,FL,1,140.0,25,100,136.0,pressure,1,0,,",
      "2026-12-13T07:15:40+01:00,RX,,,,,,,,,not answering,",
      "2026-12-13T07:15:40+01:00,FL,1,,,,,none,0,0,,",
      "2026-12-13T07:15:40+01:00,FR,2,,,,,none,0,0,,",
      "2026-12-13T07:15:50+01:00,RX,,,,,,,,,not found,",
      "2026-12-13T07:16:00+01:00,RX,,,,,,,,,connected,",
      "2026-12-13T07:16:00+01:00,FL,1,140.0,25,100,136.0,pressure,0,0,,",
      "2026-12-13T07:16:00+01:00,FR,2,252.5,26,90,245.4,none,0,0,,",
      "2026-12-13T07:16:00+01:00,STOP,,,,,,,,,,",
  };
  EXPECT_EQ(HistoryLines(), expected);
  const std::string bytes = ventiq::testing::ReadBytes(historyFolder + "/history.csv");
  EXPECT_TRUE(bytes.ends_with("STOP,,,,,,,,,,\r\n")) << "every row is a whole CRLF line";
}

TEST_F(HistoryTest, a_receiver_that_stops_answering_leaves_the_readings_held_and_writes_no_tire_row) {
  StartUpQuietly();
  Reading(1, 140, 65, 100);
  Cycle();  // 07:15:10
  // A reply that is no reading (one meant for another program's handle): the
  // link stays up and every tire keeps what it had.
  receiver.respond = [](std::span<const std::uint8_t>) {
    return std::optional<ventiq::testing::FakeHidPlatform::Reply>({{0, 3, 0, 0, 0}});  // learning's "sensor 3"
  };
  Cycle();  // 07:15:20
  Cycle();  // 07:15:30
  receiver.respond = model.Responder();
  Cycle();  // 07:15:40
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8], "2026-12-13T07:15:20+01:00,RX,,,,,,,,,not answering,");
  EXPECT_EQ(lines[9], "2026-12-13T07:15:40+01:00,RX,,,,,,,,,connected,");
  EXPECT_EQ(extension.ReturnLabel("tms_pressure_fl", ""), "250KPa");
}

TEST_F(HistoryTest, while_nothing_changes_the_receivers_row_is_written_again_every_five_minutes) {
  StartUpQuietly();
  for (int sensor = 1; sensor <= 5; ++sensor) Reading(sensor, 140, 60, 100);
  for (int cycle = 0; cycle < 35; ++cycle) Cycle();  // 07:15:10 to 07:21:00
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[7], "2026-12-13T07:15:10+01:00,ST,5,250.0,20,100,250.0,none,0,0,,");
  EXPECT_EQ(lines[8], "2026-12-13T07:20:10+01:00,RX,,,,,,,,,connected,") << "300 s after the last rows";
}

TEST_F(HistoryTest, a_low_battery_and_the_first_trend_give_rows_without_a_new_reading) {
  StartUpQuietly();
  Reading(1, 140, 65, 5);
  for (int cycle = 1; cycle <= 61; ++cycle) Cycle();  // 07:15:10 to 07:25:10
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], "2026-12-13T07:15:10+01:00,FL,1,250.0,25,5,244.1,none,0,0,,");
  EXPECT_EQ(lines[8], "2026-12-13T07:20:10+01:00,RX,,,,,,,,,connected,");
  // Ten minutes of readings below 10 %, and ten minutes of the same pressure: a trend of nothing.
  EXPECT_EQ(lines[9], "2026-12-13T07:25:10+01:00,FL,1,250.0,25,5,244.1,none,0,1,,0.000");
}

TEST_F(HistoryTest, a_new_file_after_the_rotation_begins_with_the_whole_state) {
  StartUpQuietly();
  Reading(1, 140, 60, 100);
  Reading(2, 141, 60, 100);
  Cycle();
  const std::string file = historyFolder + "/history.csv";
  ventiq::testing::WriteBytes(file, std::string(history::kRotateBytes - 2, 'x') + "\r\n");
  Reading(1, 139, 60, 100);
  Cycle();  // 07:15:20
  EXPECT_EQ(HistoryLines(), (std::vector<std::string>{
                                kHeaderLine,
                                "2026-12-13T07:15:20+01:00,RX,,,,,,,,,connected,",
                                "2026-12-13T07:15:20+01:00,FL,1,247.5,20,100,247.5,none,0,0,,",
                                "2026-12-13T07:15:20+01:00,FR,2,252.5,20,100,252.5,none,0,0,,",
                                "2026-12-13T07:15:20+01:00,RR,3,,,,,none,0,0,,",
                                "2026-12-13T07:15:20+01:00,RL,4,,,,,none,0,0,,",
                                "2026-12-13T07:15:20+01:00,ST,5,,,,,none,0,0,,",
                            }));
  EXPECT_TRUE(ventiq::testing::ReadBytes(historyFolder + "/history.1.csv").ends_with("x\r\n"));
}

TEST_F(HistoryTest, an_unwritable_folder_leaves_the_cycle_and_its_alerts_alone_and_is_retried_at_the_next_change) {
  WriteSettings("[MIN PRESSURE MESSAGE]\r\nTire1=Front left low\r\n");
  bool writable = false;
  int attempts = 0;
  tms.SetHistoryAppend([&](const history::HistoryAppend& append) {
    ++attempts;
    return history::AppendHistory(writable ? historyFolder : ventiq::testing::ReadOnlyFolder() + "/Ventiq", append);
  });
  StartUpQuietly();
  Reading(1, 96, 65, 100);
  Cycle();
  EXPECT_EQ(HostCalls(), (std::vector<std::string>{"GetInfo DWSCREEN", "Execute TMS", "Execute SAY;Front left low"}));
  EXPECT_EQ(extension.ReturnIndicatorEx("tms_alert_fl"), "True");
  EXPECT_EQ(attempts, 1);
  Cycle();
  EXPECT_EQ(attempts, 1) << "no change, no attempt";
  EXPECT_FALSE(ventiq::testing::Exists(historyFolder + "/history.csv"));

  writable = true;
  Reading(1, 97, 65, 100);
  Cycle();
  EXPECT_EQ(attempts, 2);
  // What waited comes first, with its own time; the new file then has the whole state at 07:15:30.
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], "2026-12-13T07:15:10+01:00,START,,,,,,,,,,");
  EXPECT_EQ(lines[3], "2026-12-13T07:15:10+01:00,FL,1,140.0,25,100,136.0,pressure,0,0,,");
  EXPECT_EQ(lines[8], "2026-12-13T07:15:30+01:00,RX,,,,,,,,,connected,");
  // 142.5 kPa: 243.825 x 293.15 / 298.15 - 101.325 = 138.411
  EXPECT_EQ(lines[9], "2026-12-13T07:15:30+01:00,FL,1,142.5,25,100,138.4,pressure,0,0,,");
}

TEST(HistoryRows, fields_for_readings_and_for_none) {
  const history::LocalTime time{2026, 1, 2, 3, 4, 5, -210};
  const struct {
    int position;
    TireRowContent content;
    const char* expected;
  } rows[] = {
      {5, {7, 40, 0, 0, AlertKind::None, false, false, {}}, "2026-01-02T03:04:05-03:30,ST,7,0.0,-40,0,26.1,none,0,0,,"},
      {4, {4, 254, 254, 127, AlertKind::Temperature, true, true, -0.57115},
       "2026-01-02T03:04:05-03:30,RL,4,535.0,214,127,281.6,temperature,1,1,,-0.571"},
      {3, {3, 255, 65, 50, AlertKind::None, false, false, 12.3456}, "2026-01-02T03:04:05-03:30,RR,3,,25,50,,none,0,0,,12.346"},
      {2, {0, 255, 255, 0, AlertKind::None, false, false, {}}, "2026-01-02T03:04:05-03:30,FR,0,,,,,none,0,0,,"},
  };
  for (const auto& row : rows) EXPECT_EQ(TireRow(time, row.position, row.content), std::string(row.expected) + "\r\n");
  EXPECT_EQ(ReceiverRow(time, history::ReceiverStatus::NotFound), "2026-01-02T03:04:05-03:30,RX,,,,,,,,,not found,\r\n");
  EXPECT_EQ(MarkRow(time, history::kStartRow), "2026-01-02T03:04:05-03:30,START,,,,,,,,,,\r\n");
  EXPECT_EQ(MarkRow(time, history::kStopRow), "2026-01-02T03:04:05-03:30,STOP,,,,,,,,,,\r\n");
}

TEST(HistoryRows, a_trend_counts_as_changed_when_its_text_changes_in_any_unit) {
  const auto with = [](std::optional<double> trend) {
    TireRowContent content;
    content.trendKpaPerHour = trend;
    return content;
  };
  const struct {
    std::optional<double> a, b;
    bool same;
  } cases[] = {
      {{}, {}, true},
      {{}, 0.0, false},         // none, then a trend of nothing
      {0.1, 0.2, true},         // "0KPa/h", "0.00Bar/h", "0.0PSI/h" both
      {0.2, 0.4, false},        // 0.4 kPa/h is 0.06 psi/h: "+0.1PSI/h"
      {-12.1, -12.2, true},     // "-12KPa/h", "-0.12Bar/h", "-1.8PSI/h" both
      {-12.1, -12.6, false},    // "-13KPa/h"
      {-0.3, 0.3, true},        // both round to nothing in every unit, where no sign is shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.value_or(999)) + " " + std::to_string(c.b.value_or(999)));
    EXPECT_EQ(with(c.a) == with(c.b), c.same);
  }
}

TEST(HistoryRows, rows_that_cannot_be_written_wait_whole_and_the_oldest_go_beyond_the_limit) {
  std::string file;
  bool writable = false;
  HistoryLog log([&](const history::HistoryAppend& append) {
    if (!writable) return false;
    file += std::string(append.waiting) + std::string(append.rows);
    return true;
  });
  std::array<TireRowContent, 5> tires{};
  log.StartAfresh(tires);
  const history::LocalTime time{2026, 12, 13, 7, 15, 0, 0};
  int cycles = 0;
  while (log.Pending().size() < HistoryLog::kMostPendingBytes - 200) {
    tires[0].pressure = static_cast<std::uint8_t>(100 + cycles++ % 2);
    log.Cycle(time, cycles, history::ReceiverStatus::Connected, tires);
  }
  for (int more = 0; more < 100; ++more) {
    tires[0].pressure = static_cast<std::uint8_t>(100 + cycles++ % 2);
    log.Cycle(time, cycles, history::ReceiverStatus::Connected, tires);
  }
  EXPECT_LE(log.Pending().size(), HistoryLog::kMostPendingBytes);
  EXPECT_TRUE(log.Pending().starts_with("2026-12-13T07:15:00+00:00,FL,0,")) << "a whole row first";
  writable = true;
  tires[0].pressure = 120;
  log.Cycle(time, cycles, history::ReceiverStatus::Connected, tires);
  EXPECT_EQ(log.Pending(), "");
  EXPECT_TRUE(file.ends_with("2026-12-13T07:15:00+00:00,FL,0,200.0,,0,,none,0,0,,\r\n"));
  EXPECT_EQ(file.find("START"), std::string::npos) << "the run's first rows, the oldest, went first";
}

}  // namespace
}  // namespace ventiq
