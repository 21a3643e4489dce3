// The History page's cost on the largest history the plug-in leaves: a week of
// rows in history.1.csv and history.csv, 5 MB each. One round reads the two
// files' bytes alone; another reads, parses and draws both plots and the
// marks once, as the page does when it is first shown. The ratio of the two
// medians is the figure (the goal is 3 or less).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "config/history_model.h"
#include "config/win/history_page.h"
#include "config/win/history_plot.h"
#include "core/tire_health.h"
#include "core/win/owners.h"
#include "core/win/text_win32.h"
#include "tests/support/bench.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace ventiq;

constexpr std::int64_t kWeek = 7 * 24 * 60 * 60;

std::string Time(std::int64_t utc) { return history::FormatTime(utc, 60); }

// Rows of changing readings over the week before `end`, until each file holds 5 MB.
std::pair<std::string, std::string> MaximumWeek(std::int64_t end) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> step(-1, 1);
  std::string rows[2];
  const std::size_t cap = history::kRotateBytes;
  // An estimate of the rows two full files hold spreads them over the week.
  const std::int64_t totalRows = static_cast<std::int64_t>(2 * cap / 78);
  std::int64_t row = 0;
  int pressure[5] = {100, 101, 99, 100, 112};  // codes of 2.5 kPa
  int temperature[5] = {25, 26, 24, 25, 20};
  for (std::string& file : rows) {
    file = std::string(history::kHeader) + "\r\n";
    while (file.size() < cap - 100) {
      const std::int64_t time = end - kWeek + kWeek * row / totalRows;
      const int tire = static_cast<int>(row % 5);
      char line[160];
      if (row % 5000 == 4999) {
        std::snprintf(line, sizeof line, "%s,RX,,,,,,,,,%s,\r\n", Time(time).c_str(),
                      row % 10000 == 9999 ? "connected" : "not found");
      } else {
        pressure[tire] = std::clamp(pressure[tire] + step(random), 90, 120);
        temperature[tire] = std::clamp(temperature[tire] + step(random), 10, 60);
        const double kpa = pressure[tire] * 2.5 - 100.0;
        const double cold = ColdPressureKpa(kpa, temperature[tire]);
        std::snprintf(line, sizeof line, "%s,%s,%d,%.1f,%d,%d,%.1f,none,%d,%d,,%.3f\r\n", Time(time).c_str(),
                      std::string(history::kPositionCodes[static_cast<std::size_t>(tire)]).c_str(), tire + 1, kpa,
                      temperature[tire], 60 + tire, cold, pressure[tire] < 95 ? 1 : 0, tire == 4 ? 1 : 0,
                      step(random) * 1.25);
      }
      file += line;
      ++row;
    }
  }
  return {rows[0], rows[1]};
}

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void PrintMilliseconds(const char* what, const bench::Figures& figures) {
  std::printf("%-52s %10.1f ms  (%.1f .. %.1f)\n", what, figures.median, figures.min, figures.max);
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string folder = win::Narrow(temp) + "ventiq_history_bench";
  CreateDirectoryW(win::Widen(folder).c_str(), nullptr);
  const std::string rotated = history::FileInFolder(folder, history::kRotatedFileName);
  const std::string current = history::FileInFolder(folder, history::kFileName);
  const std::int64_t end = 1797156000;  // 2026-12-13T10:00:00Z
  const auto [older, newer] = MaximumWeek(end);
  for (const auto& [path, bytes] : {std::pair{rotated, older}, std::pair{current, newer}}) {
    const win::UniqueHandle file(CreateFileW(win::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.Get() == INVALID_HANDLE_VALUE ||
        !WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
      std::printf("the history files could not be written in %s\n", folder.c_str());
      return 1;
    }
  }

  const win::GdiplusSession gdiplus;
  if (!gdiplus.Started()) {
    std::printf("GDI+ did not start\n");
    return 1;
  }
  // The page's plots at the size frmMain gives them.
  const win::WindowDc screen(nullptr);
  const win::UniqueMemoryDc dc(CreateCompatibleDC(screen.Get()));
  const win::UniqueBitmap bitmap(CreateCompatibleBitmap(screen.Get(), 420, 340));
  const win::Selection selected(dc.Get(), bitmap.Get());
  const auto font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  win::HistorySettings settings;
  for (std::size_t tire = 0; tire < 5; ++tire) {
    settings.colours[tire] = RGB(200, 40 * static_cast<int>(tire), 0);
    settings.assigned[tire] = true;
    settings.minPressureKpa[tire] = 180;
    settings.maxPressureKpa[tire] = 300;
    settings.maxTemperatureC[tire] = 90;
  }
  const win::TimeWindow week{end - kWeek, end};
  const win::PlotMargins margins = win::MarginsFor(dc.Get(), font);
  // The page asks the system's time-zone rules for every tick.
  const std::function<int(std::int64_t)> offset = &win::SystemOffsetAt;

  std::size_t rows = 0;
  volatile std::int64_t lastFrontLeft = 0;
  std::size_t bytes = 0;
  const auto readAlone = [&] {
    const auto start = Clock::now();
    const history::HistoryFiles files = history::ReadHistoryFiles(folder);
    bytes = files.rotated.value_or("").size() + files.current.value_or("").size();
    return Milliseconds(start);
  };
  std::vector<double> parseRounds;
  std::vector<double> drawRounds;
  std::vector<double> plotRounds;
  std::vector<double> marksRounds;
  const auto readParseDraw = [&] {
    const auto start = Clock::now();
    const history::History history = history::LoadHistory(history::ReadHistoryFiles(folder), end);
    const history::Plot plot = history::BuildPlot(history);
    const auto latest = history::LatestReadings(history);
    parseRounds.push_back(Milliseconds(start));
    const auto drawStart = Clock::now();
    win::DrawQuantityPlot(dc.Get(), {0, 0, 420, 180}, font, margins, history::Quantity::Pressure, plot,
                          settings, week, offset, false);
    win::DrawQuantityPlot(dc.Get(), {0, 180, 420, 310}, font, margins, history::Quantity::Temperature,
                          plot, settings, week, offset, true);
    GdiFlush();
    plotRounds.push_back(Milliseconds(drawStart));
    const auto marksStart = Clock::now();
    win::DrawMarks(dc.Get(), {margins.left, 310, 420 - margins.right, 340}, plot, settings, week);
    GdiFlush();
    marksRounds.push_back(Milliseconds(marksStart));
    drawRounds.push_back(Milliseconds(drawStart));
    rows = history.rows.size();
    lastFrontLeft = latest[0].row.time;
    return Milliseconds(start);
  };
  // A first round of each brings the files into the cache, as a page shown twice finds them.
  readAlone();
  readParseDraw();
  parseRounds.clear();
  drawRounds.clear();
  plotRounds.clear();
  marksRounds.clear();
  std::vector<double> readRounds;
  std::vector<double> fullRounds;
  for (int round = 0; round < bench::kRounds; ++round) {
    readRounds.push_back(readAlone());
    fullRounds.push_back(readParseDraw());
  }
  DeleteFileW(win::Widen(rotated).c_str());
  DeleteFileW(win::Widen(current).c_str());
  RemoveDirectoryW(win::Widen(folder).c_str());

  std::printf("a week of history: %zu bytes in two files, %zu rows\n", bytes, rows);
  const bench::Figures read = bench::Spread(readRounds);
  const bench::Figures full = bench::Spread(fullRounds);
  PrintMilliseconds("reading the files' bytes alone", read);
  PrintMilliseconds("reading and parsing (rows, lines, marks, latest)", bench::Spread(parseRounds));
  PrintMilliseconds("first draw of both plots and the marks", bench::Spread(drawRounds));
  PrintMilliseconds("  of which the two plots", bench::Spread(plotRounds));
  PrintMilliseconds("  of which the marks", bench::Spread(marksRounds));
  PrintMilliseconds("read, parse and first draw", full);
  std::printf("%-52s %10.2f  (goal: 3 or less)\n", "ratio of the medians", full.median / read.median);
  return 0;
}
