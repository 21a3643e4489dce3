// The history file as the platform writes it: the header of a new file, one
// append per call, the rotation at its cap, and a folder that cannot be written.
#include "core/history_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
    "time,position,sensor,pressure_kpa,temperature_c,battery_pct,cold_pressure_kpa,alert,leak,battery_low,receiver\r\n";
constexpr char kRow[] = "2026-12-13T07:15:10+01:00,FL,1,250.0,25,100,244.1,none,0,0,\r\n";  // 61 bytes
constexpr std::uint64_t kCap = 5242880;  // 5 MB

TEST(HistoryFile, a_new_file_in_a_new_folder_starts_with_the_header_and_later_rows_follow_it) {
  TempFolder temp;
  const std::string folder = Utf8(temp.Path() / "Ventiq");
  ASSERT_TRUE(history::AppendHistory(folder, kRow));
  ASSERT_TRUE(history::AppendHistory(folder, std::string(kRow) + kRow));
  EXPECT_EQ(ReadBytes(folder + "/history.csv"), std::string(kHeaderLine) + kRow + kRow + kRow);
  EXPECT_FALSE(testing::Exists(folder + "/history.1.csv"));
}

TEST(HistoryFile, rows_that_would_pass_5_mb_go_into_a_new_file_after_the_old_one_becomes_history_1) {
  TempFolder temp;
  const std::string folder = Utf8(temp.Path() / "Ventiq");
  ASSERT_TRUE(history::AppendHistory(folder, kRow));
  const std::string file = folder + "/history.csv";
  // Exactly at the cap after the next row: still the same file.
  WriteBytes(file, std::string(kCap - 61 - 2, 'x') + "\r\n");
  ASSERT_TRUE(history::AppendHistory(folder, kRow));
  EXPECT_EQ(ReadBytes(file).size(), kCap);
  EXPECT_FALSE(testing::Exists(folder + "/history.1.csv"));

  WriteBytes(folder + "/history.1.csv", "an older rotation\r\n");
  ASSERT_TRUE(history::AppendHistory(folder, kRow));
  EXPECT_EQ(ReadBytes(file), std::string(kHeaderLine) + kRow);
  const std::string rotated = ReadBytes(folder + "/history.1.csv");
  EXPECT_EQ(rotated.size(), kCap) << "the older rotation is replaced";
  EXPECT_TRUE(rotated.ends_with(std::string("x\r\n") + kRow));
}

TEST(HistoryFile, a_folder_that_cannot_be_written_fails_the_append_and_leaves_nothing) {
  for (const std::string& folder : {testing::ReadOnlyFolder(), testing::ReadOnlyFolder() + "/Ventiq"}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(history::AppendHistory(folder, kRow));
    EXPECT_FALSE(testing::Exists(folder + "/history.csv"));
  }
  EXPECT_FALSE(history::AppendHistory("", kRow)) << "no folder, no file";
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
