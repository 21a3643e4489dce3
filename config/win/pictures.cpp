#include "config/win/pictures.h"

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace ventiq::win {
namespace {

// Draws in design units: `unitsWide` x `unitsHigh` fill the target rectangle.
class Painter {
 public:
  Painter(HDC dc, const RECT& area, double unitsWide, double unitsHigh)
      : dc_(dc),
        left_(area.left),
        top_(area.top),
        scaleX_((area.right - area.left) / unitsWide),
        scaleY_((area.bottom - area.top) / unitsHigh) {}

  struct Point {
    double x;
    double y;
  };

  int X(double x) const { return left_ + static_cast<int>(std::lround(x * scaleX_)); }
  int Y(double y) const { return top_ + static_cast<int>(std::lround(y * scaleY_)); }
  RECT Rect(double left, double top, double right, double bottom) const { return {X(left), Y(top), X(right), Y(bottom)}; }

  void RoundRect(double left, double top, double right, double bottom, double radius, COLORREF fill,
                 COLORREF outline, double width = 1) const {
    Tools tools(*this, fill, outline, width);
    ::RoundRect(dc_, X(left), Y(top), X(right), Y(bottom), Scaled(2 * radius), Scaled(2 * radius));
  }
  void Ellipse(double left, double top, double right, double bottom, COLORREF fill, COLORREF outline,
               double width = 1) const {
    Tools tools(*this, fill, outline, width);
    ::Ellipse(dc_, X(left), Y(top), X(right), Y(bottom));
  }
  void Polygon(std::initializer_list<Point> points, COLORREF fill, COLORREF outline, double width = 1) const {
    std::vector<POINT> device;
    for (const Point& point : points) device.push_back({X(point.x), Y(point.y)});
    Polygon(device, fill, outline, width);
  }
  void Polygon(const std::vector<POINT>& device, COLORREF fill, COLORREF outline, double width = 1) const {
    Tools tools(*this, fill, outline, width);
    ::Polygon(dc_, device.data(), static_cast<int>(device.size()));
  }
  void Line(double x1, double y1, double x2, double y2, COLORREF colour, double width = 1) const {
    Tools tools(*this, CLR_NONE, colour, width);
    MoveToEx(dc_, X(x1), Y(y1), nullptr);
    LineTo(dc_, X(x2), Y(y2));
  }
  // An arc of the circle around (x, y), from one angle to another, counter-clockwise, in degrees.
  void Arc(double x, double y, double radius, double fromDegrees, double toDegrees, COLORREF colour,
           double width = 1) const {
    Tools tools(*this, CLR_NONE, colour, width);
    const auto along = [&](double degrees, double r) {
      const double radians = degrees * std::numbers::pi / 180;
      return POINT{X(x + r * std::cos(radians)), Y(y - r * std::sin(radians))};
    };
    const POINT from = along(fromDegrees, radius);
    const POINT to = along(toDegrees, radius);
    ::Arc(dc_, X(x - radius), Y(y - radius), X(x + radius), Y(y + radius), from.x, from.y, to.x, to.y);
  }
  int Scaled(double units) const {
    return std::max(1, static_cast<int>(std::lround(units * std::min(scaleX_, scaleY_))));
  }

 private:
  // The pen and brush of one shape; CLR_NONE draws no outline or no fill.
  class Tools {
   public:
    Tools(const Painter& painter, COLORREF fill, COLORREF outline, double width)
        : brush_(fill == CLR_NONE ? nullptr : CreateSolidBrush(fill)),
          pen_(outline == CLR_NONE ? nullptr : CreatePen(PS_SOLID, painter.Scaled(width), outline)),
          selectedBrush_(painter.dc_, brush_ ? static_cast<HGDIOBJ>(brush_.Get()) : GetStockObject(NULL_BRUSH)),
          selectedPen_(painter.dc_, pen_ ? static_cast<HGDIOBJ>(pen_.Get()) : GetStockObject(NULL_PEN)) {}

   private:
    UniqueBrush brush_;
    UniquePen pen_;
    Selection selectedBrush_;
    Selection selectedPen_;
  };

  HDC dc_;
  int left_;
  int top_;
  double scaleX_;
  double scaleY_;
};

constexpr COLORREF kOutline = RGB(40, 40, 48);
constexpr COLORREF kTire = RGB(36, 36, 40);
constexpr COLORREF kRim = RGB(196, 200, 208);
constexpr COLORREF kRed = RGB(214, 38, 38);
constexpr COLORREF kBlue = RGB(0, 102, 204);
constexpr COLORREF kYellow = RGB(250, 204, 40);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 132, 140);

// Pictures are designed on a 16 x 16 grid.
constexpr double kGrid = 16;

void Tire(const Painter& p, double x, double y, double radius) {
  p.Ellipse(x - radius, y - radius, x + radius, y + radius, kTire, kTire);
  p.Ellipse(x - radius * 0.5, y - radius * 0.5, x + radius * 0.5, y + radius * 0.5, kRim, kRim);
  p.Ellipse(x - radius * 0.15, y - radius * 0.15, x + radius * 0.15, y + radius * 0.15, kTire, kTire);
}

void Thermometer(const Painter& p, double x) {
  p.RoundRect(x - 2, 1, x + 2, 11, 2, kWhite, kOutline);
  p.Ellipse(x - 3.5, 8.5, x + 3.5, 15.5, kRed, kOutline);
  p.RoundRect(x - 1, 5, x + 1, 11, 1, kRed, CLR_NONE);
  for (const double y : {3.0, 5.0, 7.0}) p.Line(x + 2, y, x + 4, y, kOutline);
}

void UpArrow(const Painter& p, double x, COLORREF colour) {
  p.Polygon({{x - 3, 7}, {x, 2}, {x + 3, 7}, {x + 1, 7}, {x + 1, 15}, {x - 1, 15}, {x - 1, 7}}, colour, colour);
}

void DownArrow(const Painter& p, double x, COLORREF colour) {
  p.Polygon({{x - 1, 1}, {x + 1, 1}, {x + 1, 9}, {x + 3, 9}, {x, 14}, {x - 3, 9}, {x - 1, 9}}, colour, colour);
}

void Gear(const Painter& p) {
  std::vector<POINT> outline;
  constexpr int kTeeth = 8;
  for (int i = 0; i < kTeeth * 4; ++i) {
    const double radius = (i % 4 == 0 || i % 4 == 1) ? 7.5 : 5.5;
    const double degrees = (i / 4) * 360.0 / kTeeth + (i % 4 == 0 ? -10 : i % 4 == 1 ? 10 : i % 4 == 2 ? 17 : 28);
    const double radians = degrees * std::numbers::pi / 180;
    outline.push_back({p.X(8 + radius * std::cos(radians)), p.Y(8 - radius * std::sin(radians))});
  }
  p.Polygon(outline, kGrey, kOutline);
  p.Ellipse(5.5, 5.5, 10.5, 10.5, kWhite, kOutline);
}

}  // namespace

void DrawPicture(HDC dc, Picture picture, const RECT& area) {
  const Painter p(dc, area, kGrid, kGrid);
  switch (picture) {
    case Picture::Program:
      Tire(p, 8, 8, 7.5);
      p.Line(8, 8, 12.5, 3.5, kRed, 1.6);
      break;
    case Picture::GeneralSettings:
      Gear(p);
      break;
    case Picture::MinPressure:
      Tire(p, 6.5, 9, 6.5);
      DownArrow(p, 13, kBlue);
      break;
    case Picture::MaxPressure:
      Tire(p, 6.5, 9, 6.5);
      UpArrow(p, 13, kRed);
      break;
    case Picture::MaxTemperature:
      Thermometer(p, 5);
      UpArrow(p, 13, kRed);
      break;
    case Picture::LearnSensors:
      p.RoundRect(2, 8, 8, 15.5, 1.5, kGrey, kOutline);
      p.Line(5, 8, 5, 5, kOutline, 1.2);
      p.Arc(5, 5, 4, 0, 90, kBlue, 1.4);
      p.Arc(5, 5, 7.5, 0, 90, kBlue, 1.4);
      break;
    case Picture::Description:
      p.Ellipse(0.5, 0.5, 15.5, 15.5, kBlue, kBlue);
      p.Ellipse(6.8, 2.8, 9.2, 5.2, kWhite, kWhite);
      p.RoundRect(6.8, 6.5, 9.2, 13, 0.5, kWhite, kWhite);
      break;
    case Picture::SensorsLocation:
      p.Polygon({{4, 8}, {12, 8}, {8, 15.5}}, kRed, kRed);
      p.Ellipse(3, 0.5, 13, 10.5, kRed, kRed);
      p.Ellipse(6, 3.5, 10, 7.5, kWhite, kWhite);
      break;
    case Picture::MeasurementUnits:
      p.RoundRect(0.5, 4.5, 15.5, 11.5, 1, kYellow, kOutline);
      for (int tick = 0; tick < 6; ++tick) {
        const double x = 3 + tick * 2;
        p.Line(x, 4.5, x, tick % 2 == 0 ? 8.5 : 7, kOutline);
      }
      break;
    case Picture::Pressure:
      p.Ellipse(0.5, 0.5, 15.5, 15.5, kWhite, kOutline, 1.2);
      for (const double degrees : {210.0, 150.0, 90.0, 30.0, -30.0}) {
        const double radians = degrees * std::numbers::pi / 180;
        p.Line(8 + 5 * std::cos(radians), 8 - 5 * std::sin(radians), 8 + 6.5 * std::cos(radians),
               8 - 6.5 * std::sin(radians), kOutline);
      }
      p.Line(8, 8, 11.5, 4.5, kRed, 1.6);
      p.Ellipse(6.5, 6.5, 9.5, 9.5, kOutline, kOutline);
      break;
    case Picture::Temperature:
      Thermometer(p, 7);
      break;
    case Picture::Thresholds:
      p.Polygon({{8, 0.5}, {15.5, 15}, {0.5, 15}}, kYellow, kOutline);
      p.RoundRect(7.2, 5, 8.8, 10.5, 0.5, kOutline, kOutline);
      p.Ellipse(7.1, 11.7, 8.9, 13.5, kOutline, kOutline);
      break;
    case Picture::VoiceMessages:
      p.Polygon({{1, 6}, {4, 6}, {8, 2}, {8, 14}, {4, 10}, {1, 10}}, kOutline, kOutline);
      p.Arc(8, 8, 3.5, -50, 50, kBlue, 1.4);
      p.Arc(8, 8, 6.5, -50, 50, kBlue, 1.4);
      break;
    case Picture::HealthWarnings:
      Tire(p, 6.5, 9, 6.5);
      p.Polygon({{12, 4}, {15.8, 11}, {8.2, 11}}, kYellow, kOutline);
      p.Line(12, 6.2, 12, 8.6, kOutline, 1.1);
      p.Ellipse(11.5, 9.2, 12.5, 10.2, kOutline, kOutline);
      break;
    case Picture::Leak:
      Tire(p, 6.5, 7.5, 6.5);
      p.Polygon({{13, 8}, {15.2, 12.5}, {13, 15}, {10.8, 12.5}}, kBlue, kBlue);
      break;
    case Picture::LowBattery:
      p.RoundRect(1, 4, 14, 12, 1, kWhite, kOutline, 1.2);
      p.RoundRect(14, 6, 15.5, 10, 0.5, kOutline, kOutline);
      p.RoundRect(2.5, 5.5, 5, 10.5, 0.5, kRed, CLR_NONE);
      break;
    case Picture::ReceiverLost:
      p.RoundRect(2, 8, 12, 15, 1.5, kGrey, kOutline);
      p.Line(4.5, 8, 4.5, 2, kOutline, 1.2);
      p.Line(9, 1, 15, 7, kRed, 1.6);
      p.Line(15, 1, 9, 7, kRed, 1.6);
      break;
    case Picture::QuietPeriod:
      p.Ellipse(0.5, 0.5, 15.5, 15.5, kWhite, kOutline, 1.2);
      p.Line(8, 8, 8, 3.5, kOutline, 1.4);
      p.Line(8, 8, 11.5, 9.5, kOutline, 1.4);
      break;
  }
}

UniqueBitmap PictureBitmap(Picture picture, int size) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = size;
  info.bmiHeader.biHeight = -size;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!bitmap || !dc || bits == nullptr) return UniqueBitmap();
  {
    const Selection selected(dc.Get(), bitmap.Get());
    // GDI leaves the alpha bytes alone: paint on a ground colour that no
    // picture uses, then make exactly that colour transparent.
    constexpr COLORREF kGround = RGB(255, 0, 255);
    const RECT area{0, 0, size, size};
    UniqueBrush ground(CreateSolidBrush(kGround));
    FillRect(dc.Get(), &area, ground.Get());
    DrawPicture(dc.Get(), picture, area);
    GdiFlush();
  }
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < size * size; ++i) {
    const std::uint32_t rgb = pixels[i] & 0x00FFFFFFu;
    pixels[i] = rgb == 0x00FF00FFu ? 0u : (rgb | 0xFF000000u);
  }
  return bitmap;
}

UniqueIcon PictureIcon(Picture picture, int size) {
  const UniqueBitmap colour = PictureBitmap(picture, size);
  // The alpha channel decides; the mask is only required to exist.
  const UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  if (!colour || !mask) return UniqueIcon();
  ICONINFO icon{};
  icon.fIcon = TRUE;
  icon.hbmColor = colour.Get();
  icon.hbmMask = mask.Get();
  return UniqueIcon(CreateIconIndirect(&icon));
}

namespace {

// The car as designed: 108 x 260 units, one unit a pixel at 96 DPI.
constexpr double kCarUnitsWide = 108;
constexpr double kCarUnitsHigh = 260;

struct Box {
  double left, top, right, bottom;
};

// The road wheels of positions 1..4 and the spare's well, in car units.
constexpr Box kShapeBoxes[6] = {
    {0, 0, 0, 0},
    {3, 44, 25, 92},     // front left
    {83, 44, 105, 92},   // front right
    {83, 170, 105, 218}, // rear right
    {3, 170, 25, 218},   // rear left
    {39, 219, 69, 249},  // spare
};
constexpr int kSpare = 5;

constexpr COLORREF kBody = RGB(188, 198, 212);
constexpr COLORREF kBodyOutline = RGB(64, 74, 90);
constexpr COLORREF kRoof = RGB(208, 216, 228);
constexpr COLORREF kGlass = RGB(58, 76, 102);
constexpr COLORREF kWheel = kWheelColour;

}  // namespace

RECT TireShapeRect(int position, const RECT& car) {
  const Painter p(nullptr, car, kCarUnitsWide, kCarUnitsHigh);
  const Box& box = kShapeBoxes[position];
  return p.Rect(box.left, box.top, box.right, box.bottom);
}

COLORREF SensorNumberColour(int position, const TireShape& shape) {
  const COLORREF ground = shape.visible ? shape.fill : (position == kSpare ? kBody : kWheel);
  const int luminance = (299 * GetRValue(ground) + 587 * GetGValue(ground) + 114 * GetBValue(ground)) / 1000;
  return luminance > 150 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

void DrawCar(HDC dc, const RECT& car, const TireShapes& shapes) {
  const Painter p(dc, car, kCarUnitsWide, kCarUnitsHigh);
  // Mirrors, body, glass and lights.
  p.RoundRect(6, 74, 16, 84, 2, kBody, kBodyOutline);
  p.RoundRect(92, 74, 102, 84, 2, kBody, kBodyOutline);
  p.RoundRect(13, 3, 95, 257, 26, kBody, kBodyOutline, 1.5);
  p.Polygon({{24, 100}, {84, 100}, {78, 72}, {30, 72}}, kGlass, kBodyOutline);
  p.RoundRect(26, 100, 82, 186, 6, kRoof, kBodyOutline);
  p.Polygon({{26, 186}, {82, 186}, {78, 206}, {30, 206}}, kGlass, kBodyOutline);
  p.RoundRect(20, 102, 25, 184, 2, kGlass, CLR_NONE);
  p.RoundRect(83, 102, 88, 184, 2, kGlass, CLR_NONE);
  p.Line(54, 8, 54, 66, kBodyOutline);
  p.Ellipse(19, 8, 37, 18, RGB(255, 246, 200), kBodyOutline);
  p.Ellipse(71, 8, 89, 18, RGB(255, 246, 200), kBodyOutline);
  p.RoundRect(19, 248, 35, 254, 2, RGB(200, 30, 30), CLR_NONE);
  p.RoundRect(73, 248, 89, 254, 2, RGB(200, 30, 30), CLR_NONE);
  // The spare's well in the boot.
  const Box& well = kShapeBoxes[kSpare];
  p.Ellipse(well.left, well.top, well.right, well.bottom, CLR_NONE, RGB(140, 150, 166));
  // The wheels, then the shapes that stand for their sensors.
  for (int position = 1; position < kSpare; ++position) {
    const Box& wheel = kShapeBoxes[position];
    p.RoundRect(wheel.left, wheel.top, wheel.right, wheel.bottom, 6, kWheel, kWheel);
  }
  for (int position = 1; position <= kSpare; ++position) {
    const TireShape& shape = shapes[static_cast<std::size_t>(position)];
    if (!shape.visible) continue;
    const Box& box = kShapeBoxes[position];
    if (position == kSpare) {
      p.Ellipse(box.left, box.top, box.right, box.bottom, shape.fill, RGB(0, 0, 0), 1.5);
    } else {
      p.RoundRect(box.left, box.top, box.right, box.bottom, 6, shape.fill, RGB(0, 0, 0), 1.5);
    }
  }
}

}  // namespace ventiq::win
