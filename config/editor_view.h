#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ventiq {

// The three families of limit boxes, one per panel of limits, each indexed by
// tire position: txtMinPressure, txtMaxPressure, txtMaxTemperature.
enum class LimitBox { MinPressure, MaxPressure, MaxTemperature };

// The three families of voice message boxes beside them: txtMinPresMsg,
// txtMaxPresMsg, txtMaxTempMsg.
enum class VoiceMessage { MinPressure, MaxPressure, MaxTemperature };

inline constexpr LimitBox kLimitBoxes[] = {LimitBox::MinPressure, LimitBox::MaxPressure, LimitBox::MaxTemperature};
inline constexpr VoiceMessage kVoiceMessages[] = {VoiceMessage::MinPressure, VoiceMessage::MaxPressure,
                                                  VoiceMessage::MaxTemperature};

struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Colour&) const = default;
};

// The controls of the window as the settings editor sees them. Positions are
// tire positions 1..5. Selecting a list entry or choosing an option button
// through this interface raises no event: the editor runs the handling that a
// user's choice runs itself.
class EditorView {
 public:
  virtual ~EditorView() = default;

  // cboSensorLoc(position): the list index shown, which is the sensor number
  // ("None", "Sensor 1" .. "Sensor 5"); below 0 when nothing is selected.
  virtual int SensorLocation(int position) const = 0;
  virtual void SelectSensorLocation(int position, int listIndex) = 0;

  // The car picture: lblSensorNum(position), shpTire(position), cmdLearn(position).
  virtual void SetSensorNumberCaption(int position, std::string_view text) = 0;
  virtual void SetShapeFill(int position, Colour fill) = 0;
  virtual void SetShapeVisible(int position, bool visible) = 0;
  virtual void SetLearnEnabled(int position, bool enabled) = 0;

  // All ten lblPressureUM labels, and all five lblTemperatureUM labels.
  virtual void SetPressureUnitCaption(std::string_view text) = 0;
  virtual void SetTemperatureUnitCaption(std::string_view text) = 0;

  virtual std::string LimitText(LimitBox box, int position) const = 0;
  virtual void SetLimitText(LimitBox box, int position, std::string_view text) = 0;
  virtual std::string MessageText(VoiceMessage box, int position) const = 0;
  virtual void SetMessageText(VoiceMessage box, int position, std::string_view text) = 0;

  // optPressure(unit) and optTemperature(unit).
  virtual void ChoosePressureUnit(int unit) = 0;
  virtual void ChooseTemperatureUnit(int unit) = 0;
};

}  // namespace ventiq
