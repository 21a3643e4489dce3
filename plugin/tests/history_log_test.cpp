// The history rows the poll cycle appends: which cycles write which rows, their
// fields, and what happens while the file cannot be written.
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

// 2026-12-13T07:15:00+01:00 plus the test's seconds.
history::LocalTime At(std::int64_t seconds) {
  return {2026, 12, 13, 7, 15 + static_cast<int>(seconds / 60), static_cast<int>(seconds % 60), 60};
}

class HistoryTest : public PluginTest {
 protected:
  HistoryTest() {
    tms.SetHealthClock({[this] { return seconds; }, [this] { return At(seconds); }});
    tms.SetHistoryAppend([this](std::string_view rows) { return history::AppendHistory(historyFolder, rows); });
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

TEST_F(HistoryTest, a_scripted_drive_leaves_one_row_per_change_and_per_receiver_event) {
  // The user's decimal separator is a comma; the file keeps its periods.
  SetUserDecimalSeparator(",");
  StartUpQuietly();
  SetUserDecimalSeparator(".");
  Reading(1, 140, 65, 100);  // 250 kPa, 25 C
  Reading(2, 141, 66, 90);   // 252.5 kPa, 26 C
  // Sensors 3 to 5 report no reading: as at start-up, so they never get a row.
  Cycle();  // 07:15:10 found
  Cycle();  // 07:15:20 nothing changed
  Reading(1, 96, 65, 100);  // 140 kPa: below the lower limit, and 108 kPa lost at once
  Cycle();  // 07:15:30
  receiver.present = false;
  Cycle();  // 07:15:40 the exchange fails: every reading resets
  Cycle();  // 07:15:50 the search fails
  receiver.present = true;
  Cycle();  // 07:16:00 found again, with fresh windows

  const std::vector<std::string> expected = {
      "time,position,sensor,pressure_kpa,temperature_c,battery_pct,cold_pressure_kpa,alert,leak,battery_low,receiver",
      "2026-12-13T07:15:10+01:00,RX,,,,,,,,,connected",
      // 351.325 x 293.15 / 298.15 - 101.325 = 244.108; 353.825 x 293.15 / 299.15 - 101.325 = 245.403
      "2026-12-13T07:15:10+01:00,FL,1,250.0,25,100,244.1,none,0,0,",
      "2026-12-13T07:15:10+01:00,FR,2,252.5,26,90,245.4,none,0,0,",
      // 241.325 x 293.15 / 298.15 - 101.325 = 135.953
      "2026-12-13T07:15:30+01:00,FL,1,140.0,25,100,136.0,pressure,1,0,",
      "2026-12-13T07:15:40+01:00,RX,,,,,,,,,not answering",
      "2026-12-13T07:15:40+01:00,FL,1,,,,,none,0,0,",
      "2026-12-13T07:15:40+01:00,FR,2,,,,,none,0,0,",
      "2026-12-13T07:15:50+01:00,RX,,,,,,,,,not found",
      "2026-12-13T07:16:00+01:00,RX,,,,,,,,,connected",
      "2026-12-13T07:16:00+01:00,FL,1,140.0,25,100,136.0,pressure,0,0,",
      "2026-12-13T07:16:00+01:00,FR,2,252.5,26,90,245.4,none,0,0,",
  };
  EXPECT_EQ(HistoryLines(), expected);
  const std::string bytes = ventiq::testing::ReadBytes(historyFolder + "/history.csv");
  EXPECT_TRUE(bytes.ends_with("none,0,0,\r\n")) << "every row is a whole CRLF line";
  EXPECT_EQ(tms.History().Pending(), "");
}

TEST_F(HistoryTest, a_low_battery_and_a_change_of_alert_give_rows_without_a_new_reading) {
  StartUpQuietly();
  Reading(1, 140, 65, 5);
  Cycle();
  Cycle();
  Cycle();  // the third low reading
  const std::vector<std::string> lines = HistoryLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "2026-12-13T07:15:10+01:00,FL,1,250.0,25,5,244.1,none,0,0,");
  EXPECT_EQ(lines[3], "2026-12-13T07:15:30+01:00,FL,1,250.0,25,5,244.1,none,0,1,");
}

TEST_F(HistoryTest, an_unwritable_folder_leaves_the_cycle_and_its_alerts_alone_and_is_retried_at_the_next_change) {
  WriteSettings("[MIN PRESSURE MESSAGE]\r\nTire1=Front left low\r\n");
  bool writable = false;
  int attempts = 0;
  tms.SetHistoryAppend([&](std::string_view rows) {
    ++attempts;
    return history::AppendHistory(writable ? historyFolder : ventiq::testing::ReadOnlyFolder() + "/Ventiq", rows);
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
  const std::vector<std::string> expected = {
      std::string(history::kHeader),
      "2026-12-13T07:15:10+01:00,RX,,,,,,,,,connected",
      "2026-12-13T07:15:10+01:00,FL,1,140.0,25,100,136.0,pressure,0,0,",
      // 142.5 kPa: 243.825 x 293.15 / 298.15 - 101.325 = 138.411
      "2026-12-13T07:15:30+01:00,FL,1,142.5,25,100,138.4,pressure,0,0,",
  };
  EXPECT_EQ(HistoryLines(), expected);
}

TEST(HistoryRows, fields_for_readings_and_for_none) {
  const history::LocalTime time{2026, 1, 2, 3, 4, 5, -210};
  const struct {
    int position;
    TireRowContent content;
    const char* expected;
  } rows[] = {
      {5, {7, 40, 0, 0, AlertKind::None, false, false}, "2026-01-02T03:04:05-03:30,ST,7,0.0,-40,0,26.1,none,0,0,"},
      {4, {4, 254, 254, 127, AlertKind::Temperature, true, true},
       "2026-01-02T03:04:05-03:30,RL,4,535.0,214,127,281.6,temperature,1,1,"},
      {3, {3, 255, 65, 50, AlertKind::None, false, false}, "2026-01-02T03:04:05-03:30,RR,3,,25,50,,none,0,0,"},
      {2, {0, 255, 255, 0, AlertKind::None, false, false}, "2026-01-02T03:04:05-03:30,FR,0,,,,,none,0,0,"},
  };
  for (const auto& row : rows) EXPECT_EQ(TireRow(time, row.position, row.content), std::string(row.expected) + "\r\n");
  EXPECT_EQ(ReceiverRow(time, history::ReceiverStatus::NotFound), "2026-01-02T03:04:05-03:30,RX,,,,,,,,,not found\r\n");
}

TEST(HistoryRows, rows_that_cannot_be_written_wait_whole_and_the_oldest_go_beyond_the_limit) {
  std::string file;
  bool writable = false;
  HistoryLog log([&](std::string_view rows) {
    if (!writable) return false;
    file += rows;
    return true;
  });
  std::array<TireRowContent, 5> tires{};
  log.StartAfresh(tires);
  const history::LocalTime time{2026, 12, 13, 7, 15, 0, 0};
  int cycles = 0;
  while (log.Pending().size() < HistoryLog::kMostPendingBytes - 200) {
    tires[0].pressure = static_cast<std::uint8_t>(100 + cycles++ % 2);
    log.Cycle(time, history::ReceiverStatus::Connected, tires);
  }
  for (int more = 0; more < 100; ++more) {
    tires[0].pressure = static_cast<std::uint8_t>(100 + cycles++ % 2);
    log.Cycle(time, history::ReceiverStatus::Connected, tires);
  }
  EXPECT_LE(log.Pending().size(), HistoryLog::kMostPendingBytes);
  EXPECT_TRUE(log.Pending().starts_with("2026-12-13T07:15:00+00:00,FL,0,")) << "a whole row first";
  writable = true;
  tires[0].pressure = 120;
  log.Cycle(time, history::ReceiverStatus::Connected, tires);
  EXPECT_EQ(log.Pending(), "");
  EXPECT_TRUE(file.ends_with("2026-12-13T07:15:00+00:00,FL,0,200.0,,0,,none,0,0,\r\n"));
  EXPECT_EQ(file.find("RX"), std::string::npos) << "the receiver row, the oldest, went first";
}

}  // namespace
}  // namespace ventiq
