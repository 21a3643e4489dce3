#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/history_model.h"
#include "config/win/history_plot.h"

namespace ventiq::win {

// Minutes east of UTC in force at a moment (seconds since 1970, UTC), by the
// system's time-zone rules.
int SystemOffsetAt(std::int64_t utc);

// The History page, hosted by frmMain as the tab after its four panels: the
// plug-in's history of readings as a pressure plot and a temperature plot over
// one time axis, with the legend, each tire's latest reading and the
// receiver's status as statics beside them.
class HistoryPage {
 public:
  struct Services {
    // What pages 1 to 4 show now.
    std::function<HistorySettings()> settings;
    // Opens a folder in the shell.
    std::function<void(const std::wstring& folder)> openFolder;
    // Seconds since 1970, UTC.
    std::function<std::int64_t()> now;
    // The two files of a folder as of one moment.
    std::function<history::HistoryFiles(const std::string& folder)> readFiles;
    // Minutes east of UTC in force at a moment: the axis's labels.
    std::function<int(std::int64_t utc)> offsetAt;
  };
  // The system's: ShellExecuteW, the system clock, ReadHistoryFiles and the time-zone rules.
  static Services SystemServices(std::function<HistorySettings()> settings);

  HistoryPage(HINSTANCE instance, HWND parent, std::string folder, Services services);
  ~HistoryPage();
  HistoryPage(const HistoryPage&) = delete;
  HistoryPage& operator=(const HistoryPage&) = delete;

  HWND Handle() const { return page_; }
  // Shown, it reads the settings again: units or limits changed on the other pages redraw it.
  void Show(bool visible);
  // Reads the files again and redraws.
  void Refresh();
  void SetRange(history::Range range);
  history::Range SelectedRange() const { return range_; }

  // What the plots drew as text, in the units shown.
  const AxisLabels& PressureLabels() const { return pressureLabels_; }
  const AxisLabels& TemperatureLabels() const { return temperatureLabels_; }
  const history::History& Data() const { return history_; }

 private:
  static INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(HWND page, int id, HWND control, UINT code);
  void OnDrawItem(HWND page, const DRAWITEMSTRUCT* item);
  void OnSize(HWND page, UINT state, int width, int height);

  HWND Control(int id) const { return GetDlgItem(page_, id); }
  void SetText(int id, const std::string& text);
  void LayOut();
  void ShowTexts();
  void Redraw();
  TimeWindow Window() const;

  GdiplusSession gdiplus_;
  std::string folder_;
  Services services_;
  HWND page_ = nullptr;
  history::Range range_ = history::Range::LastDay;
  HistorySettings settings_;
  history::History history_;
  history::Plot plot_;
  std::int64_t readAt_ = 0;
  PlotMargins margins_;
  AxisLabels pressureLabels_;
  AxisLabels temperatureLabels_;
};

}  // namespace ventiq::win
