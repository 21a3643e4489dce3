#include "config/history_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/tire_values.h"

namespace ventiq::history {
namespace {

// 2026-12-13T06:15:07Z, worked out with `date -u -d ... +%s`.
constexpr std::int64_t kSunday0615 = 1797142507;

// A tire row as the plug-in writes it: the receiver column empty, its trend answer last.
constexpr std::string_view kFullRow = "2026-12-13T07:15:07+01:00,FL,1,247.5,25,80,240.1,none,0,0,,-0.571";

std::string Header() { return std::string(kHeader) + "\n"; }

// ---- lines ----

struct LineCase {
  const char* what;
  std::string line;
  LineKind kind;
};

std::string Replaced(int column, std::string_view with) {
  std::string line(kFullRow);
  std::size_t start = 0;
  for (int i = 0; i < column; ++i) start = line.find(',', start) + 1;
  const std::size_t end = line.find(',', start);
  return line.replace(start, (end == std::string::npos ? line.size() : end) - start, with);
}

TEST(HistoryLine, TableOfLines) {
  const std::vector<LineCase> cases = {
      {"header", std::string(kHeader), LineKind::Header},
      {"header with CR", std::string(kHeader) + "\r", LineKind::Header},
      {"header of a file from before the trend column", std::string(kHeaderWithoutTrend), LineKind::Header},
      {"full tire row", std::string(kFullRow), LineKind::Data},
      {"tire row with CR", std::string(kFullRow) + "\r", LineKind::Data},
      {"tire row from before the trend column", "2026-12-13T07:15:07+01:00,FL,1,247.5,25,80,240.1,none,0,0,",
       LineKind::Data},
      {"time empty", Replaced(0, ""), LineKind::Malformed},
      {"position empty", Replaced(1, ""), LineKind::Malformed},
      {"sensor empty", Replaced(2, ""), LineKind::Data},
      {"pressure empty", Replaced(3, ""), LineKind::Data},
      {"temperature empty", Replaced(4, ""), LineKind::Data},
      {"battery empty", Replaced(5, ""), LineKind::Data},
      {"cold pressure empty", Replaced(6, ""), LineKind::Data},
      {"alert empty", Replaced(7, ""), LineKind::Data},
      {"leak empty", Replaced(8, ""), LineKind::Data},
      {"battery low empty", Replaced(9, ""), LineKind::Data},
      {"receiver on a tire row", Replaced(10, "connected"), LineKind::Data},
      {"trend empty", Replaced(11, ""), LineKind::Data},
      {"positive trend", Replaced(11, "12.346"), LineKind::Data},
      {"trend with a decimal comma", Replaced(11, "0,571"), LineKind::Malformed},
      {"trend not a number", Replaced(11, "-0.5KPa/h"), LineKind::Malformed},
      {"decimal comma splits the pressure", Replaced(3, "247,5"), LineKind::Malformed},
      {"decimal comma in cold pressure", Replaced(6, "240,1"), LineKind::Malformed},
      {"one field short", "2026-12-13T07:15:07+01:00,FL,1,247.5,25,80,240.1,none,0,0", LineKind::Malformed},
      {"one field too many", std::string(kFullRow) + ",", LineKind::Malformed},
      {"blank instead of a number", Replaced(3, " 247.5"), LineKind::Malformed},
      {"not a number", Replaced(3, "abc"), LineKind::Malformed},
      {"nan", Replaced(3, "nan"), LineKind::Malformed},
      {"number with trailing text", Replaced(4, "25C"), LineKind::Malformed},
      {"exponent", Replaced(3, "2.475e2"), LineKind::Malformed},
      {"period without digits", Replaced(3, "247."), LineKind::Malformed},
      {"plus sign", Replaced(4, "+25"), LineKind::Malformed},
      {"minus alone", Replaced(4, "-"), LineKind::Malformed},
      {"negative temperature", Replaced(4, "-12"), LineKind::Data},
      {"more decimals than written", Replaced(3, "247.125"), LineKind::Data},
      {"unknown position", Replaced(1, "XX"), LineKind::Malformed},
      {"position in small letters", Replaced(1, "fl"), LineKind::Malformed},
      {"unknown alert", Replaced(7, "low"), LineKind::Malformed},
      {"leak neither 0 nor 1", Replaced(8, "2"), LineKind::Malformed},
      {"unknown receiver status", Replaced(10, "lost"), LineKind::Malformed},
      {"negative sensor", Replaced(2, "-1"), LineKind::Malformed},
      {"time without offset", Replaced(0, "2026-12-13T07:15:07"), LineKind::Malformed},
      {"time with a blank for T", Replaced(0, "2026-12-13 07:15:07+01:00"), LineKind::Malformed},
      {"30 February", Replaced(0, "2026-02-30T07:15:07+01:00"), LineKind::Malformed},
      {"hour 24", Replaced(0, "2026-12-13T24:00:00+01:00"), LineKind::Malformed},
      {"29 February of a leap year", Replaced(0, "2028-02-29T07:15:07+01:00"), LineKind::Data},
      {"receiver lost", "2026-12-13T07:15:07+01:00,RX,,,,,,,,,not found,", LineKind::Data},
      {"receiver lost, before the trend column", "2026-12-13T07:15:07+01:00,RX,,,,,,,,,not found", LineKind::Data},
      {"receiver row without status", "2026-12-13T07:15:07+01:00,RX,,,,,,,,,,", LineKind::Malformed},
      {"receiver row with a reading", "2026-12-13T07:15:07+01:00,RX,,250.0,,,,,,,connected,", LineKind::Malformed},
      {"start", "2026-12-13T07:15:07+01:00,START,,,,,,,,,,", LineKind::Data},
      {"stop", "2026-12-13T07:15:07+01:00,STOP,,,,,,,,,,", LineKind::Data},
      {"start with a receiver status", "2026-12-13T07:15:07+01:00,START,,,,,,,,,connected,", LineKind::Malformed},
      {"stop with a trend", "2026-12-13T07:15:07+01:00,STOP,,,,,,,,,,1.000", LineKind::Malformed},
      {"start in small letters", "2026-12-13T07:15:07+01:00,start,,,,,,,,,,", LineKind::Malformed},
      {"empty line", "", LineKind::Malformed},
      {"binary junk", std::string("\x01\xff,\x00,", 5), LineKind::Malformed},
  };
  for (const LineCase& c : cases) EXPECT_EQ(ParseLine(c.line).kind, c.kind) << c.what;
}

TEST(HistoryLine, FieldsOfAFullRow) {
  const Row row = ParseLine(kFullRow).row;
  EXPECT_EQ(row.time, kSunday0615);
  EXPECT_EQ(row.offsetMinutes, 60);
  EXPECT_EQ(row.position, 1);
  EXPECT_EQ(row.sensor, 1);
  EXPECT_FLOAT_EQ(row.pressureKpa, 247.5f);
  EXPECT_FLOAT_EQ(row.temperatureC, 25.0f);
  EXPECT_FLOAT_EQ(row.batteryPct, 80.0f);
  EXPECT_FLOAT_EQ(row.coldPressureKpa, 240.1f);
  EXPECT_EQ(row.alert, 0);
  EXPECT_FALSE(row.leak);
  EXPECT_FALSE(row.batteryLow);
  EXPECT_EQ(row.receiver, -1);
  EXPECT_EQ(row.kind, RowKind::Tire);
  EXPECT_FLOAT_EQ(row.trendKpaPerHour, -0.571f);

  EXPECT_FLOAT_EQ(ParseLine(Replaced(4, "-12.5")).row.temperatureC, -12.5f);
  EXPECT_FLOAT_EQ(ParseLine(Replaced(3, "0.0")).row.pressureKpa, 0.0f);
  EXPECT_FLOAT_EQ(ParseLine(Replaced(3, "247.125")).row.pressureKpa, 247.125f);

  const Row spare = ParseLine("2026-12-13T07:15:07-03:30,ST,5,,-5,,,temperature,1,1,not answering,").row;
  EXPECT_EQ(spare.time, kSunday0615 + 4 * 3600 + 30 * 60);  // 10:45:07Z
  EXPECT_EQ(spare.offsetMinutes, -210);
  EXPECT_EQ(spare.position, 5);
  EXPECT_FALSE(Has(spare.pressureKpa));
  EXPECT_FLOAT_EQ(spare.temperatureC, -5.0f);
  EXPECT_FALSE(Has(spare.batteryPct));
  EXPECT_EQ(spare.alert, 2);
  EXPECT_TRUE(spare.leak);
  EXPECT_TRUE(spare.batteryLow);
  EXPECT_EQ(spare.receiver, 2);
  EXPECT_FALSE(Has(spare.trendKpaPerHour));

  const Row receiver = ParseLine("2026-12-13T07:15:07+01:00,RX,,,,,,,,,not found,").row;
  EXPECT_EQ(receiver.kind, RowKind::Receiver);
  EXPECT_EQ(receiver.position, 0);
  EXPECT_EQ(receiver.receiver, 1);
  EXPECT_EQ(ParseLine("2026-12-13T07:15:07+01:00,START,,,,,,,,,,").row.kind, RowKind::Start);
  EXPECT_EQ(ParseLine("2026-12-13T07:15:07+01:00,STOP,,,,,,,,,,").row.kind, RowKind::Stop);
  const Row old = ParseLine("2026-12-13T07:15:07+01:00,FL,1,247.5,25,80,240.1,none,0,0,").row;
  EXPECT_FLOAT_EQ(old.pressureKpa, 247.5f);
  EXPECT_FALSE(Has(old.trendKpaPerHour)) << "no trend column, no trend";
}

TEST(HistoryLine, TimesWrittenInTheFilesForm) {
  // 1797156000 is 2026-12-13T10:00:00Z.
  EXPECT_EQ(FormatTime(1797156000, 60), "2026-12-13T11:00:00+01:00");
  EXPECT_EQ(FormatTime(1797156000, -330), "2026-12-13T04:30:00-05:30");
  EXPECT_EQ(FormatTime(1797156000 - 10 * 3600 - 1, 0), "2026-12-12T23:59:59+00:00");
  EXPECT_EQ(FormatTime(951782400, 0), "2000-02-29T00:00:00+00:00");
  const auto back = ParseTime(FormatTime(1797156000, -330));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->utc, 1797156000);
  EXPECT_EQ(back->offsetMinutes, -330);
}

TEST(HistoryFile, PartialLastLineAndMalformedLinesAreCountedNotFatal) {
  History history;
  AppendFileText(history, Header() +
                              "2026-12-13T07:15:07+01:00,FL,1,247.5,25,80,240.1,none,0,0,,\r\n"
                              "\n"
                              "2026-12-13T07:15:17+01:00,FL,1,247,5,25,80,240.1,none,0,0,,\n"
                              "2026-12-13T07:15:27+01:00,FR,2,250.0,26,90,241.0,none,0,0,,\n"
                              "2026-12-13T07:15:37+01:00,RR,3,25");
  ASSERT_EQ(history.rows.size(), 2u);
  EXPECT_EQ(history.rows[0].position, 1);
  EXPECT_EQ(history.rows[1].position, 2);
  // The decimal-comma line and the line still being written.
  EXPECT_EQ(history.skippedLines, 2);
}

// 2026-12-13T06:20:07Z, five minutes after the rows below.
constexpr std::int64_t kReadAt = kSunday0615 + 5 * 60;

TEST(HistoryFile, RotatedFileIsReadFirstAndMissingFilesAreNoHistory) {
  HistoryFiles files{Header() + "2026-12-13T07:15:07+01:00,FL,1,240.0,25,80,240.1,none,0,0,,\n",
                     Header() + "2026-12-13T07:20:07+01:00,FL,1,230.0,25,80,230.1,none,0,0,,\n"};
  const History both = LoadHistory(files, kReadAt);
  EXPECT_TRUE(both.found);
  ASSERT_EQ(both.rows.size(), 2u);
  EXPECT_FLOAT_EQ(both.rows[0].pressureKpa, 240.0f);
  EXPECT_FLOAT_EQ(both.rows[1].pressureKpa, 230.0f);
  EXPECT_EQ(both.futureRows, 0) << "a row at the moment of reading is not after it";

  files.rotated.reset();
  EXPECT_EQ(LoadHistory(files, kReadAt).rows.size(), 1u);
  files.current.reset();
  const History none = LoadHistory(files, kReadAt);
  EXPECT_FALSE(none.found);
  EXPECT_TRUE(none.rows.empty());

  EXPECT_EQ(FileInFolder("C:\\Users\\me\\AppData\\Local\\Ventiq", "history.csv"),
            "C:\\Users\\me\\AppData\\Local\\Ventiq\\history.csv");
  EXPECT_EQ(FileInFolder("/h/", "history.csv"), "/h/history.csv");
}

// A clock set a year ahead before a time sync wrote a few rows; they stay in
// the file but neither show nor count as the latest readings.
TEST(HistoryFile, RowsDatedAfterTheMomentOfReadingAreCountedAndLeftOut) {
  const HistoryFiles files{std::nullopt, Header() +
                                             "2026-12-13T07:00:07+01:00,FL,1,240.0,25,80,240.1,none,0,0,,\n"
                                             "2027-12-13T07:10:07+01:00,FL,1,200.0,25,80,200.1,none,0,0,,\n"
                                             "2027-12-13T07:10:07+01:00,RX,,,,,,,,,not found,\n"
                                             "2026-12-13T07:15:07+01:00,FR,2,250.0,25,80,250.1,none,0,0,,\n"};
  const History history = LoadHistory(files, kReadAt);
  EXPECT_EQ(history.futureRows, 2);
  ASSERT_EQ(history.rows.size(), 2u);
  EXPECT_EQ(history.rows.back().position, 2);
  const auto latest = LatestReadings(history);
  EXPECT_FLOAT_EQ(latest[0].row.pressureKpa, 240.0f);
  EXPECT_EQ(ReceiverAsOfLastRow(history), std::nullopt);
  EXPECT_EQ(FutureRowsText(0), "");
  EXPECT_EQ(FutureRowsText(1), "1 row is dated after now (the clock was wrong when they were written) and not shown");
  EXPECT_EQ(FutureRowsText(2),
            "2 rows are dated after now (the clock was wrong when they were written) and not shown");
}

// The clocks go back at 03:00 CEST on 25 October 2026: 02:59:50+02:00 is
// 00:59:50Z, and ten seconds later it is 02:00:00+01:00.
TEST(HistoryFile, OffsetChangeAcrossDaylightSavingKeepsTimeOrder) {
  History history;
  AppendFileText(history, Header() +
                              "2026-10-25T02:59:50+02:00,FL,1,240.0,25,80,240.0,none,0,0,,\n"
                              "2026-10-25T02:00:00+01:00,FL,1,237.5,25,80,237.5,none,0,0,,\n"
                              "2026-10-25T02:30:00+01:00,FL,1,235.0,25,80,235.0,none,0,0,,\n");
  ASSERT_EQ(history.rows.size(), 3u);
  const std::int64_t switchTime = 1792890000;  // 2026-10-25T01:00:00Z
  EXPECT_EQ(history.rows[0].time, switchTime - 10);
  EXPECT_EQ(history.rows[1].time, switchTime);
  EXPECT_EQ(history.rows[2].time, switchTime + 1800);

  // Hourly ticks over the switch, by the rules of the time zone: the clock shows 02:00 twice.
  const auto offsetAt = [&](std::int64_t t) { return t < switchTime ? 120 : 60; };
  const std::int64_t from = 1792881000;  // 2026-10-24T22:30:00Z, 00:30 local
  const std::vector<TimeTick> ticks = TimeTicks(from, from + 5 * 3600, 6, offsetAt);
  EXPECT_EQ(ticks, (std::vector<TimeTick>{{from + 1800, "01:00"},
                                         {from + 1800 + 3600, "02:00"},
                                         {from + 1800 + 2 * 3600, "02:00"},
                                         {from + 1800 + 3 * 3600, "03:00"},
                                         {from + 1800 + 4 * 3600, "04:00"}}));

  // Three-hour ticks stay on 03:00, 06:00 ... of the clock after it went back:
  // 03:00+01:00 is 02:00Z, three hours after midnight's 22:00Z plus the hour gained.
  const std::int64_t evening = from - 3600;  // 2026-10-24T21:30:00Z, 23:30 local
  std::vector<std::string> labels;
  std::vector<std::int64_t> times;
  for (const TimeTick& tick : TimeTicks(evening, evening + 86400, 8, offsetAt)) {
    labels.push_back(tick.label);
    times.push_back(tick.time);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Sun 25", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00",
                                              "21:00"}));
  ASSERT_GE(times.size(), 2u);
  EXPECT_EQ(times[0], evening + 1800);              // 22:00Z
  EXPECT_EQ(times[1], evening + 1800 + 4 * 3600);  // 02:00Z
}

TEST(HistoryFile, RowsOutOfOrderAreSortedByTime) {
  History history;
  AppendFileText(history, "2026-12-13T07:20:00+01:00,FL,1,230.0,25,80,230.0,none,0,0,,\n");
  AppendFileText(history, "2026-12-13T07:10:00+01:00,FL,1,240.0,25,80,240.0,none,0,0,,\n");
  ASSERT_EQ(history.rows.size(), 2u);
  EXPECT_FLOAT_EQ(history.rows[0].pressureKpa, 240.0f);
}

// ---- scales ----

TEST(HistoryScale, TimeTickStepForARange) {
  struct Case {
    std::int64_t span;
    int maxTicks;
    std::int64_t step;
  };
  const Case cases[] = {
      {3600, 8, 600},        // an hour: 10 minutes
      {3600, 4, 900},        // narrow: 15 minutes
      {3600, 60, 60},        // wide: every minute
      {86400, 8, 10800},     // a day: 3 hours
      {86400, 24, 3600},     // wide: every hour
      {604800, 7, 86400},    // a week: a day
      {604800, 14, 43200},   // wide: 12 hours
      {604800, 3, 259200},   // very narrow: 3 days
  };
  for (const Case& c : cases) EXPECT_EQ(TimeTickStep(c.span, c.maxTicks), c.step) << c.span << "/" << c.maxTicks;
}

TEST(HistoryScale, TimeTicksOnRoundLocalTimesWithDaysAtMidnight) {
  const auto plusOne = [](std::int64_t) { return 60; };
  // 07:15:07 local on Sunday 13 December; the hour before it, 10-minute ticks.
  const std::int64_t now = kSunday0615;
  const std::vector<TimeTick> hour = TimeTicks(now - 3600, now, 8, plusOne);
  ASSERT_EQ(hour.size(), 6u);
  EXPECT_EQ(hour.front().label, "06:20");
  EXPECT_EQ(hour.front().time, now - 3600 + 293);
  EXPECT_EQ(hour.back().label, "07:10");

  // The day before: 3-hour ticks, midnight named by its weekday and day.
  const std::vector<TimeTick> day = TimeTicks(now - 86400, now, 8, plusOne);
  std::vector<std::string> labels;
  for (const TimeTick& tick : day) labels.push_back(tick.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"09:00", "12:00", "15:00", "18:00", "21:00", "Sun 13", "03:00",
                                              "06:00"}));

  // The week before: a tick each local midnight, Monday 7 to Sunday 13.
  const std::vector<TimeTick> week = TimeTicks(now - 604800, now, 7, plusOne);
  ASSERT_EQ(week.size(), 7u);
  EXPECT_EQ(week.front().label, "Mon 7");
  EXPECT_EQ(week.back().label, "Sun 13");
  EXPECT_TRUE(TimeTicks(now, now, 7, plusOne).empty());
}

TEST(HistoryScale, ValueScaleSteps) {
  struct Case {
    double low, high;
    int maxTicks;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {180, 260, 5, {180, 200, 220, 240, 260}},
      {181, 259, 5, {180, 200, 220, 240, 260}},
      {1.8, 2.6, 5, {1.8, 2.0, 2.2, 2.4, 2.6}},
      {-3, 7, 5, {-5, -2.5, 0, 2.5, 5, 7.5}},
      {25, 25, 4, {23, 24, 25, 26, 27}},
      {0, 1000, 4, {0, 250, 500, 750, 1000}},
  };
  for (const Case& c : cases) {
    const ValueScale scale = ChooseValueScale(c.low, c.high, c.maxTicks);
    ASSERT_EQ(scale.ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(scale.ticks[i], c.ticks[i], 1e-9) << c.low;
  }
}

// ---- lines and marks ----

class HistoryPlot : public ::testing::Test {
 protected:
  // A row at `minutes` after 07:00 local (+01:00).
  static std::string At(int minutes, std::string_view rest) {
    char time[64];
    std::snprintf(time, sizeof time, "2026-12-13T%02d:%02d:00+01:00,", 7 + minutes / 60, minutes % 60);
    return time + std::string(rest) + "\n";
  }
  static std::int64_t T(int minutes) { return kSunday0615 - 15 * 60 - 7 + minutes * 60; }
  static History Parsed(const std::string& text) {
    History history;
    AppendFileText(history, text);
    return history;
  }
};

// Rows as the plug-in writes them: a run begins with START, the receiver and
// every tire; a lost receiver takes the readings with rows of their own.
TEST_F(HistoryPlot, ReadingsHoldUntilTheNextRowAndBreakWhereThePlugInHadNone) {
  const History history = Parsed(At(0, "START,,,,,,,,,,") + At(0, "RX,,,,,,,,,connected,") +
                                 At(0, "FL,1,250.0,20,80,250.0,none,0,0,,") + At(0, "FR,2,,,,,none,0,0,,") +
                                 At(1, "FL,1,247.5,21,80,247.0,none,0,0,,") +
                                 At(2, "RX,,,,,,,,,not found,") +       // the receiver unplugged
                                 At(2, "FL,1,,,,,none,0,0,,") +          // and with it the reading
                                 At(12, "RX,,,,,,,,,connected,") +      // plugged back ten minutes later
                                 At(12, "FL,1,245.0,22,80,244.0,none,0,0,,") +
                                 At(14, "FL,1,,22,80,,none,0,0,,") +     // no pressure reading
                                 At(15, "FL,1,240.0,23,80,238.0,none,0,0,,") +
                                 At(17, "FR,2,230.0,20,90,230.0,none,0,0,,"));
  const Plot plot = BuildPlot(history);
  EXPECT_EQ(plot.pressure[0], (std::vector<history::Run>{{{T(0), 250.0f}, {T(1), 247.5f}, {T(2), 247.5f}},
                                                {{T(12), 245.0f}, {T(14), 245.0f}},
                                                {{T(15), 240.0f}, {T(17), 240.0f}}}));
  // The temperature had a reading at 07:14: its line goes on.
  EXPECT_EQ(plot.temperature[0], (std::vector<history::Run>{{{T(0), 20.0f}, {T(1), 21.0f}, {T(2), 21.0f}},
                                                   {{T(12), 22.0f}, {T(14), 22.0f}, {T(15), 23.0f}, {T(17), 23.0f}}}));
  EXPECT_EQ(plot.pressure[1], (std::vector<history::Run>{{{T(17), 230.0f}}}));
  EXPECT_TRUE(plot.pressure[2].empty());
}

// A reply meant for another program lands on the plug-in's handle: the
// receiver is "not answering" for a while, and the plug-in keeps showing its
// readings, which change in nothing when it answers again.
TEST_F(HistoryPlot, AReceiverThatStopsAnsweringLeavesTheLinesWhole) {
  const History history = Parsed(At(0, "START,,,,,,,,,,") + At(0, "RX,,,,,,,,,connected,") +
                                 At(0, "FL,1,250.0,20,80,250.0,none,0,0,,") +
                                 At(3, "RX,,,,,,,,,not answering,") + At(9, "RX,,,,,,,,,connected,") +
                                 At(20, "FL,1,247.5,20,80,247.5,none,0,0,,"));
  const Plot plot = BuildPlot(history);
  EXPECT_EQ(plot.pressure[0], (std::vector<history::Run>{{{T(0), 250.0f}, {T(20), 247.5f}}}));
}

TEST_F(HistoryPlot, ARunEndsAtItsStopOrElseAtItsLastRowBeforeTheNextStart) {
  const History history = Parsed(
      // Yesterday evening's run ends with a STOP at 07:05 (the front end closed).
      At(0, "START,,,,,,,,,,") + At(0, "RX,,,,,,,,,connected,") + At(0, "FL,1,250.0,20,80,250.0,none,0,0,,") +
      At(5, "STOP,,,,,,,,,,") +
      // A run from 08:00, cut off after the receiver's row at 08:10 (the car switched off).
      At(60, "START,,,,,,,,,,") + At(60, "RX,,,,,,,,,connected,") + At(60, "FL,1,245.0,20,80,245.0,none,1,0,,") +
      At(70, "RX,,,,,,,,,connected,") +
      // The next run begins without the receiver: it draws nothing of the last run's readings.
      At(180, "START,,,,,,,,,,") + At(180, "RX,,,,,,,,,not found,") + At(180, "FL,1,,,,,none,0,0,,") +
      At(200, "RX,,,,,,,,,not found,"));
  const Plot plot = BuildPlot(history);
  EXPECT_EQ(plot.pressure[0],
            (std::vector<history::Run>{{{T(0), 250.0f}, {T(5), 250.0f}}, {{T(60), 245.0f}, {T(70), 245.0f}}}));
  EXPECT_EQ(plot.leaks, (std::vector<Period>{{1, T(60), T(70)}}));
}

TEST_F(HistoryPlot, LeakAndLowBatteryPeriods) {
  const History history = Parsed(At(0, "START,,,,,,,,,,") + At(0, "RX,,,,,,,,,connected,") +
                                 At(0, "FL,1,250.0,20,80,250.0,none,0,0,,") +
                                 At(0, "ST,5,280.0,20,12,280.0,none,0,0,,") +
                                 At(3, "FL,1,225.0,20,80,225.0,none,1,0,,") +   // leak starts
                                 At(4, "FL,1,222.5,20,80,222.5,none,1,0,,") +   // goes on
                                 At(9, "FL,1,220.0,20,80,220.0,none,0,0,,") +   // ends
                                 At(10, "ST,5,280.0,20,9,280.0,none,0,1,,") +   // battery low
                                 At(20, "RX,,,,,,,,,not found,") +              // ends with the receiver
                                 At(20, "FL,1,,,,,none,0,0,,") + At(20, "ST,5,,,,,none,0,0,,") +
                                 At(30, "RX,,,,,,,,,connected,") + At(30, "FL,1,220.0,20,80,220.0,none,0,0,,") +
                                 At(30, "ST,5,280.0,20,8,280.0,none,0,0,,") +
                                 At(41, "ST,5,280.0,20,8,280.0,none,0,1,,") +   // low again after ten minutes
                                 At(45, "STOP,,,,,,,,,,"));
  const Plot plot = BuildPlot(history);
  EXPECT_EQ(plot.leaks, (std::vector<Period>{{1, T(3), T(9)}}));
  EXPECT_EQ(plot.lowBatteries, (std::vector<Period>{{5, T(10), T(20)}, {5, T(41), T(45)}}));
}

// ---- texts ----

TEST_F(HistoryPlot, LatestReadingsShowThePlugInsTrendInEachUnit) {
  const History history = Parsed(At(0, "FL,1,250.0,20,80,240.0,none,0,0,,") +
                                 At(10, "FL,1,247.5,25,80,239.0,none,0,0,,-6.000") +
                                 At(11, "FR,2,,,,,none,0,0,,"));
  const auto latest = LatestReadings(history);
  ASSERT_TRUE(latest[0].any);
  EXPECT_FLOAT_EQ(latest[0].row.trendKpaPerHour, -6.0f);
  EXPECT_FALSE(latest[2].any);

  struct Case {
    std::int32_t pressure;
    std::int32_t temperature;
    const char* separator;
    const char* text;
  };
  // -6 kPa/h is -0.06 bar/h and -0.87 psi/h, written as the plug-in answers it.
  const Case cases[] = {
      {kKilopascal, kCelsius, ".", "248 KPa, 25 \u00B0C, battery 80 %\r\ncold 239 KPa, -6KPa/h at 07:10"},
      {kBar, kCelsius, ",", "2,48 Bar, 25 \u00B0C, battery 80 %\r\ncold 2,39 Bar, -0,06Bar/h at 07:10"},
      {kPsi, kFahrenheit, ".", "35.9 PSI, 77 \u00B0F, battery 80 %\r\ncold 34.7 PSI, -0.9PSI/h at 07:10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LatestReadingText(latest[0], {c.pressure, c.temperature, c.separator}), c.text);
  }
  const History flat = Parsed(At(10, "FL,1,247.5,25,80,239.0,none,0,0,,-0.200"));
  EXPECT_EQ(LatestReadingText(LatestReadings(flat)[0], {}),
            "248 KPa, 25 \u00B0C, battery 80 %\r\ncold 239 KPa, 0KPa/h at 07:10")
      << "a trend that rounds to nothing has no sign, as the plug-in's";
  EXPECT_EQ(LatestReadingText(latest[1], {}), "---, ---, battery ---\r\ncold --- at 07:11");
  EXPECT_EQ(LatestReadingText(latest[2], {}), "no readings");

  EXPECT_EQ(ReceiverText(ReceiverAsOfLastRow(history)), "Receiver: no record");
  const History lost = Parsed(At(0, "RX,,,,,,,,,connected,") + At(0, "FL,1,250.0,20,80,240.0,none,0,0,,") +
                              At(12, "RX,,,,,,,,,not answering,") + At(13, "STOP,,,,,,,,,,"));
  EXPECT_EQ(ReceiverText(ReceiverAsOfLastRow(lost)), "Receiver: not answering");
  EXPECT_EQ(ReceiverText(std::nullopt), "Receiver: no record");
  EXPECT_EQ(LegendText(1), "Front left (FL)");
  EXPECT_EQ(LegendText(5), "Spare (ST)");
  EXPECT_EQ(SkippedText(0), "");
  EXPECT_EQ(SkippedText(1), "1 line skipped (incomplete or unreadable)");
  EXPECT_EQ(SkippedText(3), "3 lines skipped (incomplete or unreadable)");
}

TEST(HistoryText, NoFileSaysWhereItWillBeWritten) {
  EXPECT_EQ(NoHistoryText("C:\\Users\\me\\AppData\\Local\\Ventiq"),
            "No history yet. The Ventiq plug-in writes it to C:\\Users\\me\\AppData\\Local\\Ventiq\\history.csv "
            "while Dashwell runs; choose Refresh to read it.");
}

}  // namespace
}  // namespace ventiq::history
