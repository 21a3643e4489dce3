#pragma once

// The window's pictures, drawn at run time: the program's icon, the tab
// strip's images, the small icons of the group captions, and the top view of
// the car with its five tire shapes.
#include <windows.h>

#include <array>

#include "core/win/owners.h"

namespace ventiq::win {

enum class Picture {
  Program,
  GeneralSettings,
  MinPressure,
  MaxPressure,
  MaxTemperature,
  LearnSensors,
  Description,
  SensorsLocation,
  MeasurementUnits,
  Pressure,
  Temperature,
  Thresholds,
  VoiceMessages,
  HealthWarnings,
  Leak,
  LowBattery,
  ReceiverLost,
  QuietPeriod,
};

// Paints the picture's own shapes into `area`; whatever lies around them stays.
void DrawPicture(HDC dc, Picture picture, const RECT& area);

// The picture as a 32-bit bitmap whose ground is transparent, for image lists.
UniqueBitmap PictureBitmap(Picture picture, int size);
UniqueIcon PictureIcon(Picture picture, int size);

// The car top view as designed, in twips: 1620 x 3900, front at the top.
inline constexpr int kCarWidthTwips = 1620;
inline constexpr int kCarHeightTwips = 3900;

// A road wheel where its tire shape is hidden.
inline constexpr COLORREF kWheelColour = RGB(34, 34, 38);

// shpTire(1..5) as the car picture shows it; index 0 is unused.
struct TireShape {
  COLORREF fill = RGB(0, 0, 0);
  bool visible = false;
};
using TireShapes = std::array<TireShape, 6>;

// Paints the car, its wheels and the visible tire shapes into `car`, the car
// picture's rectangle in the device context's coordinates.
void DrawCar(HDC dc, const RECT& car, const TireShapes& shapes);

// Where shpTire(position) lies on a car drawn into `car`: a rounded rectangle
// over each road wheel, a circle at the middle of the rear for the spare.
RECT TireShapeRect(int position, const RECT& car);

// The colour that a sensor number over the tire shape is written in, so that
// it stands out from the shape, or from the car when the shape is hidden.
COLORREF SensorNumberColour(int position, const TireShape& shape);

}  // namespace ventiq::win
