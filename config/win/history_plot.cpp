#include "config/win/history_plot.h"

// gdiplus.h wants the min and max of windows.h, which the project's code does not use.
#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include <cmath>
#include <limits>

#include "core/win/owners.h"
#include "core/win/text_win32.h"

namespace ventiq::win {
namespace {

using history::Quantity;

// The plot's own colours: a dark ground on which every tire colour of page 1,
// the white and yellow shapes included, stands out.
constexpr COLORREF kGround = RGB(28, 30, 36);
constexpr COLORREF kGrid = RGB(66, 70, 80);
constexpr COLORREF kFrame = RGB(110, 114, 124);
constexpr COLORREF kLabel = RGB(40, 40, 40);
// A position whose sensor is none draws its recorded readings in grey.
constexpr COLORREF kUnassigned = RGB(150, 150, 150);
constexpr float kLineWidth = 1.75f;
constexpr float kLimitWidth = 1.0f;

Gdiplus::Color GdiplusColour(COLORREF colour, BYTE alpha = 255) {
  return Gdiplus::Color(alpha, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF TireColour(const HistorySettings& settings, std::size_t tire) {
  return settings.assigned[tire] ? settings.colours[tire] : kUnassigned;
}

double InUnit(Quantity quantity, double value, const history::Units& units) {
  return quantity == Quantity::Pressure ? history::PressureIn(value, units.pressure)
                                        : history::TemperatureIn(value, units.temperature);
}

std::string ValueLabel(Quantity quantity, double value, const history::Units& units) {
  return quantity == Quantity::Pressure ? history::PressureLabel(value, units.pressure, units.decimalSeparator)
                                        : history::TemperatureLabel(value, units.decimalSeparator);
}

// Maps times and values to pixels of the plot's area.
struct Mapping {
  RECT area;
  TimeWindow window;
  double low;
  double high;
  float X(std::int64_t time) const {
    const double span = static_cast<double>(std::max<std::int64_t>(1, window.to - window.from));
    return static_cast<float>(area.left + (area.right - area.left) * static_cast<double>(time - window.from) / span);
  }
  float Y(double value) const {
    const double span = high > low ? high - low : 1.0;
    return static_cast<float>(area.bottom - (area.bottom - area.top) * (value - low) / span);
  }
};

// A run as a stepped line, at most four points for each pixel column: a week
// of readings draws as fast as an hour.
std::vector<Gdiplus::PointF> SteppedLine(const history::Run& run, const Mapping& map, Quantity quantity,
                                         const history::Units& units) {
  std::vector<Gdiplus::PointF> points;
  if (run.empty() || run.back().time < map.window.from || run.front().time > map.window.to) return points;
  int column = std::numeric_limits<int>::min();
  float first = 0, low = 0, high = 0, last = 0;
  const auto flush = [&] {
    if (column == std::numeric_limits<int>::min()) return;
    const auto x = static_cast<float>(column);
    points.push_back({x, first});
    if (low != first) points.push_back({x, low});
    if (high != low) points.push_back({x, high});
    if (last != high) points.push_back({x, last});
  };
  float held = 0;
  bool started = false;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const history::Point& point = run[i];
    // A reading before the window holds into it from its left edge.
    if (point.time < map.window.from && i + 1 < run.size() && run[i + 1].time <= map.window.from) continue;
    if (point.time > map.window.to) {
      if (started) {
        flush();
        points.push_back({map.X(map.window.to), held});
      }
      return points;
    }
    const float y = map.Y(InUnit(quantity, point.value, units));
    const int x = static_cast<int>(std::lround(map.X(std::max(point.time, map.window.from))));
    if (x != column) {
      flush();
      column = x;
      // The value held up to this column, then the new one.
      first = started ? held : y;
      low = std::min(first, y);
      high = std::max(first, y);
    } else {
      low = std::min(low, y);
      high = std::max(high, y);
    }
    last = y;
    held = y;
    started = true;
  }
  flush();
  return points;
}

void DrawText(HDC dc, const std::string& text, RECT box, UINT format) {
  const std::wstring wide = Widen(text);
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, format | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

GdiplusSession::GdiplusSession() {
  const Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
  if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
}

PlotMargins MarginsFor(HDC dc, HFONT font) {
  const Selection selected(dc, font);
  SIZE label{};
  GetTextExtentPoint32W(dc, L"-000.00", 7, &label);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  return {label.cx + metrics.tmAveCharWidth, metrics.tmAveCharWidth * 3};
}

AxisLabels DrawQuantityPlot(HDC dc, const RECT& area, HFONT font, PlotMargins margins, Quantity quantity,
                            const history::Plot& plot, const HistorySettings& settings, TimeWindow window,
                            const std::function<int(std::int64_t)>& offsetAt, bool timeLabels) {
  AxisLabels labels;
  const Selection selectedFont(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int lineHeight = metrics.tmHeight;
  RECT inner{area.left + margins.left, area.top + lineHeight / 2, area.right - margins.right,
             area.bottom - (timeLabels ? lineHeight + 4 : lineHeight / 2)};
  if (inner.right <= inner.left + 4 || inner.bottom <= inner.top + 4) return labels;

  // The range of what is drawn: the readings in the window and the limits.
  const auto& runs = quantity == Quantity::Pressure ? plot.pressure : plot.temperature;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  const auto take = [&](double valueInUnit) {
    low = std::min(low, valueInUnit);
    high = std::max(high, valueInUnit);
  };
  for (const auto& tireRuns : runs) {
    for (const history::Run& run : tireRuns) {
      for (std::size_t i = 0; i < run.size(); ++i) {
        const bool holdsIntoWindow = i + 1 < run.size() && run[i + 1].time > window.from;
        if (run[i].time > window.to || (run[i].time < window.from && !holdsIntoWindow)) continue;
        take(InUnit(quantity, run[i].value, settings.units));
      }
    }
  }
  for (std::size_t tire = 0; tire < 5; ++tire) {
    if (!settings.assigned[tire]) continue;
    if (quantity == Quantity::Pressure) {
      take(InUnit(quantity, settings.minPressureKpa[tire], settings.units));
      take(InUnit(quantity, settings.maxPressureKpa[tire], settings.units));
    } else {
      take(InUnit(quantity, settings.maxTemperatureC[tire], settings.units));
    }
  }
  if (!std::isfinite(low)) {
    // Nothing to show: a usual span of the quantity.
    low = InUnit(quantity, quantity == Quantity::Pressure ? 150.0 : 0.0, settings.units);
    high = InUnit(quantity, quantity == Quantity::Pressure ? 350.0 : 100.0, settings.units);
  }
  const int maxValueTicks = std::max(1, static_cast<int>((inner.bottom - inner.top) / (lineHeight * 2)));
  const history::ValueScale scale = history::ChooseValueScale(low, high, maxValueTicks);
  const Mapping map{inner, window, scale.low, scale.high};

  // The label of the widest time tick ("Sun 13") fits between its neighbours.
  SIZE tickLabel{};
  GetTextExtentPoint32W(dc, L"Sun 13  ", 8, &tickLabel);
  const int maxTimeTicks = std::max(1, static_cast<int>((inner.right - inner.left) / std::max<LONG>(1, tickLabel.cx)));
  const std::vector<history::TimeTick> ticks = history::TimeTicks(window.from, window.to, maxTimeTicks, offsetAt);

  // The page's own ground around the plot, the plot's dark one inside.
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const UniqueBrush ground(CreateSolidBrush(kGround));
  FillRect(dc, &inner, ground.Get());

  {
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const auto left = static_cast<float>(inner.left);
    const auto right = static_cast<float>(inner.right);
    const auto top = static_cast<float>(inner.top);
    const auto bottom = static_cast<float>(inner.bottom);
    const Gdiplus::Pen grid(GdiplusColour(kGrid), 1.0f);
    for (const double value : scale.ticks) graphics.DrawLine(&grid, left, map.Y(value), right, map.Y(value));
    for (const history::TimeTick& tick : ticks) graphics.DrawLine(&grid, map.X(tick.time), top, map.X(tick.time), bottom);

    graphics.SetClip(Gdiplus::RectF(left, top - 2, right - left, bottom - top + 4));
    // Each tire's limits, thin and dashed in its colour.
    const Gdiplus::REAL dash[] = {5.0f, 4.0f};
    for (std::size_t tire = 0; tire < 5; ++tire) {
      if (!settings.assigned[tire]) continue;
      Gdiplus::Pen limit(GdiplusColour(settings.colours[tire]), kLimitWidth);
      limit.SetDashPattern(dash, 2);
      const auto line = [&](double value) {
        const float y = map.Y(InUnit(quantity, value, settings.units));
        graphics.DrawLine(&limit, left, y, right, y);
      };
      if (quantity == Quantity::Pressure) {
        line(settings.minPressureKpa[tire]);
        line(settings.maxPressureKpa[tire]);
      } else {
        line(settings.maxTemperatureC[tire]);
      }
    }
    for (std::size_t tire = 0; tire < 5; ++tire) {
      const Gdiplus::Pen pen(GdiplusColour(TireColour(settings, tire)), kLineWidth);
      const Gdiplus::SolidBrush dot(GdiplusColour(TireColour(settings, tire)));
      for (const history::Run& run : runs[tire]) {
        const std::vector<Gdiplus::PointF> points = SteppedLine(run, map, quantity, settings.units);
        if (points.size() >= 2) {
          // A run denser than the pixels is a band of vertical strokes on whole
          // columns, where smoothing shows nothing and costs most of the drawing.
          const bool dense = points.size() > static_cast<std::size_t>(inner.right - inner.left);
          graphics.SetSmoothingMode(dense ? Gdiplus::SmoothingModeNone : Gdiplus::SmoothingModeAntiAlias);
          graphics.DrawLines(&pen, points.data(), static_cast<INT>(points.size()));
        } else if (points.size() == 1) {
          // A single reading, closed at once: a dot.
          graphics.FillEllipse(&dot, points[0].X - 2, points[0].Y - 2, 4.0f, 4.0f);
        }
      }
    }
  }
  const UniquePen framePen(CreatePen(PS_SOLID, 1, kFrame));
  {
    const Selection pen(dc, framePen.Get());
    const Selection brush(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, inner.left - 1, inner.top - 1, inner.right + 1, inner.bottom + 1);
  }

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kLabel);
  for (const double value : scale.ticks) {
    std::string text = ValueLabel(quantity, value, settings.units);
    const auto y = static_cast<LONG>(std::lround(map.Y(value)));
    DrawText(dc, text, {area.left, y - lineHeight / 2, inner.left - metrics.tmAveCharWidth / 2, y + lineHeight / 2},
             DT_RIGHT | DT_VCENTER);
    labels.values.push_back(std::move(text));
  }
  for (const history::TimeTick& tick : ticks) {
    labels.times.push_back(tick.label);
    if (!timeLabels) continue;
    const auto x = static_cast<LONG>(std::lround(map.X(tick.time)));
    DrawText(dc, tick.label, {x - tickLabel.cx / 2, inner.bottom + 3, x + tickLabel.cx / 2, area.bottom}, DT_CENTER);
  }
  return labels;
}

void DrawMarks(HDC dc, const RECT& area, const history::Plot& plot, const HistorySettings& settings,
               TimeWindow window) {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const int laneHeight = (area.bottom - area.top) / 2;
  const Mapping map{area, window, 0, 1};
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  const Gdiplus::SolidBrush lane(GdiplusColour(kGround));
  for (int index = 0; index < 2; ++index) {
    const auto top = static_cast<float>(area.top + index * laneHeight + 1);
    graphics.FillRectangle(&lane, static_cast<float>(area.left), top, static_cast<float>(area.right - area.left),
                           static_cast<float>(laneHeight - 2));
    const auto& periods = index == 0 ? plot.leaks : plot.lowBatteries;
    const float row = static_cast<float>(laneHeight - 2) / 5.0f;
    // Periods that touch on the screen are one bar: a week of short ones draws as fast as a few.
    std::array<std::vector<std::pair<float, float>>, 5> bars;
    for (const history::Period& period : periods) {
      if (period.to < window.from || period.from > window.to) continue;
      const float from = map.X(std::max(period.from, window.from));
      // A period of one row still shows: two pixels at least.
      const float to = std::max(map.X(std::min(period.to, window.to)), from + 2.0f);
      auto& tireBars = bars.at(static_cast<std::size_t>(period.position - 1));
      if (!tireBars.empty() && from <= tireBars.back().second + 1.0f) {
        tireBars.back().second = std::max(tireBars.back().second, to);
      } else {
        tireBars.emplace_back(from, to);
      }
    }
    for (std::size_t tire = 0; tire < bars.size(); ++tire) {
      const Gdiplus::SolidBrush bar(GdiplusColour(TireColour(settings, tire)));
      for (const auto& [from, to] : bars[tire]) {
        graphics.FillRectangle(&bar, from, top + row * static_cast<float>(tire), to - from,
                               std::max(1.0f, row - 0.5f));
      }
    }
  }
}

}  // namespace ventiq::win
