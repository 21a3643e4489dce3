// The settings editor's Validate of a limit box with fuzzed typed text, in
// every unit and with a point or a comma as the user's decimal separator,
// between unit changes and redisplays. Against a reference of the procedure:
// a text whose number lies below the lowest limit shown in the unit becomes
// that limit's text, one above the highest the highest's; the number of what
// the box then holds, read with the user's separator or a point, is converted
// to a code in the unit, halves to even, and stored in the box's own field of
// its own position, always within the limit range; in a unit outside the
// tables nothing is stored. Nothing else changes; validating again changes
// nothing; a redisplayed limit validates back to the same code.
//
// The input: the pressure and temperature unit, the separator, the fifteen
// limit codes (as differences from the editor's defaults); then events, each
// a byte: a typed text validated in a box of a position, a unit chosen, a
// redisplay with the shown text validated, or a box validated as it shows.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings_editor.h"
#include "config/tests/fake_frm_main_view.h"
#include "core/leading_number.h"
#include "core/tire_values.h"
#include "tests/support/fuzz_input.h"

namespace ventiq {
namespace {

using fuzzing::Broken;
using fuzzing::Printable;

constexpr std::int32_t kPressureUnits[] = {kKilopascal, kBar, kPsi, 3};
constexpr std::int32_t kTemperatureUnits[] = {kCelsius, kFahrenheit, 2};
const char* const kSeparators[] = {".", ","};

// The number of a limit text: the user's separator reads as a point.
double Number(std::string_view text, std::string_view separator) {
  std::string read;
  for (std::size_t i = 0; i < text.size();) {
    if (!separator.empty() && text.substr(i, separator.size()) == separator) {
      read += '.';
      i += separator.size();
    } else {
      read += text[i++];
    }
  }
  return LeadingNumber(read);
}

// The code of a value in a unit, by the unit's inverse formula, halves to even.
std::optional<long> Code(double value, bool temperature, std::int32_t unit) {
  double code = 0;
  if (temperature) {
    if (unit == kCelsius) code = value + 40.0;
    else if (unit == kFahrenheit) code = (value - 32.0) * 5.0 / 9.0 + 40.0;
    else return std::nullopt;
  } else {
    if (unit == kKilopascal) code = (value + 100.0) / 2.5;
    else if (unit == kBar) code = (value * 100.0 + 100.0) / 2.5;
    else if (unit == kPsi) code = (value / 0.145 + 100.0) / 2.5;
    else return std::nullopt;
  }
  return std::lround(std::nearbyint(code));
}

struct Limits {
  std::array<std::array<std::uint8_t, 3>, 6> codes{};  // [position][box]
  bool operator==(const Limits&) const = default;
};

Limits LimitsOf(const SettingsEditor& editor) {
  Limits limits;
  for (int position = 1; position <= 5; ++position) {
    const TireSetting& setting = editor.TireSettings[static_cast<std::size_t>(position)];
    limits.codes[static_cast<std::size_t>(position)] = {setting.MinPressure, setting.MaxPressure,
                                                        setting.MaxTemperature};
  }
  return limits;
}

class Run {
 public:
  explicit Run(fuzzing::FuzzInput& input) : input_(input) {}

  void Go() {
    separator_ = kSeparators[input_.Choice(std::size(kSeparators))];
    SetUserDecimalSeparator(separator_);
    editor_.PressureUnit = kPressureUnits[input_.Choice(std::size(kPressureUnits))];
    editor_.TemperatureUnit = kTemperatureUnits[input_.Choice(std::size(kTemperatureUnits))];
    for (int position = 1; position <= 5; ++position) {
      TireSetting& setting = editor_.TireSettings[static_cast<std::size_t>(position)];
      setting.SensorNumber = static_cast<std::int16_t>(position);
      setting.MinPressure = static_cast<std::uint8_t>(input_.Byte() ^ 88);
      setting.MaxPressure = static_cast<std::uint8_t>(input_.Byte() ^ 160);
      setting.MaxTemperature = static_cast<std::uint8_t>(input_.Byte() ^ 120);
    }
    editor_.RefreshDisplays();
    for (int event = 0; event < 64 && !input_.Empty(); ++event) Event(event);
  }

 private:
  void Event(int event) {
    const std::uint8_t byte = input_.Byte();
    const LimitBox box = kLimitBoxes[(byte >> 2) % 3];
    const int position = 1 + (byte >> 4) % 5;
    const std::string when = "event " + std::to_string(event) + ": ";
    switch (byte & 3) {
      case 0: {
        const std::string typed(input_.Text(40));
        view_.SetLimitText(box, position, typed);
        Validate(box, position, when + "typed " + Printable(typed));
        break;
      }
      case 1:
        if (byte & 0x80) {
          editor_.optTemperatureClick(kTemperatureUnits[(byte >> 2) % std::size(kTemperatureUnits)]);
        } else {
          editor_.optPressureClick(kPressureUnits[(byte >> 2) % std::size(kPressureUnits)]);
        }
        break;
      case 2: {
        // A redisplayed limit of the range validates back to the code it shows.
        editor_.RefreshDisplays();
        const Limits before = LimitsOf(editor_);
        const std::uint8_t code = before.codes[static_cast<std::size_t>(position)][static_cast<std::size_t>(box)];
        const bool inRange = box == LimitBox::MaxTemperature
                                 ? code >= kLowestTemperatureLimit && code <= kHighestTemperatureLimit
                                 : code >= kLowestPressureLimit && code <= kHighestPressureLimit;
        Validate(box, position, when + "shown " + Printable(view_.LimitText(box, position)));
        if (KnownUnit(box) && inRange && !(LimitsOf(editor_) == before)) {
          Broken(when + "a shown limit validated to another code");
        }
        break;
      }
      default: Validate(box, position, when + "as shown"); break;
    }
  }

  bool KnownUnit(LimitBox box) const {
    return box == LimitBox::MaxTemperature ? !TemperatureUnitText(editor_.TemperatureUnit).empty()
                                           : !PressureUnitText(editor_.PressureUnit).empty();
  }

  void Validate(LimitBox box, int position, const std::string& what) {
    const bool temperature = box == LimitBox::MaxTemperature;
    const std::int32_t unit = temperature ? editor_.TemperatureUnit : editor_.PressureUnit;
    const auto show = [&](std::uint8_t code) {
      return temperature ? ShowTemperature(code, unit, separator_) : ShowPressure(code, unit, separator_);
    };
    const std::uint8_t lowest = temperature ? kLowestTemperatureLimit : kLowestPressureLimit;
    const std::uint8_t highest = temperature ? kHighestTemperatureLimit : kHighestPressureLimit;

    std::string expectedText = view_.LimitText(box, position);
    if (Number(show(lowest), separator_) > Number(expectedText, separator_)) expectedText = show(lowest);
    if (Number(show(highest), separator_) < Number(expectedText, separator_)) expectedText = show(highest);
    Limits expected = LimitsOf(editor_);
    const std::optional<long> code = Code(Number(expectedText, separator_), temperature, unit);
    if (code) {
      if (*code < lowest || *code > highest) Broken(what + ": the reference itself left the range");
      expected.codes[static_cast<std::size_t>(position)][static_cast<std::size_t>(box)] =
          static_cast<std::uint8_t>(*code);
    }
    const std::int32_t pressureUnit = editor_.PressureUnit;
    const std::int32_t temperatureUnit = editor_.TemperatureUnit;

    editor_.ValidateLimit(box, position);
    if (view_.LimitText(box, position) != expectedText) {
      Broken(what + ": the box shows " + Printable(view_.LimitText(box, position)) + ", expected " +
             Printable(expectedText));
    }
    if (!(LimitsOf(editor_) == expected)) {
      const auto index = static_cast<std::size_t>(box);
      Broken(what + ": stored code " +
             std::to_string(LimitsOf(editor_).codes[static_cast<std::size_t>(position)][index]) + ", expected " +
             std::to_string(expected.codes[static_cast<std::size_t>(position)][index]) + " (or another limit changed)");
    }
    if (editor_.PressureUnit != pressureUnit || editor_.TemperatureUnit != temperatureUnit) Broken(what + ": units");
    for (int other = 1; other <= 5; ++other) {
      if (editor_.TireSettings[static_cast<std::size_t>(other)].SensorNumber != other) Broken(what + ": sensors");
    }

    // Validating again changes nothing.
    editor_.ValidateLimit(box, position);
    if (view_.LimitText(box, position) != expectedText || !(LimitsOf(editor_) == expected)) {
      Broken(what + ": a second Validate changed the box or its code");
    }
  }

  fuzzing::FuzzInput& input_;
  testing::FakeFrmMainView view_;
  SettingsEditor editor_{view_, "unused.ini"};
  std::string separator_ = ".";
};

}  // namespace
}  // namespace ventiq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ventiq::fuzzing::FuzzInput input(data, size);
  ventiq::Run(input).Go();
  ventiq::SetUserDecimalSeparator(".");
  return 0;
}
