// The History page on a generated history: a leak, a receiver lost for ten
// minutes and a battery going low. The page runs inside the test program with
// the files in a folder of the test's own, and in the shipped VentiqConfig.exe
// with them in the user's history folder; its texts are read back through the
// controls, and what it draws is read from its pixels.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/frm_main.h"
#include "config/history_model.h"
#include "config/settings_editor.h"
#include "config/tests/win/config_program.h"
#include "config/tests/win/test_window.h"
#include "config/win/frm_main_ids.h"
#include "config/win/history_page.h"
#include "config/win/history_page_ids.h"
#include "config/win/history_plot.h"
#include "core/history_format.h"
#include "core/tire_values.h"
#include "core/win/owners.h"
#include "core/win/text_win32.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using history::Range;
using win::HistoryPage;
using win::HistorySettings;

// 2026-12-13T10:00:00Z, a Sunday.
constexpr std::int64_t kNow = 1797156000;
// The history starts 51 minutes earlier, at 09:09.
constexpr std::int64_t kStart = kNow - 51 * 60;

std::string Time(std::int64_t utc) { return history::FormatTime(utc, 0); }

// The scenario, minute by minute from `start`, as the plug-in writes it: a
// run begins with START, the receiver and every tire; all tires fine; the
// spare's battery goes below 10 % at minute 10 and is low from minute 20, ten
// minutes later; the front left tire leaks from minute 22; the receiver is
// lost at minute 30 and found at minute 40, when every window starts afresh.
std::string Scenario(std::int64_t start) {
  struct Line {
    int minute;
    const char* rest;
  };
  static constexpr Line kLines[] = {
      {0, "START,,,,,,,,,,"},
      {0, "RX,,,,,,,,,connected,"},
      {0, "FL,1,250.0,20,80,245.0,none,0,0,,"},
      {0, "FR,2,252.5,20,90,247.5,none,0,0,,"},
      {0, "RR,3,247.5,21,85,242.5,none,0,0,,"},
      {0, "RL,4,245.0,21,88,240.0,none,0,0,,"},
      {0, "ST,5,280.0,18,12,285.0,none,0,0,,"},
      {5, "FR,2,255.0,21,90,249.5,none,0,0,,"},
      {10, "ST,5,280.0,18,9,285.0,none,0,0,,0.000"},
      {10, "FL,1,250.0,20,80,245.0,none,0,0,,0.000"},
      {15, "ST,5,280.0,18,8,285.0,none,0,0,,0.000"},
      {20, "ST,5,280.0,18,7,285.0,none,0,1,,0.000"},
      {20, "FL,1,245.0,22,80,239.0,none,0,0,,-0.900"},
      {22, "FL,1,237.5,22,80,231.5,none,1,0,,-6.353"},
      {24, "FL,1,230.0,23,80,224.0,none,1,0,,-19.204"},
      {26, "FL,1,222.5,23,80,216.5,none,1,0,,-36.077"},
      {30, "RX,,,,,,,,,not found,"},
      {30, "FL,1,,,,,none,0,0,,"},
      {30, "FR,2,,,,,none,0,0,,"},
      {30, "RR,3,,,,,none,0,0,,"},
      {30, "RL,4,,,,,none,0,0,,"},
      {30, "ST,5,,,,,none,0,0,,"},
      {35, "RX,,,,,,,,,not found,"},
      {40, "RX,,,,,,,,,connected,"},
      {40, "FL,1,222.5,25,80,217.5,none,0,0,,"},
      {40, "FR,2,255.0,21,90,249.5,none,0,0,,"},
      {40, "RR,3,247.5,21,85,242.5,none,0,0,,"},
      {40, "RL,4,245.0,21,88,240.0,none,0,0,,"},
      {40, "ST,5,280.0,18,7,285.0,none,0,0,,"},
      {45, "RR,3,250.0,22,85,244.0,none,0,0,,"},
      {50, "FL,1,222.5,25,80,217.5,none,0,0,,-3.000"},
      {50, "ST,5,280.0,18,7,285.0,none,0,1,,0.000"},
  };
  std::string text = std::string(history::kHeader) + "\r\n";
  for (const Line& line : kLines) text += Time(start + line.minute * 60) + "," + line.rest + "\r\n";
  return text;
}

// Page 1's colours by sensor number 1..5, limits of 180 and 300 kPa and 90 degrees.
HistorySettings Settings(std::int32_t pressureUnit, std::int32_t temperatureUnit, bool assigned = true) {
  HistorySettings settings;
  settings.units = {pressureUnit, temperatureUnit, "."};
  for (std::size_t tire = 0; tire < 5; ++tire) {
    const Colour colour = SensorColors[tire + 1];
    settings.colours[tire] = RGB(colour.red, colour.green, colour.blue);
    settings.assigned[tire] = assigned;
    settings.minPressureKpa[tire] = 180;
    settings.maxPressureKpa[tire] = 300;
    settings.maxTemperatureC[tire] = 90;
  }
  return settings;
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool Contains(const std::vector<std::string>& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// The page inside a window of the test program, at the size frmMain gives it.
class HistoryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteBytes(folder_.File("history.csv"), Scenario(kStart));
    SetWindowPos(window_.Form(), nullptr, 0, 0, 720, 460, SWP_NOZORDER | SWP_NOMOVE);
  }

  std::unique_ptr<HistoryPage> MakePage() {
    HistoryPage::Services services{[this] { return settings_; },
                                   [this](const std::wstring& folder) { opened_.push_back(folder); },
                                   [this] { return now_; },
                                   [](const std::string& folder) { return history::ReadHistoryFiles(folder); },
                                   [](std::int64_t) { return 0; }};
    auto page = std::make_unique<HistoryPage>(GetModuleHandleW(nullptr), window_.Form(),
                                              testing::Utf8(folder_.Path()), std::move(services));
    EXPECT_NE(page->Handle(), nullptr);
    SetWindowPos(page->Handle(), HWND_TOP, 0, 0, 680, 400, SWP_NOACTIVATE);
    page->Show(true);
    testing::PumpMessages(50);
    return page;
  }
  static std::wstring Text(const HistoryPage& page, int id) { return TextOf(GetDlgItem(page.Handle(), id)); }

  testing::TempFolder folder_;
  testing::TestWindow window_;
  HistorySettings settings_ = Settings(kKilopascal, kCelsius);
  std::vector<std::wstring> opened_;
  std::int64_t now_ = kNow;
};

TEST_F(HistoryPageTest, legend_latest_readings_and_receiver_are_statics_that_match_the_file) {
  const auto page = MakePage();
  const wchar_t* const legend[] = {L"Front left (FL)", L"Front right (FR)", L"Rear right (RR)", L"Rear left (RL)",
                                   L"Spare (ST)"};
  // Minute 50 is 09:59, 45 is 09:54, 40 is 09:49; the trend is the plug-in's, as the row gives it.
  const wchar_t* const latest[] = {
      L"223 KPa, 25 \u00B0C, battery 80 %\r\ncold 218 KPa, -3KPa/h at 09:59",
      L"255 KPa, 21 \u00B0C, battery 90 %\r\ncold 250 KPa at 09:49",
      L"250 KPa, 22 \u00B0C, battery 85 %\r\ncold 244 KPa at 09:54",
      L"245 KPa, 21 \u00B0C, battery 88 %\r\ncold 240 KPa at 09:49",
      L"280 KPa, 18 \u00B0C, battery 7 %\r\ncold 285 KPa, 0KPa/h at 09:59",
  };
  for (int tire = 0; tire < 5; ++tire) {
    EXPECT_EQ(Text(*page, IDC_LBL_LEGEND1 + tire), legend[tire]);
    EXPECT_EQ(Text(*page, IDC_LBL_LATEST1 + tire), latest[tire]);
  }
  EXPECT_EQ(Text(*page, IDC_LBL_RECEIVER), L"Receiver: connected");
  EXPECT_EQ(Text(*page, IDC_LBL_SKIPPED), L"");
  EXPECT_EQ(Text(*page, IDC_LBL_FUTURE_ROWS), L"");
  EXPECT_EQ(Text(*page, IDC_LBL_PRESSURE_PLOT), L"Pressure (KPa)");
  EXPECT_EQ(Text(*page, IDC_LBL_TEMPERATURE_PLOT), L"Temperature (\u00B0C)");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page->Handle(), IDC_PIC_PRESSURE_PLOT)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page->Handle(), IDC_LBL_NO_HISTORY)));
  EXPECT_EQ(page->Data().rows.size(), 32u);
}

TEST_F(HistoryPageTest, a_unit_change_redraws_the_axis_labels_and_the_texts) {
  const auto page = MakePage();
  // The limits (180 to 300 kPa, 90 degrees) lie in the plots' ranges.
  EXPECT_TRUE(Contains(page->PressureLabels().values, "300"));
  EXPECT_FALSE(Contains(page->PressureLabels().values, "3.00"));
  const std::vector<std::string> celsius = page->TemperatureLabels().values;
  ASSERT_FALSE(celsius.empty());

  settings_ = Settings(kBar, kFahrenheit);
  // The units are chosen on page 1; the page is shown again afterwards.
  page->Show(false);
  page->Show(true);
  EXPECT_TRUE(Contains(page->PressureLabels().values, "3.00"));
  EXPECT_FALSE(Contains(page->PressureLabels().values, "300"));
  // 90 degrees Celsius is 194 degrees Fahrenheit: the top label is at least that.
  ASSERT_FALSE(page->TemperatureLabels().values.empty());
  EXPECT_NE(page->TemperatureLabels().values, celsius);
  EXPECT_GE(std::stod(page->TemperatureLabels().values.back()), 194.0);
  EXPECT_EQ(Text(*page, IDC_LBL_PRESSURE_PLOT), L"Pressure (Bar)");
  EXPECT_EQ(Text(*page, IDC_LBL_TEMPERATURE_PLOT), L"Temperature (\u00B0F)");
  EXPECT_EQ(Text(*page, IDC_LBL_LATEST1), L"2.23 Bar, 77 \u00B0F, battery 80 %\r\ncold 2.18 Bar, -0.03Bar/h at 09:59");
}

TEST_F(HistoryPageTest, the_range_buttons_choose_the_time_axis) {
  const auto page = MakePage();
  const HWND hour = GetDlgItem(page->Handle(), IDC_OPT_RANGE0);
  const HWND week = GetDlgItem(page->Handle(), IDC_OPT_RANGE0 + 2);
  SendMessageW(hour, BM_CLICK, 0, 0);
  EXPECT_EQ(page->SelectedRange(), Range::LastHour);
  const std::vector<std::string> hourLabels = page->TemperatureLabels().times;
  ASSERT_FALSE(hourLabels.empty());
  for (const std::string& label : hourLabels) {
    EXPECT_TRUE(label.starts_with("09:") || label == "10:00") << label;
  }
  SendMessageW(week, BM_CLICK, 0, 0);
  EXPECT_EQ(page->SelectedRange(), Range::LastWeek);
  EXPECT_EQ(SendMessageW(week, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(hour, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(Contains(page->TemperatureLabels().times, "Sun 13"));
  EXPECT_TRUE(Contains(page->TemperatureLabels().times, "Mon 7"));
  // Both plots share the axis.
  EXPECT_EQ(page->PressureLabels().times, page->TemperatureLabels().times);

  // Reachable from the keyboard: the chosen option of the group, Refresh and Open folder take the focus.
  for (const int id : {IDC_OPT_RANGE0 + 2, IDC_CMD_REFRESH, IDC_CMD_OPEN_FOLDER}) {
    EXPECT_NE(GetWindowLongW(GetDlgItem(page->Handle(), id), GWL_STYLE) & WS_TABSTOP, 0) << id;
  }
  EXPECT_NE(GetWindowLongW(page->Handle(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
}

TEST_F(HistoryPageTest, open_folder_and_refresh) {
  const auto page = MakePage();
  SendMessageW(GetDlgItem(page->Handle(), IDC_CMD_OPEN_FOLDER), BM_CLICK, 0, 0);
  EXPECT_EQ(opened_, std::vector<std::wstring>{win::Widen(testing::Utf8(folder_.Path()))});

  // A row the plug-in appended since, one it is still writing, and two its
  // clock dated a year ahead before a time sync.
  std::string more = Scenario(kStart) + Time(kStart + 51 * 60) + ",FL,1,220.0,25,80,215.0,none,0,0,,-9.070\r\n" +
                     Time(kStart + 51 * 60 + 365 * 86400) + ",FL,1,100.0,25,80,95.0,none,0,0,,\r\n" +
                     Time(kStart + 51 * 60 + 365 * 86400) + ",RX,,,,,,,,,not found,\r\n" +
                     Time(kStart + 51 * 60) + ",FR,2,25";
  testing::WriteBytes(folder_.File("history.csv"), more);
  now_ = kNow + 60;
  SendMessageW(GetDlgItem(page->Handle(), IDC_CMD_REFRESH), BM_CLICK, 0, 0);
  EXPECT_EQ(page->Data().rows.size(), 33u);
  EXPECT_EQ(Text(*page, IDC_LBL_LATEST1), L"220 KPa, 25 \u00B0C, battery 80 %\r\ncold 215 KPa, -9KPa/h at 10:00");
  EXPECT_EQ(Text(*page, IDC_LBL_RECEIVER), L"Receiver: connected");
  EXPECT_EQ(Text(*page, IDC_LBL_SKIPPED), L"1 line skipped (incomplete or unreadable)");
  EXPECT_EQ(Text(*page, IDC_LBL_FUTURE_ROWS),
            L"2 rows are dated after now (the clock was wrong when they were written) and not shown");
  // The window still ends now: the last hour's labels are this morning's.
  SendMessageW(GetDlgItem(page->Handle(), IDC_OPT_RANGE0), BM_CLICK, 0, 0);
  EXPECT_TRUE(Contains(page->TemperatureLabels().times, "09:30"));
}

TEST_F(HistoryPageTest, with_no_file_the_page_says_where_the_plug_in_will_write_it) {
  DeleteFileW(win::Widen(folder_.File("history.csv")).c_str());
  const auto page = MakePage();
  const std::wstring expected = L"No history yet. The Ventiq plug-in writes it to " +
                                win::Widen(folder_.File("history.csv")) +
                                L" while Dashwell runs; choose Refresh to read it.";
  EXPECT_EQ(Text(*page, IDC_LBL_NO_HISTORY), expected);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page->Handle(), IDC_LBL_NO_HISTORY)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page->Handle(), IDC_PIC_PRESSURE_PLOT)));
  EXPECT_EQ(Text(*page, IDC_LBL_LATEST1), L"no readings");
  EXPECT_EQ(Text(*page, IDC_LBL_RECEIVER), L"Receiver: no record");

  // The plug-in begins the file: Refresh shows it.
  testing::WriteBytes(folder_.File("history.csv"), Scenario(kStart));
  SendMessageW(GetDlgItem(page->Handle(), IDC_CMD_REFRESH), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page->Handle(), IDC_LBL_NO_HISTORY)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page->Handle(), IDC_PIC_PRESSURE_PLOT)));
}

TEST(HistoryFileReading, reads_the_complete_lines_while_the_writer_holds_the_file_and_renames_it) {
  testing::TempFolder folder;
  const std::wstring path = win::Widen(folder.File("history.csv"));
  // The plug-in's way of holding the file: writing, and letting others read, write and rename.
  const win::UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_NE(writer.Get(), INVALID_HANDLE_VALUE);
  const std::string text = std::string(history::kHeader) + "\n" + Time(kNow) +
                           ",FL,1,250.0,20,80,245.0,none,0,0,,\n" + Time(kNow) + ",FR,2,2";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  const history::HistoryFiles files = history::ReadHistoryFiles(testing::Utf8(folder.Path()));
  ASSERT_TRUE(files.current.has_value());
  EXPECT_FALSE(files.rotated.has_value());
  const history::History history = history::LoadHistory(files, kNow);
  EXPECT_EQ(history.rows.size(), 1u);
  EXPECT_EQ(history.skippedLines, 1);

  // The reader holds the files no longer than a read: the writer can rotate them.
  EXPECT_TRUE(MoveFileExW(path.c_str(), win::Widen(folder.File("history.1.csv")).c_str(), MOVEFILE_REPLACE_EXISTING));
  const history::HistoryFiles rotated = history::ReadHistoryFiles(testing::Utf8(folder.Path()));
  EXPECT_FALSE(rotated.current.has_value());
  EXPECT_EQ(rotated.rotated, text);
}

// ---- what is drawn ----

struct Canvas {
  Canvas(int pixelsWide, int pixelsHigh) : width(pixelsWide), height(pixelsHigh) {
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap.Reset(CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    pixels = static_cast<const std::uint32_t*>(bits);
    dc.Reset(CreateCompatibleDC(nullptr));
    previous = SelectObject(dc.Get(), bitmap.Get());
  }
  ~Canvas() { SelectObject(dc.Get(), previous); }
  COLORREF At(int x, int y) const {
    GdiFlush();
    const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(x)];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  }
  int width;
  int height;
  win::UniqueBitmap bitmap;
  win::UniqueMemoryDc dc;
  HGDIOBJ previous = nullptr;
  const std::uint32_t* pixels = nullptr;
};

class HistoryDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { history::AppendFileText(history_, Scenario(kStart)); }
  // The x of a minute of the scenario in an area drawn over the last hour.
  static int X(const RECT& inner, int minute) {
    const double fraction = static_cast<double>(kStart + minute * 60 - (kNow - 3600)) / 3600.0;
    return inner.left + static_cast<int>((inner.right - inner.left) * fraction);
  }
  win::GdiplusSession gdiplus_;
  history::History history_;
  HFONT font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
};

TEST_F(HistoryDrawingTest, no_line_crosses_the_ten_minutes_the_receiver_was_lost) {
  ASSERT_TRUE(gdiplus_.Started());
  const history::Plot plot = history::BuildPlot(history_);
  Canvas canvas(600, 200);
  const RECT area{0, 0, canvas.width, canvas.height};
  const win::PlotMargins margins = win::MarginsFor(canvas.dc.Get(), font_);
  // Grey lines and no limits: every light pixel inside the plot is a line.
  win::DrawQuantityPlot(canvas.dc.Get(), area, font_, margins, history::Quantity::Pressure, plot,
                        Settings(kKilopascal, kCelsius, false), {kNow - 3600, kNow},
                        [](std::int64_t) { return 0; }, false);
  const RECT inner{margins.left, 0, canvas.width - margins.right, canvas.height};
  const auto lightPixels = [&](int x) {
    int count = 0;
    for (int y = 12; y < canvas.height - 12; ++y) {
      const COLORREF pixel = canvas.At(x, y);
      if (GetRValue(pixel) > 120 && GetGValue(pixel) > 120 && GetBValue(pixel) > 120) ++count;
    }
    return count;
  };
  EXPECT_GE(lightPixels(X(inner, 28)), 4) << "the five tires' lines before the receiver was lost";
  EXPECT_EQ(lightPixels(X(inner, 33)), 0) << "a line across the time the receiver was lost";
  EXPECT_EQ(lightPixels(X(inner, 37)), 0) << "a line across the time the receiver was lost";
  EXPECT_GE(lightPixels(X(inner, 44)), 4) << "the lines after the receiver was found";
  // Before the history began, nothing.
  EXPECT_EQ(lightPixels(X(inner, -5)), 0);
}

TEST_F(HistoryDrawingTest, leak_and_low_battery_are_marked_under_the_time_axis_in_the_tires_colours) {
  ASSERT_TRUE(gdiplus_.Started());
  const history::Plot plot = history::BuildPlot(history_);
  Canvas canvas(600, 42);
  const RECT area{0, 0, canvas.width, canvas.height};
  const HistorySettings settings = Settings(kKilopascal, kCelsius);
  win::DrawMarks(canvas.dc.Get(), area, plot, settings, {kNow - 3600, kNow});
  // Lanes of 21 pixels, a row of 3.8 for each tire: the front left's middle
  // in the leak lane, the spare's in the battery lane.
  const int leakRow = 1 + 2;
  const int batteryRow = 21 + 1 + 4 * 19 / 5 + 2;
  const COLORREF red = RGB(255, 0, 0);      // sensor 1, the front left's
  const COLORREF white = RGB(255, 255, 255);  // sensor 5, the spare's
  EXPECT_EQ(canvas.At(X(area, 25), leakRow), red) << "the leak from minute 22";
  EXPECT_NE(canvas.At(X(area, 45), leakRow), red) << "the leak window started afresh when the receiver came back";
  EXPECT_NE(canvas.At(X(area, 15), leakRow), red) << "no leak before minute 22";
  EXPECT_NE(canvas.At(X(area, 35), leakRow), red) << "no mark while there were no readings";
  EXPECT_EQ(canvas.At(X(area, 25), batteryRow), white) << "the spare's battery low from minute 20";
  EXPECT_NE(canvas.At(X(area, 15), batteryRow), white) << "five minutes below 10 % are not yet low";
  EXPECT_NE(canvas.At(X(area, 45), batteryRow), white) << "ten minutes of readings again after the gap";
}

// ---- the time zone's rules ----

// Run with TZ=Europe/Berlin (a ctest entry of its own): the clocks go back at
// 03:00 CEST on 25 October 2026, 01:00Z, and forward at 02:00 CET on 29 March
// 2026, 01:00Z.
constexpr std::int64_t kBackwards = 1792890000;  // 2026-10-25T01:00:00Z
constexpr std::int64_t kForwards = 1774746000;   // 2026-03-29T01:00:00Z

TEST(HistoryTimeZone, the_offset_at_a_moment_follows_the_zones_rules_for_that_moment) {
  EXPECT_EQ(win::SystemOffsetAt(kBackwards - 1), 120);
  EXPECT_EQ(win::SystemOffsetAt(kBackwards), 60);
  EXPECT_EQ(win::SystemOffsetAt(kForwards - 1), 60);
  EXPECT_EQ(win::SystemOffsetAt(kForwards), 120);
  EXPECT_EQ(win::SystemOffsetAt(kNow), 60) << "December";
}

// The last row was written in summer time, before the clocks went back: the
// labels after it are in winter time.
TEST(HistoryTimeZone, labels_after_the_last_row_use_the_offset_in_force_then) {
  testing::TempFolder folder;
  // 22:00 to 02:50 CEST, the night of the change.
  std::string text = std::string(history::kHeader) + "\r\n";
  for (std::int64_t at = kBackwards - 3 * 3600; at < kBackwards - 600; at += 600) {
    text += history::FormatTime(at, 120) + ",FL,1,250.0,20,80,250.0,none,0,0,,\r\n";
  }
  testing::WriteBytes(folder.File("history.csv"), text);
  testing::TestWindow window;
  SetWindowPos(window.Form(), nullptr, 0, 0, 720, 460, SWP_NOZORDER | SWP_NOMOVE);
  const std::int64_t now = kBackwards + 4 * 3600;  // 05:00Z, 06:00 CET
  HistoryPage::Services services = HistoryPage::SystemServices([] { return Settings(kKilopascal, kCelsius); });
  services.now = [now] { return now; };
  HistoryPage page(GetModuleHandleW(nullptr), window.Form(), testing::Utf8(folder.Path()), std::move(services));
  SetWindowPos(page.Handle(), HWND_TOP, 0, 0, 680, 400, SWP_NOACTIVATE);
  page.Show(true);
  page.SetRange(Range::LastHour);
  testing::PumpMessages(50);
  const std::vector<std::string>& times = page.TemperatureLabels().times;
  ASSERT_FALSE(times.empty());
  EXPECT_TRUE(Contains(times, "05:30")) << "05:30 CET is 04:30Z, within the last hour";
  EXPECT_FALSE(Contains(times, "06:30")) << "the summer offset of the last row";
  EXPECT_EQ(times.back(), "06:00");

  // The day: 00:00 to 06:00 local, where the clock showed 02:00 twice.
  page.SetRange(Range::LastDay);
  EXPECT_TRUE(Contains(page.TemperatureLabels().times, "Sun 25"));
}

// ---- the shipped program ----

// The user's history folder of this Wine prefix, its files put back afterwards.
class UserHistoryFolder {
 public:
  UserHistoryFolder() : folder_(history::HistoryFolder()) {
    CreateDirectoryW(win::Widen(folder_).c_str(), nullptr);
    for (const std::string_view name : {history::kFileName, history::kRotatedFileName}) {
      const std::string file = history::FileInFolder(folder_, name);
      if (testing::Exists(file)) saved_.emplace_back(file, testing::ReadBytes(file));
      DeleteFileW(win::Widen(file).c_str());
    }
  }
  ~UserHistoryFolder() {
    for (const std::string_view name : {history::kFileName, history::kRotatedFileName}) {
      DeleteFileW(win::Widen(history::FileInFolder(folder_, name)).c_str());
    }
    for (const auto& [file, bytes] : saved_) testing::WriteBytes(file, bytes);
  }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

std::int64_t Now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

TEST(ConfigHistoryTab, the_sixth_tab_shows_the_users_history_and_follows_the_units_of_page_1) {
  // The screenshot is written through the imaging component.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const UserHistoryFolder folder;
  // The scenario ending a minute ago, so that the last hour shows all of it.
  testing::WriteBytes(history::FileInFolder(folder.Folder(), history::kFileName), Scenario(Now() - 51 * 60));
  const wintest::ConfigProgram program(
      "[SENSORS LOCATION]\r\nTire1=1\r\nTire2=2\r\nTire3=3\r\nTire4=4\r\nTire5=5\r\n");
  const auto window = program.Start();
  ASSERT_TRUE(window);
  window->SelectTabByKeyboard(6);
  window->Settle();
  window->FindNewControls();
  EXPECT_EQ(window->SelectedTab(), 6);
  EXPECT_TRUE(window->Visible(IDC_HISTORY_PAGE));
  for (int panel = 1; panel <= kPanels; ++panel) EXPECT_FALSE(window->Visible(IDC_PIC_CONTAINER1 + panel - 1));
  EXPECT_EQ(window->Text(IDC_LBL_LEGEND1), L"Front left (FL)");
  EXPECT_TRUE(window->Text(IDC_LBL_LATEST1).starts_with(L"223 KPa, 25 \u00B0C, battery 80 %\r\ncold 218 KPa, -3KPa/h at "));
  EXPECT_TRUE(window->Text(IDC_LBL_LATEST1 + 4).starts_with(L"280 KPa, 18 \u00B0C, battery 7 %\r\ncold 285 KPa, 0KPa/h at "));
  EXPECT_EQ(window->Text(IDC_LBL_RECEIVER), L"Receiver: connected");
  EXPECT_EQ(window->Text(IDC_LBL_PRESSURE_PLOT), L"Pressure (KPa)");
  window->Click(IDC_OPT_RANGE0);
  window->Settle();
  CreateDirectoryW(wintest::BuildFile(SCREENSHOT_FOLDER).c_str(), nullptr);
  EXPECT_TRUE(window->SaveScreenshot(wintest::BuildFile(SCREENSHOT_FOLDER) + L"\\config-history.png"));

  // Bar and Fahrenheit on page 1; back on the History tab the page shows them.
  window->SelectTabByKeyboard(1);
  window->Click(IDC_OPT_PRESSURE0 + kBar);
  window->Click(IDC_OPT_TEMPERATURE0 + kFahrenheit);
  window->SelectTabByKeyboard(6);
  window->Settle();
  EXPECT_EQ(window->Text(IDC_LBL_PRESSURE_PLOT), L"Pressure (Bar)");
  EXPECT_EQ(window->Text(IDC_LBL_TEMPERATURE_PLOT), L"Temperature (\u00B0F)");
  EXPECT_TRUE(window->Text(IDC_LBL_LATEST1).starts_with(L"2.23 Bar, 77 \u00B0F, battery 80 %\r\ncold 2.18 Bar, -0.03Bar/h at "));

  window->Click(IDC_CMD_EXIT);
  EXPECT_TRUE(window->WaitForExit());
}

}  // namespace
}  // namespace ventiq
