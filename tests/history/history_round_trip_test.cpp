// The history the plug-in writes, read back as the History page reads it: at
// the plug-in's ten-second cadence, the page draws a tire's line exactly where
// the plug-in held a reading for it, through a receiver that stops answering,
// is unplugged and comes back, a run that stops and one that is cut off; and
// the trend the page shows is the one the plug-in answers at that moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/history_model.h"
#include "core/history_file.h"
#include "core/tire_values.h"
#include "plugin/tests/plugin_fixture.h"

namespace ventiq {
namespace {

// 2026-12-13T06:00:00Z, 07:00 on the plug-in's clock at +01:00.
constexpr std::int64_t kStartUtc = 1797141600;

// The moment `seconds` after kStartUtc, as the plug-in's clock shows it (within the day).
history::LocalTime Wall(std::int64_t seconds) {
  const std::int64_t local = 7 * 3600 + seconds;
  return {2026, 12, 13, static_cast<int>(local / 3600), static_cast<int>(local / 60 % 60),
          static_cast<int>(local % 60), 60};
}

class HistoryRoundTrip : public testing::PluginTest {
 protected:
  HistoryRoundTrip() {
    tms.SetHealthClock({[this] { return seconds; }, [this] { return Wall(seconds); }});
    tms.SetHistoryAppend([this](const history::HistoryAppend& append) { return history::AppendHistory(folder_, append); });
  }

  // One cycle ten seconds after the last, and what the plug-in then holds for the front left tire.
  void Cycle() {
    seconds += 10;
    tms.PollCycle();
    const std::uint8_t pressure = tms.Tire(1).RawPressure;
    held.push_back({seconds, pressure == kNoReading ? std::nullopt : std::optional<float>(pressure * 2.5f - 100.0f)});
  }
  void CyclesUntil(std::int64_t until) {
    while (seconds < until) Cycle();
  }
  // The plug-in stops, and the clock moves on to its next start.
  void Stop() {
    tms.ReleaseResources();
    held.push_back({seconds, std::nullopt});
  }
  // The front end ends without a word (the car switched off): nothing more is written.
  void CutOff() { held.push_back({seconds, std::nullopt}); }
  void StartAt(std::int64_t at) {
    seconds = at;
    StartUpQuietly();
  }

  void DeleteHistory() {
    std::filesystem::remove(folder.Path() / "Ventiq" / "history.csv");
    std::filesystem::remove(folder.Path() / "Ventiq" / "history.1.csv");
  }
  history::History Read() const {
    return history::LoadHistory(history::ReadHistoryFiles(folder_), kStartUtc + seconds);
  }
  // The front left tire's pressure as the page draws it at a moment, if it draws one.
  static std::optional<float> Drawn(const history::Plot& plot, std::int64_t utc) {
    for (const history::Run& run : plot.pressure[0]) {
      if (utc < run.front().time || utc > run.back().time) continue;
      float value = run.front().value;
      for (const history::Point& point : run) {
        if (point.time <= utc) value = point.value;
      }
      return value;
    }
    return std::nullopt;
  }

  std::int64_t seconds = 0;
  struct Held {
    std::int64_t after;  // from this cycle until the next entry
    std::optional<float> kilopascal;
  };
  std::vector<Held> held;
  std::string folder_ = ventiq::testing::Utf8(folder.Path() / "Ventiq");
};

TEST_F(HistoryRoundTrip, the_page_draws_a_line_exactly_where_the_plug_in_held_a_reading) {
  StartAt(0);
  Reading(1, 140, 60, 100);  // 250 kPa
  CyclesUntil(300);
  Reading(1, 139, 60, 100);  // 247.5 kPa
  CyclesUntil(400);
  // A reply meant for another program: "not answering", the readings kept.
  receiver.respond = [](std::span<const std::uint8_t>) {
    return std::optional<ventiq::testing::FakeHidPlatform::Reply>({{0, 3, 0, 0, 0}});
  };
  CyclesUntil(460);
  receiver.respond = model.Responder();
  CyclesUntil(600);
  receiver.present = false;  // unplugged: the readings go with the link
  CyclesUntil(700);
  receiver.present = true;
  CyclesUntil(1000);
  Stop();

  // The next run begins without the receiver, finds it, and is cut off after a while.
  StartAt(5000);
  receiver.present = false;
  CyclesUntil(5100);
  receiver.present = true;
  Reading(1, 138, 60, 100);
  CyclesUntil(5800);
  CutOff();
  const std::int64_t lastCycle = seconds;

  const history::History history = Read();
  ASSERT_EQ(history.skippedLines, 0);
  const history::Plot plot = history::BuildPlot(history);
  std::int64_t lastRow = 0;
  for (const history::Row& row : history.rows) lastRow = std::max(lastRow, row.time - kStartUtc);
  // Halfway between the cycles, where nothing is written: the page draws what the plug-in held.
  for (std::size_t i = 0; i + 1 < held.size(); ++i) {
    for (std::int64_t at = held[i].after + 5; at < held[i + 1].after; at += 10) {
      SCOPED_TRACE(at);
      // After the last row of a run that was cut off the page cannot know; it draws nothing.
      const bool known = at < 5000 || at < lastRow;
      EXPECT_EQ(Drawn(plot, kStartUtc + at), known ? held[i].kilopascal : std::nullopt);
    }
  }
  // The run that was cut off left the receiver's row at most five minutes before its end.
  EXPECT_GT(lastRow, lastCycle - history::kStillPollingSeconds);
  EXPECT_EQ(Drawn(plot, kStartUtc + 3000), std::nullopt) << "nothing between the runs";
}

// The plug-in's trend answer and the page's, after every cycle of a slow
// leak that stops, in each unit the plug-in can answer in.
TEST_F(HistoryRoundTrip, the_page_shows_the_trend_the_plug_in_answers_at_that_moment) {
  const char* const units[] = {"Pressure=0", "Pressure=1", "Pressure=2"};
  for (std::int32_t unit = 0; unit < 3; ++unit) {
    SCOPED_TRACE(units[unit]);
    WriteSettings(std::string("[UNITS OF MEASUREMENT]\r\n") + units[unit] + "\r\n");
    DeleteHistory();
    StartAt(0);
    std::uint8_t code = 140;  // 250 kPa at 20 C: the cold pressure is the gauge's
    int cycle = 0;
    int shown = 0;
    while (seconds < 3600) {
      // A code less every two minutes for the first 40 minutes, then steady:
      // a trend that grows and then fades back to nothing.
      if (seconds < 2400 && ++cycle % 12 == 0) --code;
      Reading(1, code, 60, 100);
      Cycle();
      const auto latest = history::LatestReadings(Read());
      const float trend = latest[0].row.trendKpaPerHour;
      const std::string page =
          history::Has(trend) ? TrendText(trend, unit, kPressureUnitTexts[static_cast<std::size_t>(unit)], ".") : "";
      ASSERT_EQ(page, extension.ReturnLabel("tms_trend_fl", "")) << "at " << seconds << " s";
      if (!page.empty()) ++shown;
    }
    EXPECT_GT(shown, 250) << "the trend is shown from ten minutes on";
    tms.ReleaseResources();
  }
}

}  // namespace
}  // namespace ventiq
