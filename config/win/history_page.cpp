#include "config/win/history_page.h"

#include <windowsx.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <utility>

#include "config/win/history_page_ids.h"
#include "core/tire_values.h"
#include "core/win/owners.h"
#include "core/win/text_win32.h"

namespace ventiq::win {
namespace {

std::int64_t SystemNow() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100-ns ticks since 1601; 11644473600 s lie between 1601 and 1970.
  return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

void OpenInShell(const std::wstring& folder) {
  // The plug-in makes the folder on its first row; opening it before then shows it empty.
  CreateDirectoryW(folder.c_str(), nullptr);
  ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Place(HWND control, LONG left, LONG top, LONG width, LONG height) {
  SetWindowPos(control, nullptr, left, top, std::max<LONG>(0, width), std::max<LONG>(0, height),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Paints into a bitmap first, then onto the control at once: no flicker while resizing.
template <typename Paint>
void PaintBuffered(const DRAWITEMSTRUCT& item, Paint&& paint) {
  const RECT& area = item.rcItem;
  const LONG width = area.right - area.left;
  const LONG height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return;
  const UniqueMemoryDc buffer(CreateCompatibleDC(item.hDC));
  const UniqueBitmap bitmap(CreateCompatibleBitmap(item.hDC, width, height));
  if (!buffer || !bitmap) {
    paint(item.hDC, area);
    return;
  }
  const Selection selected(buffer.Get(), bitmap.Get());
  paint(buffer.Get(), RECT{0, 0, width, height});
  BitBlt(item.hDC, area.left, area.top, width, height, buffer.Get(), 0, 0, SRCCOPY);
}

}  // namespace

int SystemOffsetAt(std::int64_t utc) {
  // 100-ns ticks since 1601.
  const auto ticks = static_cast<ULONGLONG>(utc + 11644473600LL) * 10000000ULL;
  const FILETIME moment{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  FILETIME localMoment{};
  // The rules of the year of the moment, daylight saving time among them, not of today.
  if (!FileTimeToSystemTime(&moment, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) ||
      !SystemTimeToFileTime(&local, &localMoment)) {
    return 0;
  }
  const auto localTicks = (static_cast<ULONGLONG>(localMoment.dwHighDateTime) << 32) | localMoment.dwLowDateTime;
  const auto difference = static_cast<LONGLONG>(localTicks - ticks);
  return static_cast<int>(difference / 600000000LL);
}

HistoryPage::Services HistoryPage::SystemServices(std::function<HistorySettings()> settings) {
  return {std::move(settings), &OpenInShell, &SystemNow,
          [](const std::string& folder) { return history::ReadHistoryFiles(folder); }, &SystemOffsetAt};
}

HistoryPage::HistoryPage(HINSTANCE instance, HWND parent, std::string folder, Services services)
    : folder_(std::move(folder)), services_(std::move(services)) {
  page_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_HISTORY_PAGE), parent, &HistoryPage::PageProcedure,
                             reinterpret_cast<LPARAM>(this));
  if (page_ == nullptr) return;
  SetWindowLongPtrW(page_, GWLP_ID, IDC_HISTORY_PAGE);
  if (IsAppThemed()) EnableThemeDialogTexture(page_, ETDT_ENABLETAB);
  for (int position = 1; position <= 5; ++position) {
    SetText(IDC_LBL_LEGEND1 + position - 1, history::LegendText(position));
  }
  CheckRadioButton(page_, IDC_OPT_RANGE0, IDC_OPT_RANGE0 + 2, IDC_OPT_RANGE0 + static_cast<int>(range_));
  settings_ = services_.settings();
  Refresh();
}

HistoryPage::~HistoryPage() {
  if (page_ != nullptr) {
    SetWindowLongPtrW(page_, DWLP_USER, 0);
    DestroyWindow(page_);
  }
}

INT_PTR CALLBACK HistoryPage::PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    return FALSE;
  }
  auto* self = reinterpret_cast<HistoryPage*>(GetWindowLongPtrW(page, DWLP_USER));
  if (self == nullptr) return FALSE;
  try {
    return self->HandleMessage(page, message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the dialog manager; the event is dropped.
    return FALSE;
  }
}

INT_PTR HistoryPage::HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(page, GET_WM_COMMAND_ID(wParam, lParam), GET_WM_COMMAND_HWND(wParam, lParam),
                GET_WM_COMMAND_CMD(wParam, lParam));
      return TRUE;
    case WM_DRAWITEM:
      OnDrawItem(page, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_SIZE:
      OnSize(page, static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
      return TRUE;
  }
  return FALSE;
}

void HistoryPage::OnCommand(HWND, int id, HWND, UINT code) {
  if (code != BN_CLICKED) return;
  if (id >= IDC_OPT_RANGE0 && id <= IDC_OPT_RANGE0 + 2) {
    SetRange(static_cast<history::Range>(id - IDC_OPT_RANGE0));
  } else if (id == IDC_CMD_REFRESH) {
    Refresh();
  } else if (id == IDC_CMD_OPEN_FOLDER) {
    services_.openFolder(Widen(folder_));
  }
}

void HistoryPage::OnSize(HWND, UINT, int, int) { LayOut(); }

void HistoryPage::Show(bool visible) {
  if (page_ == nullptr) return;
  if (!visible) {
    ShowWindow(page_, SW_HIDE);
    return;
  }
  settings_ = services_.settings();
  ShowTexts();
  ShowWindow(page_, SW_SHOWNA);
  Redraw();
}

void HistoryPage::SetRange(history::Range range) {
  range_ = range;
  CheckRadioButton(page_, IDC_OPT_RANGE0, IDC_OPT_RANGE0 + 2, IDC_OPT_RANGE0 + static_cast<int>(range));
  Redraw();
}

void HistoryPage::Refresh() {
  readAt_ = services_.now();
  history_ = history::LoadHistory(services_.readFiles(folder_), readAt_);
  plot_ = history::BuildPlot(history_);
  const bool any = history_.found;
  for (const int id : {IDC_LBL_PRESSURE_PLOT, IDC_PIC_PRESSURE_PLOT, IDC_LBL_TEMPERATURE_PLOT,
                       IDC_PIC_TEMPERATURE_PLOT, IDC_LBL_LEAK_MARKS, IDC_LBL_BATTERY_MARKS, IDC_PIC_MARKS}) {
    ShowWindow(Control(id), any ? SW_SHOWNA : SW_HIDE);
  }
  ShowWindow(Control(IDC_LBL_NO_HISTORY), any ? SW_HIDE : SW_SHOWNA);
  SetText(IDC_LBL_NO_HISTORY, any ? std::string() : history::NoHistoryText(folder_));
  SetText(IDC_LBL_SKIPPED, history::SkippedText(history_.skippedLines));
  SetText(IDC_LBL_FUTURE_ROWS, history::FutureRowsText(history_.futureRows));
  ShowTexts();
  Redraw();
}

void HistoryPage::ShowTexts() {
  SetText(IDC_LBL_PRESSURE_PLOT, "Pressure (" + std::string(PressureUnitText(settings_.units.pressure)) + ")");
  SetText(IDC_LBL_TEMPERATURE_PLOT,
          "Temperature (" + std::string(TemperatureUnitText(settings_.units.temperature)) + ")");
  const auto latest = history::LatestReadings(history_);
  for (std::size_t tire = 0; tire < latest.size(); ++tire) {
    SetText(IDC_LBL_LATEST1 + static_cast<int>(tire), history::LatestReadingText(latest[tire], settings_.units));
    InvalidateRect(Control(IDC_PIC_SWATCH1 + static_cast<int>(tire)), nullptr, FALSE);
  }
  SetText(IDC_LBL_RECEIVER, history::ReceiverText(history::ReceiverAsOfLastRow(history_)));
}

TimeWindow HistoryPage::Window() const {
  // Now ends the window: rows dated later were left out when the files were read.
  return {readAt_ - history::kRangeSeconds[static_cast<std::size_t>(range_)], readAt_};
}

void HistoryPage::Redraw() {
  // The labels are worked out as the plots are drawn. A shown page paints at
  // once; a hidden one draws into a bitmap, so that they are current whenever
  // they are read.
  for (const int id : {IDC_PIC_PRESSURE_PLOT, IDC_PIC_TEMPERATURE_PLOT}) {
    const HWND control = Control(id);
    if (IsWindowVisible(control)) {
      InvalidateRect(control, nullptr, FALSE);
      UpdateWindow(control);
      continue;
    }
    RECT client{};
    GetClientRect(control, &client);
    const WindowDc dc(control);
    const UniqueMemoryDc buffer(CreateCompatibleDC(dc.Get()));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(dc.Get(), std::max<LONG>(1, client.right),
                                                     std::max<LONG>(1, client.bottom)));
    const Selection selected(buffer.Get(), bitmap.Get());
    const bool pressure = id == IDC_PIC_PRESSURE_PLOT;
    (pressure ? pressureLabels_ : temperatureLabels_) = DrawQuantityPlot(
        buffer.Get(), client, GetWindowFont(page_), margins_,
        pressure ? history::Quantity::Pressure : history::Quantity::Temperature, plot_, settings_,
        Window(), services_.offsetAt, !pressure);
    InvalidateRect(control, nullptr, FALSE);
  }
  InvalidateRect(Control(IDC_PIC_MARKS), nullptr, FALSE);
}

void HistoryPage::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  const int id = static_cast<int>(item->CtlID);
  if (id == IDC_PIC_PRESSURE_PLOT || id == IDC_PIC_TEMPERATURE_PLOT) {
    const bool pressure = id == IDC_PIC_PRESSURE_PLOT;
    PaintBuffered(*item, [&](HDC dc, const RECT& area) {
      (pressure ? pressureLabels_ : temperatureLabels_) = DrawQuantityPlot(
          dc, area, GetWindowFont(page_), margins_, pressure ? history::Quantity::Pressure : history::Quantity::Temperature,
          plot_, settings_, Window(), services_.offsetAt, !pressure);
    });
  } else if (id == IDC_PIC_MARKS) {
    PaintBuffered(*item, [&](HDC dc, const RECT& area) { DrawMarks(dc, area, plot_, settings_, Window()); });
  } else if (id >= IDC_PIC_SWATCH1 && id < IDC_PIC_SWATCH1 + 5) {
    const std::size_t tire = static_cast<std::size_t>(id - IDC_PIC_SWATCH1);
    const UniqueBrush fill(CreateSolidBrush(settings_.assigned[tire] ? settings_.colours[tire] : RGB(150, 150, 150)));
    FillRect(item->hDC, &item->rcItem, fill.Get());
    FrameRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
}

void HistoryPage::SetText(int id, const std::string& text) {
  const HWND control = Control(id);
  const std::wstring wide = Widen(text);
  if (control != nullptr && WindowText(control) != wide) SetWindowTextW(control, wide.c_str());
}

void HistoryPage::LayOut() {
  RECT client{};
  GetClientRect(page_, &client);
  // Dialog units of the design: margin, the row of buttons, the column beside the plots, a line.
  RECT units{4, 16, 150, 9};
  MapDialogRect(page_, &units);
  const LONG margin = units.left;
  const LONG topRow = units.top;
  const LONG column = units.right;
  const LONG line = units.bottom;
  const LONG width = client.right;
  const LONG height = client.bottom;

  // Refresh and Open folder at the top right, above the column.
  const auto buttonSize = [&](int id) {
    RECT rect{};
    GetWindowRect(Control(id), &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
  };
  const SIZE open = buttonSize(IDC_CMD_OPEN_FOLDER);
  const SIZE refresh = buttonSize(IDC_CMD_REFRESH);
  Place(Control(IDC_CMD_OPEN_FOLDER), width - margin - open.cx, margin / 2, open.cx, open.cy);
  Place(Control(IDC_CMD_REFRESH), width - 2 * margin - open.cx - refresh.cx, margin / 2, refresh.cx, refresh.cy);

  // The plots take the left, the legend and latest readings the column.
  const LONG plotRight = width - column - 2 * margin;
  const LONG top = margin / 2 + topRow + margin / 2;
  const LONG lanes = 2 * line;
  const LONG plots = std::max<LONG>(0, height - top - margin - lanes - 2 * line);
  const LONG pressureHeight = plots * 11 / 20;
  const LONG temperatureHeight = plots - pressureHeight;
  LONG y = top;
  Place(Control(IDC_LBL_PRESSURE_PLOT), margin, y, plotRight - margin, line);
  y += line;
  Place(Control(IDC_PIC_PRESSURE_PLOT), margin, y, plotRight - margin, pressureHeight);
  y += pressureHeight;
  Place(Control(IDC_LBL_TEMPERATURE_PLOT), margin, y, plotRight - margin, line);
  y += line;
  Place(Control(IDC_PIC_TEMPERATURE_PLOT), margin, y, plotRight - margin, temperatureHeight);
  y += temperatureHeight;
  {
    // The plots' value labels and the lanes' names share the room left of the plots' areas.
    const WindowDc dc(page_);
    margins_ = MarginsFor(dc.Get(), GetWindowFont(page_));
    const Selection font(dc.Get(), GetWindowFont(page_));
    for (const int id : {IDC_LBL_LEAK_MARKS, IDC_LBL_BATTERY_MARKS}) {
      const std::wstring name = WindowText(Control(id));
      SIZE extent{};
      GetTextExtentPoint32W(dc.Get(), name.c_str(), static_cast<int>(name.size()), &extent);
      margins_.left = std::max<int>(margins_.left, extent.cx + margin);
    }
  }
  // The lanes of marks lie under the time axis, as wide as the plots' areas.
  const LONG lanesLeft = margin + margins_.left;
  Place(Control(IDC_PIC_MARKS), lanesLeft, y, plotRight - margins_.right - lanesLeft, lanes);
  Place(Control(IDC_LBL_LEAK_MARKS), 0, y, lanesLeft - margin / 2, line);
  Place(Control(IDC_LBL_BATTERY_MARKS), 0, y + line, lanesLeft - margin / 2, line);
  Place(Control(IDC_LBL_NO_HISTORY), 2 * margin, top + 2 * line, plotRight - 3 * margin, 6 * line);

  const LONG columnLeft = plotRight + margin;
  const LONG swatch = line - 2;
  LONG row = top;
  for (int tire = 0; tire < 5; ++tire) {
    Place(Control(IDC_PIC_SWATCH1 + tire), columnLeft, row + 1, swatch, swatch);
    Place(Control(IDC_LBL_LEGEND1 + tire), columnLeft + swatch + margin, row, column - swatch - margin, line);
    Place(Control(IDC_LBL_LATEST1 + tire), columnLeft + swatch + margin, row + line, column - swatch - margin,
          2 * line);
    row += 3 * line + margin / 2;
  }
  Place(Control(IDC_LBL_RECEIVER), columnLeft, row, column, line);
  Place(Control(IDC_LBL_SKIPPED), columnLeft, row + line, column, 2 * line);
  Place(Control(IDC_LBL_FUTURE_ROWS), columnLeft, row + 3 * line, column, 3 * line);
  Redraw();
}

}  // namespace ventiq::win
