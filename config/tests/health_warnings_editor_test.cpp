#include "config/health_warnings_editor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/settings_editor.h"
#include "config/tests/fake_frm_main_view.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::NonBlankLines;
using testing::ReadBytes;
using testing::WriteBytes;

// The Health page's controls: what each shows. Boxes start empty and
// unchecked, as the page's do before it shows the working copy.
class FakeHealthView final : public HealthView {
 public:
  bool WarningChecked(HealthWarning warning) const override { return checked.count(warning) && checked.at(warning); }
  void CheckWarning(HealthWarning warning, bool on) override { checked[warning] = on; }
  std::string MessageText(HealthWarning warning, int position) const override {
    const auto found = messages.find({warning, position});
    return found == messages.end() ? std::string() : found->second;
  }
  void SetMessageText(HealthWarning warning, int position, std::string_view text) override {
    messages[{warning, position}] = text;
  }
  std::string QuietPeriodText() const override { return quiet; }
  void SetQuietPeriodText(std::string_view text) override { quiet = text; }

  std::map<HealthWarning, bool> checked;
  std::map<std::pair<HealthWarning, int>, std::string> messages;
  std::string quiet;
};

class HealthWarningsEditorTest : public ::testing::Test {
 protected:
  // The user types into the quiet period's box and leaves it.
  void TypeQuietPeriod(std::string_view text) {
    view.SetQuietPeriodText(text);
    page.ValidateQuietPeriod();
  }

  HealthWarnings warnings = DefaultHealthWarnings();
  FakeHealthView view;
  HealthWarningsEditor page{view, warnings};
};

TEST_F(HealthWarningsEditorTest, shows_every_switch_message_and_the_quiet_period_of_the_working_copy) {
  warnings.LowBattery = false;
  warnings.LeakMessage(4) = "";
  warnings.QuietMinutes = 15;
  page.RefreshDisplays();
  EXPECT_TRUE(view.WarningChecked(HealthWarning::Leak));
  EXPECT_FALSE(view.WarningChecked(HealthWarning::LowBattery));
  EXPECT_TRUE(view.WarningChecked(HealthWarning::ReceiverLost));
  EXPECT_EQ(view.MessageText(HealthWarning::Leak, 1), "Front left tire is losing pressure");
  EXPECT_EQ(view.MessageText(HealthWarning::Leak, 4), "");
  EXPECT_EQ(view.MessageText(HealthWarning::LowBattery, 5), "Spare tire sensor battery is low");
  EXPECT_EQ(view.MessageText(HealthWarning::ReceiverLost, 0), "Tire pressure receiver is not answering");
  EXPECT_EQ(view.quiet, "15");
}

TEST_F(HealthWarningsEditorTest, clicks_and_typing_change_only_their_own_field) {
  page.RefreshDisplays();
  view.CheckWarning(HealthWarning::LowBattery, false);
  page.WarningClick(HealthWarning::LowBattery);
  view.SetMessageText(HealthWarning::Leak, 3, "Rear right is going flat");
  page.MessageChange(HealthWarning::Leak, 3);
  view.SetMessageText(HealthWarning::LowBattery, 3, "");
  page.MessageChange(HealthWarning::LowBattery, 3);
  view.SetMessageText(HealthWarning::ReceiverLost, 0, "Receiver gone");
  page.MessageChange(HealthWarning::ReceiverLost, 0);

  HealthWarnings expected = DefaultHealthWarnings();
  expected.LowBattery = false;
  expected.LeakMessage(3) = "Rear right is going flat";
  expected.LowBatteryMessage(3) = "";
  expected.ReceiverLostMessage = "Receiver gone";
  EXPECT_EQ(warnings, expected);

  view.CheckWarning(HealthWarning::LowBattery, true);
  page.WarningClick(HealthWarning::LowBattery);
  EXPECT_TRUE(warnings.LowBattery);
}

TEST_F(HealthWarningsEditorTest, the_quiet_period_is_bounded_as_a_limit_box_is_and_shows_what_was_stored) {
  const struct {
    const char* typed;
    const char* shown;
    std::int32_t stored;
  } rows[] = {
      {"30", "30", 30},     {"0", "0", 0},         {"120", "120", 120},  {"121", "120", 120},
      {"600", "120", 120},  {"-5", "0", 0},         {"", "0", 0},         {"abc", "0", 0},
      {"2.5", "2", 2},      {"3.5", "4", 4},        {"45 min", "45", 45}, {"1e9", "120", 120},
      {" 7", "7", 7},
  };
  for (const auto& row : rows) {
    warnings.QuietMinutes = 99;
    TypeQuietPeriod(row.typed);
    EXPECT_EQ(view.quiet, row.shown) << '"' << row.typed << '"';
    EXPECT_EQ(warnings.QuietMinutes, row.stored) << '"' << row.typed << '"';
  }
}

TEST_F(HealthWarningsEditorTest, reading_the_displays_takes_what_each_control_shows_raised_event_or_not) {
  page.RefreshDisplays();
  view.CheckWarning(HealthWarning::Leak, false);
  view.CheckWarning(HealthWarning::ReceiverLost, false);
  view.SetMessageText(HealthWarning::LowBattery, 5, "Spare battery");
  view.SetMessageText(HealthWarning::ReceiverLost, 0, "");
  view.SetQuietPeriodText("250");
  page.ReadDisplays();

  HealthWarnings expected = DefaultHealthWarnings();
  expected.Leak = false;
  expected.ReceiverLost = false;
  expected.LowBatteryMessage(5) = "Spare battery";
  expected.ReceiverLostMessage = "";
  expected.QuietMinutes = 120;
  EXPECT_EQ(warnings, expected);
  EXPECT_EQ(view.quiet, "120");
}

// The settings editor loads the section with the other keys and writes it
// after them; the page edits that working copy.
class HealthSettingsTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  std::string file = folder.File("Ventiq.ini");
  testing::FakeFrmMainView view;
  SettingsEditor editor{view, file};
};

TEST_F(HealthSettingsTest, an_upgraded_file_keeps_its_37_keys_and_gains_the_section_at_its_end_on_save) {
  std::string upgraded = "[SENSORS LOCATION]\r\nTire1=2\r\nTire2=1\r\nTire3=3\r\nTire4=4\r\nTire5=5\r\n";
  for (const char* section : {"MIN PRESSURE ALERT", "MAX PRESSURE ALERT", "MAX TEMPERATURE ALERT"}) {
    upgraded += std::string("[") + section + "]\r\nTire1=100\r\nTire2=101\r\nTire3=102\r\nTire4=103\r\nTire5=104\r\n";
  }
  for (const char* section : {"MIN PRESSURE MESSAGE", "MAX PRESSURE MESSAGE", "MAX TEMPERATURE MESSAGE"}) {
    upgraded += std::string("[") + section + "]\r\nTire1=a\r\nTire2=b\r\nTire3=c\r\nTire4=d\r\nTire5=e\r\n";
  }
  upgraded += "[UNITS OF MEASUREMENT]\r\nPressure=1\r\nTemperature=1\r\n";
  WriteBytes(file, upgraded);
  editor.LoadSettings();
  EXPECT_EQ(editor.Health, DefaultHealthWarnings());
  editor.Health.QuietMinutes = 10;
  ASSERT_TRUE(editor.SaveSettings());

  std::vector<std::string> expected = NonBlankLines(upgraded);
  expected.insert(expected.end(), {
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
      "QuietMinutes=10",
  });
  EXPECT_EQ(NonBlankLines(ReadBytes(file)), expected);
}

TEST_F(HealthSettingsTest, the_section_loads_with_the_other_keys_and_a_bad_value_costs_only_itself) {
  WriteBytes(file,
             "[HEALTH WARNINGS]\r\nLeak=0\r\nLowBattery=maybe\r\nReceiverLost=0\r\nLeakMessage2=FR leaks\r\n"
             "QuietMinutes=30\r\n[SENSORS LOCATION]\r\nTire5=5\r\n");
  editor.LoadSettings();
  EXPECT_EQ(view.SensorLists(), (std::array<int, 5>{1, 2, 3, 4, 5}));
  HealthWarnings expected = DefaultHealthWarnings();
  expected.Leak = false;
  expected.ReceiverLost = false;
  expected.LeakMessage(2) = "FR leaks";
  expected.QuietMinutes = 30;
  EXPECT_EQ(editor.Health, expected);
  // Saved again, the value that could not be taken is written as its default.
  ASSERT_TRUE(editor.SaveSettings());
  const std::string saved = ReadBytes(file);
  EXPECT_NE(saved.find("[HEALTH WARNINGS]\r\nLeak=0\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\nLowBattery=-1\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\r\nQuietMinutes=30\r\n"), std::string::npos) << saved;
}

}  // namespace
}  // namespace ventiq
