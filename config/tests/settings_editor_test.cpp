#include "config/settings_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "config/tests/fake_frm_main_view.h"
#include "core/tests/read_only_folder.h"
#include "core/tire_values.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::FakeFrmMainView;
using testing::NonBlankLines;
using testing::ReadBytes;
using testing::WriteBytes;
using Lists = std::array<int, 5>;

constexpr Colour kRed{255, 0, 0};
constexpr Colour kYellow{255, 255, 0};
constexpr Colour kBlue{3, 66, 198};
constexpr Colour kGreen{0, 192, 0};
constexpr Colour kWhite{255, 255, 255};

// The health warnings' section as the editor saves it when the file had none:
// every warning on, a sentence per tire, no quiet period; after the eight others.
const std::vector<std::string> kDefaultHealthSection = {
    "[HEALTH WARNINGS]",
    "Leak=-1",
    "LeakMessage1=Front left tire is losing pressure",
    "LeakMessage2=Front right tire is losing pressure",
    "LeakMessage3=Rear right tire is losing pressure",
    "LeakMessage4=Rear left tire is losing pressure",
    "LeakMessage5=Spare tire is losing pressure",
    "LowBattery=-1",
    "LowBatteryMessage1=Front left tire sensor battery is low",
    "LowBatteryMessage2=Front right tire sensor battery is low",
    "LowBatteryMessage3=Rear right tire sensor battery is low",
    "LowBatteryMessage4=Rear left tire sensor battery is low",
    "LowBatteryMessage5=Spare tire sensor battery is low",
    "ReceiverLost=-1",
    "ReceiverLostMessage=Tire pressure receiver is not answering",
    "QuietMinutes=0",
};

std::vector<std::string> Joined(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// The user's decimal separator for one test; the point again afterwards. On
// Windows the user's locale decides, and a test cannot change it for itself.
class DecimalSeparator {
 public:
  explicit DecimalSeparator(std::string_view separator) {
    SetUserDecimalSeparator(separator);
    active_ = UserDecimalSeparator() == separator;
  }
  ~DecimalSeparator() { SetUserDecimalSeparator("."); }
  bool Active() const { return active_; }
  DecimalSeparator(const DecimalSeparator&) = delete;
  DecimalSeparator& operator=(const DecimalSeparator&) = delete;

 private:
  bool active_ = false;
};

class SettingsEditorTest : public ::testing::Test {
 protected:
  void Load(std::string_view content) {
    WriteBytes(file, content);
    editor.LoadSettings();
  }
  // The user opens list `position` and picks an entry.
  void Pick(int position, int listIndex) {
    editor.cboSensorLocDropDown(position);
    view.lists.at(position) = listIndex;
    editor.cboSensorLocClick(position);
  }
  // The user steps a closed list to an entry from the keyboard.
  void Step(int position, int listIndex) {
    view.lists.at(position) = listIndex;
    editor.cboSensorLocClick(position);
  }
  // The user types into a limit box and leaves it.
  void Type(LimitBox box, int position, std::string_view text) {
    view.SetLimitText(box, position, text);
    editor.ValidateLimit(box, position);
  }
  std::array<int, 5> WorkingSensors() const {
    std::array<int, 5> sensors{};
    for (int position = 1; position <= 5; ++position) sensors[position - 1] = editor.TireSettings[position].SensorNumber;
    return sensors;
  }
  // Every position's list and working copy agree.
  void ExpectSensors(const Lists& expected) {
    EXPECT_EQ(view.SensorLists(), expected);
    EXPECT_EQ(WorkingSensors(), expected);
  }

  testing::TempFolder folder;
  std::string file = folder.File("Ventiq.ini");
  FakeFrmMainView view;
  SettingsEditor editor{view, file};
};

TEST_F(SettingsEditorTest, without_a_file_road_wheels_have_sensors_1_to_4_and_the_editor_limits) {
  editor.LoadSettings();
  ExpectSensors({1, 2, 3, 4, 0});
  const Colour fills[] = {kRed, kYellow, kBlue, kGreen};
  for (int position = 1; position <= 4; ++position) {
    EXPECT_EQ(view.sensorCaptions[position], std::to_string(position));
    EXPECT_TRUE(view.shapes[position].visible);
    EXPECT_EQ(view.shapes[position].fill, fills[position - 1]);
    EXPECT_TRUE(view.learnEnabled[position]);
  }
  // A position without a sensor: hidden shape, empty label, Learn disabled.
  EXPECT_EQ(view.sensorCaptions[5], "");
  EXPECT_FALSE(view.shapes[5].visible);
  EXPECT_FALSE(view.learnEnabled[5]);

  for (int position = 1; position <= 5; ++position) {
    EXPECT_EQ(editor.TireSettings[position], (TireSetting{editor.TireSettings[position].SensorNumber, 88, 160, 120}));
    EXPECT_EQ(view.LimitText(LimitBox::MinPressure, position), "120");
    EXPECT_EQ(view.LimitText(LimitBox::MaxPressure, position), "300");
    EXPECT_EQ(view.LimitText(LimitBox::MaxTemperature, position), "80");
    for (const VoiceMessage box : kVoiceMessages) EXPECT_EQ(view.MessageText(box, position), "");
  }
  EXPECT_EQ(editor.TireSettings[0], TireSetting{});
  EXPECT_EQ(view.pressureOption, 0);
  EXPECT_EQ(view.temperatureOption, 0);
  EXPECT_EQ(view.pressureUnitCaption, "KPa");
  EXPECT_EQ(view.temperatureUnitCaption, "\u00B0C");
  EXPECT_FALSE(testing::Exists(file));  // loading writes nothing
}

TEST_F(SettingsEditorTest, a_sensor_stored_at_two_positions_stays_with_the_later_one) {
  const struct {
    const char* sensors;
    Lists expected;
  } rows[] = {
      {"Tire1=1\r\nTire2=1\r\n", {0, 1, 3, 4, 0}},
      // The later defaults count as stored values: Tire3's 3 takes the sensor from Tire1.
      {"Tire1=3\r\n", {0, 2, 3, 4, 0}},
      {"Tire5=4\r\n", {1, 2, 3, 0, 4}},
      {"Tire1=0\r\nTire2=0\r\nTire3=0\r\nTire4=0\r\n", {0, 0, 0, 0, 0}},
      {"Tire1=5\r\nTire2=5\r\nTire3=5\r\nTire4=5\r\nTire5=5\r\n", {0, 0, 0, 0, 5}},
  };
  for (const auto& row : rows) {
    FakeFrmMainView fresh;
    SettingsEditor loaded(fresh, file);
    WriteBytes(file, std::string("[SENSORS LOCATION]\r\n") + row.sensors);
    loaded.LoadSettings();
    EXPECT_EQ(fresh.SensorLists(), row.expected) << row.sensors;
    for (int position = 1; position <= 5; ++position) {
      EXPECT_EQ(loaded.TireSettings[position].SensorNumber, row.expected[position - 1]) << row.sensors;
    }
  }
}

TEST_F(SettingsEditorTest, picking_a_sensor_that_another_position_holds_swaps_the_two) {
  editor.LoadSettings();
  Pick(1, 2);
  ExpectSensors({2, 1, 3, 4, 0});
  EXPECT_EQ(view.shapes[1].fill, kYellow);
  EXPECT_EQ(view.shapes[2].fill, kRed);
  EXPECT_EQ(view.sensorCaptions[1], "2");
  EXPECT_EQ(view.sensorCaptions[2], "1");

  // The spare has none: giving it sensor 3 leaves rear right with none.
  Pick(5, 3);
  ExpectSensors({2, 1, 0, 4, 3});
  EXPECT_FALSE(view.shapes[3].visible);
  EXPECT_FALSE(view.learnEnabled[3]);
  EXPECT_EQ(view.sensorCaptions[3], "");
  EXPECT_TRUE(view.shapes[5].visible);
  EXPECT_EQ(view.shapes[5].fill, kBlue);
  EXPECT_TRUE(view.learnEnabled[5]);

  Pick(4, 5);  // nobody holds 5
  ExpectSensors({2, 1, 0, 5, 3});
  EXPECT_EQ(view.shapes[4].fill, kWhite);
}

TEST_F(SettingsEditorTest, picking_none_never_changes_another_position) {
  for (int position = 1; position <= 5; ++position) {
    FakeFrmMainView fresh;
    SettingsEditor loaded(fresh, file);
    loaded.LoadSettings();
    fresh.lists.at(position) = 0;
    loaded.cboSensorLocDropDown(position);
    loaded.cboSensorLocClick(position);
    Lists expected = {1, 2, 3, 4, 0};
    expected[position - 1] = 0;
    EXPECT_EQ(fresh.SensorLists(), expected) << "position " << position;
  }
  editor.LoadSettings();
  Pick(1, 0);
  Pick(2, 0);
  ExpectSensors({0, 0, 3, 4, 0});  // None may stand at any number of positions
}

TEST_F(SettingsEditorTest, a_list_stepped_from_the_keyboard_hands_on_what_it_showed_before) {
  editor.LoadSettings();
  // Another list was opened and closed unchanged before: its entry is no part of this change.
  editor.cboSensorLocDropDown(3);
  Step(1, 2);
  ExpectSensors({2, 1, 3, 4, 0});
  // Stepping on through the entries moves the sensor along, never duplicating one.
  Step(1, 3);
  ExpectSensors({3, 1, 2, 4, 0});
  Step(1, 4);
  ExpectSensors({4, 1, 2, 3, 0});
  Step(1, 5);  // nobody holds 5
  ExpectSensors({5, 1, 2, 3, 0});
  Step(1, 1);
  ExpectSensors({1, 5, 2, 3, 0});
}

TEST_F(SettingsEditorTest, switching_units_renders_every_limit_anew_from_its_code) {
  Load("[MAX TEMPERATURE ALERT]\r\nTire2=0\r\nTire3=165\r\n");
  const struct {
    int unit;
    const char* minPressure;   // code 88
    const char* maxPressure;   // code 160
    const char* unitText;
  } pressures[] = {
      {kBar, "1.20", "3.00", "Bar"},
      {kPsi, "17.4", "43.5", "PSI"},
      {kKilopascal, "120", "300", "KPa"},
      {kPsi, "17.4", "43.5", "PSI"},
      {kBar, "1.20", "3.00", "Bar"},
      {kKilopascal, "120", "300", "KPa"},
  };
  for (const auto& row : pressures) {
    editor.optPressureClick(row.unit);
    EXPECT_EQ(editor.PressureUnit, row.unit);
    EXPECT_EQ(view.LimitText(LimitBox::MinPressure, 1), row.minPressure);
    EXPECT_EQ(view.LimitText(LimitBox::MaxPressure, 5), row.maxPressure);
    EXPECT_EQ(view.pressureUnitCaption, row.unitText);
  }
  const struct {
    int unit;
    const char* codes[3];  // codes 120, 0, 165
    const char* unitText;
  } temperatures[] = {
      {kFahrenheit, {"176", "-40", "257"}, "\u00B0F"},
      {kCelsius, {"80", "-40", "125"}, "\u00B0C"},
      {kFahrenheit, {"176", "-40", "257"}, "\u00B0F"},
  };
  for (const auto& row : temperatures) {
    editor.optTemperatureClick(row.unit);
    EXPECT_EQ(view.LimitText(LimitBox::MaxTemperature, 1), row.codes[0]);
    EXPECT_EQ(view.LimitText(LimitBox::MaxTemperature, 2), row.codes[1]);
    EXPECT_EQ(view.LimitText(LimitBox::MaxTemperature, 3), row.codes[2]);
    EXPECT_EQ(view.temperatureUnitCaption, row.unitText);
  }
  const TireSetting unchanged[] = {{}, {1, 88, 160, 120}, {2, 88, 160, 0}, {3, 88, 160, 165}, {4, 88, 160, 120}};
  for (int position = 1; position <= 4; ++position) EXPECT_EQ(editor.TireSettings[position], unchanged[position]);
}

TEST_F(SettingsEditorTest, units_shown_with_the_users_decimal_separator_read_back_unchanged) {
  const DecimalSeparator comma(",");
  if (!comma.Active()) GTEST_SKIP() << "the user's decimal separator is the locale's here";
  editor.LoadSettings();
  editor.optPressureClick(kBar);
  EXPECT_EQ(view.LimitText(LimitBox::MinPressure, 1), "1,20");
  // Leaving a box without typing keeps its value and its text.
  editor.ValidateLimit(LimitBox::MinPressure, 1);
  editor.ValidateLimit(LimitBox::MaxPressure, 1);
  EXPECT_EQ(view.LimitText(LimitBox::MinPressure, 1), "1,20");
  EXPECT_EQ(editor.TireSettings[1].MinPressure, 88);
  EXPECT_EQ(editor.TireSettings[1].MaxPressure, 160);
  editor.optPressureClick(kPsi);
  EXPECT_EQ(view.LimitText(LimitBox::MaxPressure, 2), "43,5");
  editor.ValidateLimit(LimitBox::MaxPressure, 2);
  EXPECT_EQ(editor.TireSettings[2].MaxPressure, 160);
  // Every code of the limit range re-enters as itself in every unit.
  for (const int unit : {kKilopascal, kBar, kPsi}) {
    editor.optPressureClick(unit);
    for (int code = kLowestPressureLimit; code <= kHighestPressureLimit; ++code) {
      Type(LimitBox::MaxPressure, 3, ShowPressure(static_cast<std::uint8_t>(code), unit));
      ASSERT_EQ(editor.TireSettings[3].MaxPressure, code) << "unit " << unit;
    }
  }
}

TEST_F(SettingsEditorTest, a_typed_limit_is_bounded_to_its_range_and_stored_as_a_whole_code) {
  const struct {
    LimitBox box;
    int unit;
    const char* separator;
    const char* typed;
    const char* shownAfterLeaving;
    int code;
    const char* shownAfterRedisplay;
  } rows[] = {
      {LimitBox::MinPressure, kKilopascal, ".", "600", "500", 240, "500"},
      {LimitBox::MinPressure, kKilopascal, ".", "50", "100", 80, "100"},
      {LimitBox::MinPressure, kKilopascal, ".", "101", "101", 80, "100"},
      {LimitBox::MinPressure, kKilopascal, ".", "500", "500", 240, "500"},
      {LimitBox::MinPressure, kKilopascal, ".", "150x", "150x", 100, "150"},
      {LimitBox::MinPressure, kBar, ".", "4.99", "4.99", 240, "5.00"},
      {LimitBox::MinPressure, kBar, ",", "1,20", "1,20", 88, "1,20"},
      {LimitBox::MinPressure, kBar, ",", "1.20", "1.20", 88, "1,20"},
      {LimitBox::MinPressure, kPsi, ".", "14", "14.5", 80, "14.5"},
      // 60 PSI is 413.79 kPa (60 / 0.145), code 205.52, stored as 206 (415 kPa);
      // the near-miss 60 x 6.895 = 413.7 kPa would round to 205.
      {LimitBox::MinPressure, kPsi, ".", "60", "60", 206, "60.2"},
      // The lowest limit in bar typed without decimals stays as typed.
      {LimitBox::MinPressure, kBar, ".", "1", "1", 80, "1.00"},
      {LimitBox::MaxPressure, kKilopascal, ".", "", "100", 80, "100"},
      {LimitBox::MaxPressure, kKilopascal, ".", "abc", "100", 80, "100"},
      {LimitBox::MaxPressure, kPsi, ",", "72,6", "72,5", 240, "72,5"},
      {LimitBox::MaxTemperature, kCelsius, ".", "", "", 40, "0"},
      {LimitBox::MaxTemperature, kCelsius, ".", "-41", "-40", 0, "-40"},
      {LimitBox::MaxTemperature, kCelsius, ".", "126", "125", 165, "125"},
      {LimitBox::MaxTemperature, kFahrenheit, ".", "257", "257", 165, "257"},
      {LimitBox::MaxTemperature, kFahrenheit, ".", "258", "257", 165, "257"},
      {LimitBox::MaxTemperature, kFahrenheit, ".", "100", "100", 78, "100"},
  };
  for (const auto& row : rows) {
    const DecimalSeparator separator(row.separator);
    if (!separator.Active()) continue;  // the locale's separator decides here
    FakeFrmMainView fresh;
    SettingsEditor loaded(fresh, file);
    loaded.LoadSettings();
    if (row.box == LimitBox::MaxTemperature) {
      loaded.optTemperatureClick(row.unit);
    } else {
      loaded.optPressureClick(row.unit);
    }
    fresh.SetLimitText(row.box, 2, row.typed);
    loaded.ValidateLimit(row.box, 2);
    const std::uint8_t codes[] = {loaded.TireSettings[2].MinPressure, loaded.TireSettings[2].MaxPressure,
                                  loaded.TireSettings[2].MaxTemperature};
    const std::string what = std::string("typed '") + row.typed + "' in unit " + std::to_string(row.unit);
    EXPECT_EQ(fresh.LimitText(row.box, 2), row.shownAfterLeaving) << what;
    EXPECT_EQ(codes[static_cast<int>(row.box)], row.code) << what;
    loaded.RefreshDisplays();
    EXPECT_EQ(fresh.LimitText(row.box, 2), row.shownAfterRedisplay) << what;
    // Only that box's position and family changed.
    EXPECT_EQ(loaded.TireSettings[1], (TireSetting{1, 88, 160, 120})) << what;
  }
}

TEST_F(SettingsEditorTest, save_writes_every_key_in_order_with_trimmed_messages) {
  editor.LoadSettings();
  Pick(5, 1);
  Type(LimitBox::MinPressure, 1, "500");  // a minimum above the maximum is saved unchanged
  Type(LimitBox::MaxPressure, 1, "100");
  Type(LimitBox::MaxTemperature, 4, "125");
  view.SetMessageText(VoiceMessage::MinPressure, 1, "  Front left tire is low  ");
  view.SetMessageText(VoiceMessage::MaxPressure, 2, "Front right is high");
  view.SetMessageText(VoiceMessage::MaxTemperature, 5, "   ");
  editor.optPressureClick(kPsi);
  editor.optTemperatureClick(kFahrenheit);
  ASSERT_TRUE(editor.SaveSettings());

  const std::vector<std::string> expected = {
      "[SENSORS LOCATION]", "Tire1=0", "Tire2=2", "Tire3=3", "Tire4=4", "Tire5=1",
      "[MIN PRESSURE ALERT]", "Tire1=240", "Tire2=88", "Tire3=88", "Tire4=88", "Tire5=88",
      "[MAX PRESSURE ALERT]", "Tire1=80", "Tire2=160", "Tire3=160", "Tire4=160", "Tire5=160",
      "[MAX TEMPERATURE ALERT]", "Tire1=120", "Tire2=120", "Tire3=120", "Tire4=165", "Tire5=120",
      "[MIN PRESSURE MESSAGE]", "Tire1=Front left tire is low", "Tire2=", "Tire3=", "Tire4=", "Tire5=",
      "[MAX PRESSURE MESSAGE]", "Tire1=", "Tire2=Front right is high", "Tire3=", "Tire4=", "Tire5=",
      "[MAX TEMPERATURE MESSAGE]", "Tire1=", "Tire2=", "Tire3=", "Tire4=", "Tire5=",
      "[UNITS OF MEASUREMENT]", "Pressure=2", "Temperature=1",
  };
  EXPECT_EQ(NonBlankLines(ReadBytes(file)), Joined(expected, kDefaultHealthSection));

  // What was saved loads back as it was shown.
  FakeFrmMainView reopened;
  SettingsEditor again(reopened, file);
  again.LoadSettings();
  EXPECT_EQ(reopened.SensorLists(), (Lists{0, 2, 3, 4, 1}));
  EXPECT_EQ(reopened.LimitText(LimitBox::MinPressure, 1), "72.5");
  EXPECT_EQ(reopened.LimitText(LimitBox::MaxTemperature, 4), "257");
  EXPECT_EQ(reopened.MessageText(VoiceMessage::MinPressure, 1), "Front left tire is low");
  EXPECT_EQ(reopened.pressureOption, kPsi);
  EXPECT_EQ(reopened.temperatureOption, kFahrenheit);
}

// A value that loading cannot take costs only itself: it loads as its own
// default, never as zero (a limit of 0 would make every tire alarm), and every
// other key shows what the file holds.
TEST_F(SettingsEditorTest, a_value_that_cannot_be_loaded_takes_its_default_and_every_other_key_its_file_value) {
  const std::string sensors = "[SENSORS LOCATION]\r\nTire1=2\r\nTire2=1\r\nTire5=5\r\n";
  const std::string limits = "[MIN PRESSURE ALERT]\r\nTire1=100\r\nTire2=101\r\nTire3=102\r\n";
  const std::string later =
      "[MAX PRESSURE ALERT]\r\nTire1=200\r\n[MAX TEMPERATURE ALERT]\r\nTire1=100\r\n"
      "[MIN PRESSURE MESSAGE]\r\nTire1=Low\r\n[UNITS OF MEASUREMENT]\r\nPressure=1\r\nTemperature=1\r\n";
  const struct {
    std::string file;
    Lists sensors;
    std::array<int, 3> minPressures;  // positions 1..3
  } rows[] = {
      {sensors + limits + later, {2, 1, 3, 4, 5}, {100, 101, 102}},
      // Sensor 6 has no list entry: Tire2 takes its default, sensor 2; Tire1's
      // 3 then meets Tire3's default 3 and the later one keeps it.
      {"[SENSORS LOCATION]\r\nTire1=3\r\nTire2=6\r\nTire5=5\r\n" + limits + later, {0, 2, 3, 4, 5}, {100, 101, 102}},
      {"[SENSORS LOCATION]\r\nTire1=-1\r\nTire5=5\r\n" + limits + later, {1, 2, 3, 4, 5}, {100, 101, 102}},
      // A code that does not fit a byte, and one that does not fit at all.
      {sensors + "[MIN PRESSURE ALERT]\r\nTire1=100\r\nTire2=256\r\nTire3=102\r\n" + later, {2, 1, 3, 4, 5},
       {100, 88, 102}},
      {sensors + "[MIN PRESSURE ALERT]\r\nTire1=100\r\nTire2=1e999\r\nTire3=102\r\n" + later, {2, 1, 3, 4, 5},
       {100, 88, 102}},
  };
  for (const auto& row : rows) {
    FakeFrmMainView fresh;
    SettingsEditor loaded(fresh, file);
    WriteBytes(file, row.file);
    loaded.LoadSettings();
    EXPECT_EQ(fresh.SensorLists(), row.sensors) << row.file;
    for (int position = 1; position <= 3; ++position) {
      EXPECT_EQ(loaded.TireSettings[position].MinPressure, row.minPressures[position - 1]) << row.file;
    }
    // Every key after the bad one still comes from the file.
    EXPECT_EQ(loaded.TireSettings[1].MaxPressure, 200) << row.file;
    EXPECT_EQ(loaded.TireSettings[1].MaxTemperature, 100) << row.file;
    EXPECT_EQ(fresh.MessageText(VoiceMessage::MinPressure, 1), "Low") << row.file;
    EXPECT_EQ(loaded.PressureUnit, kBar) << row.file;
    EXPECT_EQ(loaded.TemperatureUnit, kFahrenheit) << row.file;
    EXPECT_EQ(fresh.pressureOption, kBar) << row.file;
    // The window shows what it holds: code 200 is 400 kPa, 4.00 bar.
    EXPECT_EQ(fresh.LimitText(LimitBox::MaxPressure, 1), "4.00") << row.file;
    for (int position = 1; position <= 5; ++position) {
      EXPECT_NE(loaded.TireSettings[position].MinPressure, 0) << row.file;
      EXPECT_NE(loaded.TireSettings[position].MaxPressure, 0) << row.file;
    }
  }
}

// A hand-edited sensor number among fifteen voice messages: OK writes back
// every message and every other value as the file held it.
TEST_F(SettingsEditorTest, one_bad_sensor_number_loses_no_message_when_saved_again) {
  std::string content = "[SENSORS LOCATION]\r\nTire1=2\r\nTire2=9\r\nTire3=3\r\nTire4=4\r\nTire5=1\r\n";
  content += "[MIN PRESSURE ALERT]\r\nTire1=90\r\nTire2=91\r\nTire3=92\r\nTire4=93\r\nTire5=94\r\n";
  content += "[MAX PRESSURE ALERT]\r\nTire1=200\r\nTire2=201\r\nTire3=202\r\nTire4=203\r\nTire5=204\r\n";
  content += "[MAX TEMPERATURE ALERT]\r\nTire1=100\r\nTire2=101\r\nTire3=102\r\nTire4=103\r\nTire5=104\r\n";
  for (const char* section : {"MIN PRESSURE MESSAGE", "MAX PRESSURE MESSAGE", "MAX TEMPERATURE MESSAGE"}) {
    content += std::string("[") + section + "]\r\n";
    for (int position = 1; position <= 5; ++position) {
      content += "Tire" + std::to_string(position) + "=" + section + " " + std::to_string(position) + "\r\n";
    }
  }
  content += "[UNITS OF MEASUREMENT]\r\nPressure=2\r\nTemperature=1\r\n";
  Load(content);
  // Tire2's 9 has no list entry and takes its default, 2; Tire1's 2 then
  // meets it and the later one keeps it.
  ExpectSensors({0, 2, 3, 4, 1});
  EXPECT_EQ(view.MessageText(VoiceMessage::MaxTemperature, 5), "MAX TEMPERATURE MESSAGE 5");
  ASSERT_TRUE(editor.SaveSettings());

  const std::vector<std::string> expected = {
      "[SENSORS LOCATION]", "Tire1=0", "Tire2=2", "Tire3=3", "Tire4=4", "Tire5=1",
      "[MIN PRESSURE ALERT]", "Tire1=90", "Tire2=91", "Tire3=92", "Tire4=93", "Tire5=94",
      "[MAX PRESSURE ALERT]", "Tire1=200", "Tire2=201", "Tire3=202", "Tire4=203", "Tire5=204",
      "[MAX TEMPERATURE ALERT]", "Tire1=100", "Tire2=101", "Tire3=102", "Tire4=103", "Tire5=104",
      "[MIN PRESSURE MESSAGE]", "Tire1=MIN PRESSURE MESSAGE 1", "Tire2=MIN PRESSURE MESSAGE 2",
      "Tire3=MIN PRESSURE MESSAGE 3", "Tire4=MIN PRESSURE MESSAGE 4", "Tire5=MIN PRESSURE MESSAGE 5",
      "[MAX PRESSURE MESSAGE]", "Tire1=MAX PRESSURE MESSAGE 1", "Tire2=MAX PRESSURE MESSAGE 2",
      "Tire3=MAX PRESSURE MESSAGE 3", "Tire4=MAX PRESSURE MESSAGE 4", "Tire5=MAX PRESSURE MESSAGE 5",
      "[MAX TEMPERATURE MESSAGE]", "Tire1=MAX TEMPERATURE MESSAGE 1", "Tire2=MAX TEMPERATURE MESSAGE 2",
      "Tire3=MAX TEMPERATURE MESSAGE 3", "Tire4=MAX TEMPERATURE MESSAGE 4", "Tire5=MAX TEMPERATURE MESSAGE 5",
      "[UNITS OF MEASUREMENT]", "Pressure=2", "Temperature=1",
  };
  EXPECT_EQ(NonBlankLines(ReadBytes(file)), Joined(expected, kDefaultHealthSection));
}

// Each of a tire's three messages comes from its own section and goes back to it.
TEST_F(SettingsEditorTest, each_message_family_loads_from_and_saves_to_its_own_section) {
  Load("[MIN PRESSURE MESSAGE]\r\nTire3=Rear right is low\r\n"
       "[MAX PRESSURE MESSAGE]\r\nTire3=Rear right is high\r\n"
       "[MAX TEMPERATURE MESSAGE]\r\nTire3=Rear right is hot\r\n");
  EXPECT_EQ(view.MessageText(VoiceMessage::MinPressure, 3), "Rear right is low");
  EXPECT_EQ(view.MessageText(VoiceMessage::MaxPressure, 3), "Rear right is high");
  EXPECT_EQ(view.MessageText(VoiceMessage::MaxTemperature, 3), "Rear right is hot");

  view.SetMessageText(VoiceMessage::MinPressure, 3, "Low now");
  view.SetMessageText(VoiceMessage::MaxPressure, 3, "High now");
  view.SetMessageText(VoiceMessage::MaxTemperature, 3, "Hot now");
  ASSERT_TRUE(editor.SaveSettings());
  const std::vector<std::string> lines = NonBlankLines(ReadBytes(file));
  // Tire3's line in a section, wherever the profile writer put it there.
  const auto tire3Of = [&](std::string_view section) {
    auto line = std::find(lines.begin(), lines.end(), "[" + std::string(section) + "]");
    while (line != lines.end() && ++line != lines.end() && !line->starts_with("[")) {
      if (line->starts_with("Tire3=")) return *line;
    }
    return std::string();
  };
  EXPECT_EQ(tire3Of("MIN PRESSURE MESSAGE"), "Tire3=Low now");
  EXPECT_EQ(tire3Of("MAX PRESSURE MESSAGE"), "Tire3=High now");
  EXPECT_EQ(tire3Of("MAX TEMPERATURE MESSAGE"), "Tire3=Hot now");
}

TEST_F(SettingsEditorTest, a_unit_index_without_an_option_button_loads_as_the_default_unit) {
  Load("[MIN PRESSURE MESSAGE]\r\nTire1=Low\r\n[UNITS OF MEASUREMENT]\r\nPressure=3\r\nTemperature=1\r\n");
  EXPECT_EQ(editor.PressureUnit, kKilopascal);
  EXPECT_EQ(editor.TemperatureUnit, kFahrenheit);  // after the failing key, from the file
  EXPECT_EQ(view.MessageText(VoiceMessage::MinPressure, 1), "Low");  // before it
  EXPECT_EQ(view.pressureUnitCaption, "KPa");
  EXPECT_EQ(view.LimitText(LimitBox::MinPressure, 1), "120");
  // Saving writes what the window shows.
  ASSERT_TRUE(editor.SaveSettings());
  const std::vector<std::string> lines = NonBlankLines(ReadBytes(file));
  const auto units = std::find(lines.begin(), lines.end(), "[UNITS OF MEASUREMENT]");
  ASSERT_LE(units + 3, lines.end());
  EXPECT_EQ(std::vector<std::string>(units + 1, units + 3), (std::vector<std::string>{"Pressure=0", "Temperature=1"}));
}

TEST_F(SettingsEditorTest, a_save_into_an_unwritable_folder_reports_failure) {
  FakeFrmMainView fresh;
  SettingsEditor unwritable(fresh, testing::ReadOnlyFolder() + "/Ventiq.ini");
  unwritable.LoadSettings();
  EXPECT_FALSE(unwritable.SaveSettings());
}

TEST(LimitNumber, reads_the_users_separator_and_the_period_as_decimal_point) {
  const struct {
    const char* text;
    const char* separator;
    double number;
  } rows[] = {
      {"1,20", ",", 1.2},  {"1.20", ",", 1.2},  {"1,20", ".", 1.0},   {" 72,5 ", ",", 72.5}, {"150x", ".", 150.0},
      {"", ",", 0.0},      {"-40", ",", -40.0}, {"1' 5", "' ", 1.5}, {"2,5", "", 2.0},
  };
  for (const auto& row : rows) {
    EXPECT_DOUBLE_EQ(LimitNumber(row.text, row.separator), row.number) << row.text << " with " << row.separator;
  }
}

}  // namespace
}  // namespace ventiq
