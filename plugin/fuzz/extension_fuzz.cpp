// The extension object's methods with fuzzed names, commands and slider
// values, over a tire table and plug-in-wide values that the input sets. Each
// answer is checked against a reference written from the tables of names; no
// method but ProcessCommand changes anything, and that only as its table says.
//
// The input: the units (by their index bytes), the decimal separator and the
// skin folder that the front end reports; per tire position its readings,
// battery level and latch; the silent mode and the two alert flags; then the
// calls, each a method, a name (a byte that picks one of the plug-in's names
// with a mask of capitals, or a text of its own) and, for SetSlider, a value
// and a direction.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/testing/fake_hid_platform.h"
#include "core/tire_values.h"
#include "plugin/dw_extension.h"
#include "plugin/mod_tms.h"
#include "plugin/testing/fake_host.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using fuzzing::Broken;
using fuzzing::Printable;

const char* const kNames[] = {
    "tms",  "tms_silent", "tms_alert", "tms_pressure_alert", "tms_temperature_alert",
    "tms_pressure_fl", "tms_pressure_fr", "tms_pressure_rr", "tms_pressure_rl", "tms_pressure_st",
    "tms_temperature_fl", "tms_temperature_fr", "tms_temperature_rr", "tms_temperature_rl", "tms_temperature_st",
    "tms_alert_fl", "tms_alert_fr", "tms_alert_rr", "tms_alert_rl", "tms_alert_st",
    "tms_battery_fl", "tms_battery_fr", "tms_battery_rr", "tms_battery_rl", "tms_battery_st",
    " tms", "tms ", "tms_pressure_", "tms_alert_xx", "tms_battery_fl2", "LOAD;TMS.skin", "",
    "tms_receiver", "tms_receiver_status", "tms_battery_low", "tms_leak", "tms_battery_low_fl", "tms_leak_rr",
    "tms_cold_pressure_fr", "tms_cold_pressure_st", "tms_trend_rl", "tms_leak_", "tms_cold_pressure",
};
const char* const kSeparators[] = {".", ",", "\xC2\xB7"};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower;
}

// The tire position that a name's suffix after `prefix` selects, or 0.
int Position(const std::string& lower, std::string_view prefix) {
  if (lower.size() != prefix.size() + 2 || lower.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string suffix = lower.substr(prefix.size());
  if (suffix == "fl") return 1;
  if (suffix == "fr") return 2;
  if (suffix == "rr") return 3;
  if (suffix == "rl") return 4;
  if (suffix == "st") return 5;
  return 0;
}

std::string TrueFalse(bool value) { return value ? "True" : "False"; }

struct State {
  std::array<TireRecord, 5> tires;
  bool silent, pressureAlert, temperatureAlert;
  std::string skinPath;

  bool operator==(const State& other) const {
    for (std::size_t i = 0; i < tires.size(); ++i) {
      const TireRecord& a = tires[i];
      const TireRecord& b = other.tires[i];
      if (a.SensorNumber != b.SensorNumber || a.RawPressure != b.RawPressure || a.RawTemperature != b.RawTemperature ||
          a.BatteryLevel != b.BatteryLevel || a.MinPressure != b.MinPressure || a.MaxPressure != b.MaxPressure ||
          a.MaxTemperature != b.MaxTemperature || a.MinPressureMessage != b.MinPressureMessage ||
          a.MaxPressureMessage != b.MaxPressureMessage || a.MaxTemperatureMessage != b.MaxTemperatureMessage ||
          a.AlertRaised != b.AlertRaised) {
        return false;
      }
    }
    return silent == other.silent && pressureAlert == other.pressureAlert &&
           temperatureAlert == other.temperatureAlert && skinPath == other.skinPath;
  }
};

State Snapshot(const ModTMS& tms) {
  return {tms.Tires, tms.SilentMode, tms.PressureAlert, tms.TemperatureAlert, tms.SkinPath};
}

const testing::TempFolder& Folder() {
  static const testing::TempFolder folder;
  return folder;
}

}  // namespace
}  // namespace ventiq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ventiq;
  fuzzing::FuzzInput input(data, size);

  const auto pressureUnit = static_cast<std::int8_t>(input.Byte());
  const auto temperatureUnit = static_cast<std::int8_t>(input.Byte());
  const std::string separator = kSeparators[input.Choice(std::size(kSeparators))];
  const std::string skinFolder(input.Text(64));
  const std::string settingsFile = Folder().File("Ventiq.ini");
  testing::WriteBytes(settingsFile, "[UNITS OF MEASUREMENT]\r\nPressure=" + std::to_string(pressureUnit) +
                                        "\r\nTemperature=" + std::to_string(temperatureUnit) + "\r\n");
  SetUserDecimalSeparator(separator);

  testing::FakeHidPlatform platform;
  testing::FakeTimer timer;
  auto host = std::make_shared<testing::FakeHost::Record>();
  host->skinFolder = skinFolder;
  ModTMS tms(platform, timer, [host] { return std::make_unique<testing::FakeHost>(host); }, settingsFile);
  tms.StartUp();
  for (TireRecord& tire : tms.Tires) {
    tire.RawPressure = input.Byte();
    tire.RawTemperature = input.Byte();
    tire.BatteryLevel = input.Byte() & 0x7F;
    tire.AlertRaised = input.Flag();
  }
  const std::uint8_t flags = input.Byte();
  tms.SilentMode = flags & 1;
  tms.PressureAlert = flags & 2;
  tms.TemperatureAlert = flags & 4;
  DWExtension extension(tms);

  const std::string pressureUnitText(PressureUnitText(pressureUnit));
  const std::string temperatureUnitText(TemperatureUnitText(temperatureUnit));
  while (!input.Empty()) {
    const int method = input.Choice(6);
    std::string name;
    const std::uint8_t pick = input.Byte();
    if (pick < std::size(kNames)) {
      name = kNames[pick];
      const std::uint8_t capitals = input.Byte();
      for (std::size_t i = 0; i < name.size(); ++i) {
        if ((capitals >> (i % 8) & 1) && name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 32);
      }
    } else {
      name = input.Text(48);
    }
    const std::string lower = Lower(name);
    const State before = Snapshot(tms);
    State expected = before;
    const std::string call = "method " + std::to_string(method) + " with " + Printable(name) + ": ";

    switch (method) {
      case 0: {
        std::string command = name;
        const std::int16_t result = extension.ProcessCommand(command);
        std::int16_t expectedResult = 0;
        std::string expectedCommand = name;
        if (lower == "tms") {
          expectedResult = 3;
          expectedCommand = "LOAD;TMS.skin";
        } else if (lower == "tms_silent") {
          expectedResult = 2;
          expected.silent = !expected.silent;
        }
        if (result != expectedResult || command != expectedCommand) {
          Broken(call + "returned " + std::to_string(result) + " with " + Printable(command));
        }
        break;
      }
      case 1: {
        std::string text;
        if (const int position = Position(lower, "tms_pressure_"); position != 0) {
          text = PressureText(tms.Tire(position).RawPressure, pressureUnit, pressureUnitText, separator);
        } else if (const int hot = Position(lower, "tms_temperature_"); hot != 0) {
          text = TemperatureText(tms.Tire(hot).RawTemperature, temperatureUnit, temperatureUnitText, separator);
        } else if (const int cold = Position(lower, "tms_cold_pressure_"); cold != 0) {
          // The pressure label's form for the pressure at 20 C; no cycle has run, so
          // no trend exists and the receiver's status is unknown.
          const TireRecord& tire = tms.Tire(cold);
          if (tire.RawPressure == kNoReading || tire.RawTemperature == kNoReading) {
            text = "--- " + pressureUnitText;
          } else if (!PressureUnitText(pressureUnit).empty()) {
            const double absolute = tire.RawPressure * 2.5 - 100.0 + 101.325;
            text = ShowKilopascal(absolute * 293.15 / (tire.RawTemperature - 40 + 273.15) - 101.325, pressureUnit,
                                  separator) +
                   pressureUnitText;
          }
        }
        const std::string label = extension.ReturnLabel(name, input.Text(8));
        if (label != text) Broken(call + "label " + Printable(label) + ", expected " + Printable(text));
        break;
      }
      case 2: {
        std::string text;
        if (lower == "tms_silent") text = TrueFalse(before.silent);
        if (const int position = Position(lower, "tms_alert_"); position != 0) {
          text = TrueFalse(tms.Tire(position).AlertRaised);
        }
        if (lower == "tms_pressure_alert") text = TrueFalse(before.pressureAlert);
        // Before any cycle: no reading taken, no battery low and no leak anywhere.
        if (lower == "tms_receiver" || lower == "tms_battery_low" || lower == "tms_leak" ||
            Position(lower, "tms_battery_low_") != 0 || Position(lower, "tms_leak_") != 0) {
          text = "False";
        }
        if (lower == "tms_temperature_alert") text = TrueFalse(before.temperatureAlert);
        if (lower == "tms_alert") {
          text = before.pressureAlert      ? skinFolder + "tms_pressure.gif"
                 : before.temperatureAlert ? skinFolder + "tms_temperature.gif"
                                           : "False";
        }
        const std::string indicator = extension.ReturnIndicatorEx(name);
        if (indicator != text) Broken(call + "indicator " + Printable(indicator) + ", expected " + Printable(text));
        break;
      }
      case 3: extension.IndicatorClick(name); break;
      case 4: {
        std::int32_t value = -1;
        if (const int position = Position(lower, "tms_battery_"); position != 0) {
          value = tms.Tire(position).BatteryLevel * 65536 / 100;
        }
        const std::int32_t slider = extension.ReturnSlider(name);
        if (slider != value) Broken(call + "slider " + std::to_string(slider) + ", expected " + std::to_string(value));
        break;
      }
      default: {
        const auto value = static_cast<std::int32_t>(input.Word() | static_cast<std::uint32_t>(input.Word()) << 16);
        extension.SetSlider(name, value, input.Flag());
        break;
      }
    }
    if (!(Snapshot(tms) == expected)) Broken(call + "the plug-in's state changed as it should not");
  }
  return 0;
}
