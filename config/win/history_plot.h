#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/history_model.h"

namespace ventiq::win {

// GDI+ started for the lifetime of the object; drawing needs it.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool Started() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

// What pages 1 to 4 show now, applied or not: units, each tire's colour (its
// sensor shape's on page 1) and limits.
struct HistorySettings {
  history::Units units;
  std::array<COLORREF, 5> colours{};
  std::array<bool, 5> assigned{};  // a sensor is assigned: its limits are drawn
  std::array<double, 5> minPressureKpa{};
  std::array<double, 5> maxPressureKpa{};
  std::array<double, 5> maxTemperatureC{};
};

struct TimeWindow {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// The texts a plot drew beside its axes, for readers that cannot see pixels.
struct AxisLabels {
  std::vector<std::string> values;
  std::vector<std::string> times;
};

// Room left of a plot's area for its value labels, in pixels, and room right of it.
struct PlotMargins {
  int left = 0;
  int right = 0;
};
PlotMargins MarginsFor(HDC dc, HFONT font);

// A pressure or temperature plot over the window, antialiased, with its grid,
// value labels, dashed limits and, when `timeLabels`, the time axis's labels
// in the local time that `offsetAt` (minutes east of UTC at a moment) gives.
AxisLabels DrawQuantityPlot(HDC dc, const RECT& area, HFONT font, PlotMargins margins, history::Quantity quantity,
                            const history::Plot& plot, const HistorySettings& settings, TimeWindow window,
                            const std::function<int(std::int64_t)>& offsetAt, bool timeLabels);

// The leak lane over the upper half of `area` and the low-battery lane under
// it, each period a bar in its tire's colour, one row for each tire.
void DrawMarks(HDC dc, const RECT& area, const history::Plot& plot, const HistorySettings& settings,
               TimeWindow window);

}  // namespace ventiq::win
