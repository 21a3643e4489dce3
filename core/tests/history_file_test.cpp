// The history file as the platform writes it: the header and the whole state
// in a new file, one append per call, the rotation at its cap, two writers at
// once, the two files read as of one moment, and a folder that cannot be written.
#include "core/history_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/history_format.h"
#include "core/tests/read_only_folder.h"
#include "core/tire_health.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::Utf8;
using testing::WriteBytes;

constexpr char kHeaderLine[] =
    "time,position,sensor,pressure_kpa,temperature_c,battery_pct,cold_pressure_kpa,alert,leak,battery_low,receiver,"
    "trend_kpa_h\r\n";
constexpr char kRow[] = "2026-12-13T07:15:10+01:00,FL,1,250.0,25,100,244.1,none,0,0,,\r\n";  // 62 bytes
// What a writer would put at the top of a new file in place of kRow.
constexpr char kState[] =
    "2026-12-13T07:15:10+01:00,RX,,,,,,,,,connected,\r\n2026-12-13T07:15:10+01:00,FL,1,250.0,25,100,244.1,none,0,0,,\r\n";
constexpr std::uint64_t kCap = 5242880;  // 5 MB

TEST(HistoryFile, a_new_file_in_a_new_folder_starts_with_the_header_and_the_state_and_later_rows_follow_it) {
  TempFolder temp;
  const std::string folder = Utf8(temp.Path() / "Ventiq");
  ASSERT_TRUE(history::AppendHistory(folder, {{}, kRow, kState}));
  ASSERT_TRUE(history::AppendHistory(folder, {kRow, kRow, kState}));
  EXPECT_EQ(ReadBytes(folder + "/history.csv"), std::string(kHeaderLine) + kState + kRow + kRow);
  EXPECT_FALSE(testing::Exists(folder + "/history.1.csv"));
}

TEST(HistoryFile, rows_that_would_pass_5_mb_go_into_a_new_file_after_the_old_one_becomes_history_1) {
  TempFolder temp;
  const std::string folder = Utf8(temp.Path() / "Ventiq");
  ASSERT_TRUE(history::AppendHistory(folder, {{}, kRow, kState}));
  const std::string file = folder + "/history.csv";
  // Exactly at the cap after the next row: still the same file.
  WriteBytes(file, std::string(kCap - 62 - 2, 'x') + "\r\n");
  ASSERT_TRUE(history::AppendHistory(folder, {{}, kRow, kState}));
  EXPECT_EQ(ReadBytes(file).size(), kCap);
  EXPECT_FALSE(testing::Exists(folder + "/history.1.csv"));

  WriteBytes(folder + "/history.1.csv", "an older rotation\r\n");
  ASSERT_TRUE(history::AppendHistory(folder, {{}, kRow, kState}));
  EXPECT_EQ(ReadBytes(file), std::string(kHeaderLine) + kState) << "the new file stands on its own";
  const std::string rotated = ReadBytes(folder + "/history.1.csv");
  EXPECT_EQ(rotated.size(), kCap) << "the older rotation is replaced";
  EXPECT_TRUE(rotated.ends_with(std::string("x\r\n") + kRow));
}

TEST(HistoryFile, an_append_waits_for_the_folders_lock_or_writes_nothing) {
  TempFolder temp;
  const std::string folder = Utf8(temp.Path() / "Ventiq");
  ASSERT_TRUE(history::AppendHistory(folder, {{}, kRow, kRow}));
  std::optional<history::HistoryFolderLock> held(std::in_place, folder, 0u);
  ASSERT_TRUE(held->Acquired());
  // Another writer, as another front end would be: the lock belongs to this thread.
  bool appended = true;
  std::thread([&] { appended = history::AppendHistory(folder, {{}, kRow, kRow}); }).join();
  EXPECT_FALSE(appended) << "no wait: nothing written while another holds the lock";
  EXPECT_EQ(ReadBytes(folder + "/history.csv"), std::string(kHeaderLine) + kRow);
  bool locked = true;
  std::thread([&] { locked = history::HistoryFolderLock(folder, 0).Acquired(); }).join();
  EXPECT_FALSE(locked);

  std::thread waiter([&] { appended = history::AppendHistory(folder, {{}, kRow, kRow}, 10000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  held.reset();
  waiter.join();
  EXPECT_TRUE(appended) << "written once the lock was free";
  EXPECT_EQ(ReadBytes(folder + "/history.csv"), std::string(kHeaderLine) + kRow + kRow);
}

// Front ends (a 32-bit and a 64-bit one, or two threads of one) find the file
// over its cap at the same moment: it is rotated once, and no row of any, nor
// the file that became history.1.csv, is lost.
TEST(HistoryFile, writers_at_the_cap_rotate_once_and_lose_no_row) {
  constexpr int kRounds = 6;
  constexpr int kWriters = 4;
  constexpr int kRowsEach = 20;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    TempFolder temp;
    const std::string folder = Utf8(temp.Path() / "Ventiq");
    ASSERT_TRUE(history::AppendHistory(folder, {{}, kRow, kRow}));
    // The first row of any writer takes the file past its cap.
    const std::string full =
        std::string(kHeaderLine) + std::string(kCap - 2 - (sizeof kHeaderLine - 1) - 2, 'x') + "\r\n";
    WriteBytes(folder + "/history.csv", full);

    std::atomic<int> ready{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      writers.emplace_back([&, writer] {
        ++ready;
        while (ready.load() < kWriters) std::this_thread::yield();
        for (int i = 0; i < kRowsEach; ++i) {
          const std::string row = "w" + std::to_string(writer) + "r" + std::to_string(i) + "\r\n";
          // Each writer waits its turn here, so that every row must arrive.
          while (!history::AppendHistory(folder, {{}, row, row}, 1000)) std::this_thread::yield();
        }
      });
    }
    for (std::thread& writer : writers) writer.join();

    const std::string rotated = ReadBytes(folder + "/history.1.csv");
    EXPECT_EQ(rotated.size(), full.size()) << "the full file became history.1.csv and stayed";
    std::map<std::string, int> rows;
    for (const std::string& line : testing::NonBlankLines(ReadBytes(folder + "/history.csv"))) ++rows[line];
    for (int writer = 0; writer < kWriters; ++writer) {
      for (int i = 0; i < kRowsEach; ++i) {
        const std::string row = "w" + std::to_string(writer) + "r" + std::to_string(i);
        EXPECT_EQ(rows[row], 1) << row;
      }
    }
  }
}

TEST(HistoryFile, both_files_are_read_and_a_missing_one_reads_as_none) {
  TempFolder temp;
  const std::string folder = Utf8(temp.Path() / "Ventiq");
  EXPECT_FALSE(history::ReadHistoryFiles(folder).current.has_value());
  EXPECT_FALSE(history::ReadHistoryFiles(folder).rotated.has_value());
  ASSERT_TRUE(history::AppendHistory(folder, {{}, kRow, kRow}));
  history::HistoryFiles files = history::ReadHistoryFiles(folder);
  EXPECT_EQ(files.current, std::string(kHeaderLine) + kRow);
  EXPECT_FALSE(files.rotated.has_value());
  WriteBytes(folder + "/history.1.csv", "older\r\n");
  files = history::ReadHistoryFiles(folder);
  EXPECT_EQ(files.rotated, "older\r\n");
  EXPECT_EQ(files.current, std::string(kHeaderLine) + kRow);
}

TEST(HistoryFile, a_folder_that_cannot_be_written_fails_the_append_and_leaves_nothing) {
  for (const std::string& folder : {testing::ReadOnlyFolder(), testing::ReadOnlyFolder() + "/Ventiq"}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(history::AppendHistory(folder, {{}, kRow, kRow}));
    EXPECT_FALSE(testing::Exists(folder + "/history.csv"));
  }
  EXPECT_FALSE(history::AppendHistory("", {{}, kRow, kRow})) << "no folder, no file";
}

TEST(HistoryFile, local_time_in_iso_8601_with_its_offset) {
  const struct {
    history::LocalTime time;
    const char* expected;
  } rows[] = {
      {{2026, 12, 13, 7, 15, 7, 60}, "2026-12-13T07:15:07+01:00"},
      {{2026, 6, 1, 23, 59, 59, 0}, "2026-06-01T23:59:59+00:00"},
      {{2027, 1, 2, 3, 4, 5, -210}, "2027-01-02T03:04:05-03:30"},
      {{2026, 3, 29, 2, 0, 0, 345}, "2026-03-29T02:00:00+05:45"},
  };
  for (const auto& row : rows) EXPECT_EQ(history::IsoLocalTime(row.time), row.expected);
}

TEST(HistoryFile, local_now_is_a_plausible_moment_with_a_whole_offset) {
  const history::LocalTime now = history::LocalNow();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(std::abs(now.offsetMinutes), 14 * 60);
}

TEST(TireHealthFigures, cold_pressure_and_the_trend_window) {
  // 250 kPa at 25 C: 351.325 x 293.15 / 298.15 - 101.325
  EXPECT_NEAR(ColdPressureKpa(250.0, 25.0), 244.108, 0.001);
  EXPECT_NEAR(ColdPressureKpa(250.0, 20.0), 250.0, 1e-9);
  // 0 kPa at -40 C: 101.325 x 293.15 / 233.15 - 101.325
  EXPECT_NEAR(ColdPressureKpa(0.0, -40.0), 26.075, 0.001);

  // +1 kPa a minute for 30 minutes, after a reading 31 minutes back that the window leaves out.
  std::vector<TrendSample> samples = {{-60, 500.0}};
  for (int minute = 0; minute <= 30; ++minute) samples.push_back({minute * 60, 200.0 + minute});
  ASSERT_TRUE(PressureTrendPerHour(samples).has_value());
  EXPECT_NEAR(*PressureTrendPerHour(samples), 60.0, 1e-9);
  // Less than ten minutes of readings: none.
  const std::vector<TrendSample> short_span = {{0, 200.0}, {300, 201.0}, {599, 202.0}};
  EXPECT_FALSE(PressureTrendPerHour(short_span).has_value());
  const std::vector<TrendSample> ten_minutes = {{0, 210.0}, {600, 200.0}};
  EXPECT_NEAR(PressureTrendPerHour(ten_minutes).value_or(0), -60.0, 1e-9);
}

}  // namespace
}  // namespace ventiq
