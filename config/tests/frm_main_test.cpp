#include "config/frm_main.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/tests/fake_frm_main_view.h"
#include "core/tests/read_only_folder.h"
#include "tests/support/temp_folder.h"

namespace ventiq {
namespace {

using testing::FakeFrmMainView;
using testing::ReadBytes;
using testing::WriteBytes;

// A model of the speech object: what it was asked to say, in order.
struct SpokenLine {
  std::string text;
  std::int32_t flags;
  bool operator==(const SpokenLine&) const = default;
};

class FakeSpeech : public Speech {
 public:
  FakeSpeech(std::vector<SpokenLine>& spoken, bool failing) : spoken_(spoken), failing_(failing) {}
  void Speak(std::string_view text, std::int32_t flags) override {
    spoken_.push_back({std::string(text), flags});
    if (failing_) throw std::runtime_error("the speech engine refused");
  }

 private:
  std::vector<SpokenLine>& spoken_;
  bool failing_;
};

class FakePlatform : public FrmMainPlatform {
 public:
  enum class SpeechState { Available, Missing, Failing, CreationThrows };

  std::unique_ptr<Speech> CreateSpeech() override {
    ++speechCreations;
    switch (speech) {
      case SpeechState::Missing: return nullptr;
      case SpeechState::CreationThrows: throw std::runtime_error("no such class");
      default: return std::make_unique<FakeSpeech>(spoken, speech == SpeechState::Failing);
    }
  }
  void StartOnScreenKeyboard() override {
    ++keyboardStarts;
    if (keyboardFails) throw std::runtime_error("osk.exe cannot be started");
  }
  std::string SaveFailureReason() override { return "Access denied."; }

  SpeechState speech = SpeechState::Available;
  std::vector<SpokenLine> spoken;
  int speechCreations = 0;
  int keyboardStarts = 0;
  bool keyboardFails = false;
};

class FrmMainTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
  std::string file = folder.File("Ventiq.ini");
  FakeFrmMainView view;
  FakePlatform platform;
  FrmMain window{view, platform, file, {1, 4, 0}};
};

TEST(MainCaptionTest, joins_major_and_minor_version_and_revision_without_a_point_between_the_last_two) {
  const struct {
    ProgramVersion version;
    const char* caption;
  } rows[] = {
      {{1, 4, 0}, "Ventiq Config - 1.40 - Quillon"},
      {{1, 0, 0}, "Ventiq Config - 1.00 - Quillon"},
      {{2, 10, 3}, "Ventiq Config - 2.103 - Quillon"},
  };
  for (const auto& row : rows) EXPECT_EQ(MainCaption(row.version), row.caption);
}

TEST_F(FrmMainTest, start_up_sets_the_caption_and_descriptions_loads_the_settings_and_creates_speech) {
  WriteBytes(file, "[SENSORS LOCATION]\r\nTire5=5\r\n[MIN PRESSURE MESSAGE]\r\nTire3=Rear right is low\r\n");
  window.Initialize();
  EXPECT_EQ(platform.speechCreations, 0);  // once the window is shown
  window.CreateSpeechObject();
  window.CreateSpeechObject();
  EXPECT_EQ(view.caption, "Ventiq Config - 1.40 - Quillon");
  EXPECT_EQ(view.descriptions[Panel::GeneralSettings],
            "To replace a sensor with a new one, press the corresponding \"Learn\" button and refer to the "
            "instructions on the screen.\r\nIn case of a new receiver unit, repeat the above step for all the "
            "tires.\r\n\r\nAfret rotation of tires, the sensor location must be changed accordingly to ensure that "
            "it indicates the correct tire.");
  const std::string second =
      "\r\n\r\nIf a voice message is leave blank, only a warning screen will be displayed when there is an "
      "irregularity with the correspondent tire.";
  EXPECT_EQ(view.descriptions[Panel::MinPressure],
            "When any of the tires is under these minimum pressure threshold limits, Dashwell will display a warning "
            "screen and, if available, a voice message will be activated." + second);
  EXPECT_EQ(view.descriptions[Panel::MaxPressure],
            "When any of the tires is over these maximum pressure threshold limits, Dashwell will display a warning "
            "screen and, if available, a voice message will be activated." + second);
  EXPECT_EQ(view.descriptions[Panel::MaxTemperature],
            "When any of the tires is over these maximum temperature threshold limits, Dashwell will display a "
            "warning screen and, if available, a voice message will be activated." + second);
  EXPECT_EQ(view.SensorLists(), (std::array<int, 5>{1, 2, 3, 4, 5}));
  EXPECT_EQ(view.MessageText(VoiceMessage::MinPressure, 3), "Rear right is low");
  EXPECT_EQ(platform.speechCreations, 1);
  EXPECT_TRUE(window.HasSpeech());
  EXPECT_TRUE(view.events.empty());
}

TEST_F(FrmMainTest, start_up_goes_on_without_speech) {
  for (const auto state : {FakePlatform::SpeechState::Missing, FakePlatform::SpeechState::CreationThrows}) {
    FakeFrmMainView fresh;
    FakePlatform noSpeech;
    noSpeech.speech = state;
    FrmMain withoutSpeech(fresh, noSpeech, file, {1, 0, 0});
    withoutSpeech.Initialize();
    withoutSpeech.CreateSpeechObject();
    EXPECT_FALSE(withoutSpeech.HasSpeech());
    EXPECT_EQ(fresh.caption, "Ventiq Config - 1.00 - Quillon");
    fresh.SetMessageText(VoiceMessage::MaxPressure, 1, "Front left is high");
    withoutSpeech.TestClick(VoiceMessage::MaxPressure, 1);  // does nothing, and does not fail
    EXPECT_TRUE(noSpeech.spoken.empty());
    EXPECT_EQ(noSpeech.speechCreations, 1);  // not tried again
  }
}

TEST_F(FrmMainTest, a_tab_click_shows_exactly_the_selected_panel) {
  window.Initialize();
  for (const int tab : {3, 2, 4, 1}) {
    view.selectedTab = tab;
    window.TabStripClick();
    for (int panel = 1; panel <= kPanels; ++panel) EXPECT_EQ(view.panelsVisible[panel], panel == tab) << tab;
  }
}

TEST_F(FrmMainTest, a_test_click_before_the_speech_object_exists_creates_it_first) {
  window.Initialize();
  view.SetMessageText(VoiceMessage::MinPressure, 1, "Front left is low");
  window.TestClick(VoiceMessage::MinPressure, 1);
  window.CreateSpeechObject();
  EXPECT_EQ(platform.speechCreations, 1);
  EXPECT_EQ(platform.spoken, (std::vector<SpokenLine>{{"Front left is low", kSpeakAsync}}));
}

TEST_F(FrmMainTest, test_buttons_speak_their_own_box_unchanged_and_asynchronously) {
  window.Initialize();
  window.CreateSpeechObject();
  view.SetMessageText(VoiceMessage::MinPressure, 2, "Front right tire is low");
  view.SetMessageText(VoiceMessage::MaxPressure, 2, "Front right tire is high");
  view.SetMessageText(VoiceMessage::MaxTemperature, 5, "  ");
  view.SetMessageText(VoiceMessage::MaxTemperature, 4, "Rear left is hot ");
  window.TestClick(VoiceMessage::MinPressure, 1);  // empty: nothing is spoken
  window.TestClick(VoiceMessage::MaxPressure, 2);
  window.TestClick(VoiceMessage::MinPressure, 2);
  window.TestClick(VoiceMessage::MaxTemperature, 5);
  window.TestClick(VoiceMessage::MaxTemperature, 4);
  const std::vector<SpokenLine> expected = {
      {"Front right tire is high", kSpeakAsync},
      {"Front right tire is low", kSpeakAsync},
      {"  ", kSpeakAsync},
      {"Rear left is hot ", kSpeakAsync},
  };
  EXPECT_EQ(platform.spoken, expected);
  EXPECT_EQ(kSpeakAsync, 1);
}

TEST_F(FrmMainTest, a_failing_speech_engine_is_ignored) {
  platform.speech = FakePlatform::SpeechState::Failing;
  window.Initialize();
  window.CreateSpeechObject();
  view.SetMessageText(VoiceMessage::MinPressure, 1, "One");
  view.SetMessageText(VoiceMessage::MinPressure, 2, "Two");
  EXPECT_NO_THROW(window.TestClick(VoiceMessage::MinPressure, 1));
  EXPECT_NO_THROW(window.TestClick(VoiceMessage::MinPressure, 2));
  EXPECT_EQ(platform.spoken.size(), 2u);
}

TEST_F(FrmMainTest, keyboard_starts_the_on_screen_keyboard_on_every_click_and_ignores_failures) {
  window.cmdKeyboardClick();
  platform.keyboardFails = true;
  EXPECT_NO_THROW(window.cmdKeyboardClick());
  EXPECT_EQ(platform.keyboardStarts, 2);
}

TEST_F(FrmMainTest, ok_saves_then_lets_pending_events_run_then_closes) {
  window.Initialize();
  view.SetMessageText(VoiceMessage::MinPressure, 1, "Low");
  window.cmdOKClick();
  EXPECT_EQ(view.events, (std::vector<std::string>{"pending events run", "unloaded"}));
  EXPECT_NE(ReadBytes(file).find("Tire1=Low"), std::string::npos);
}

TEST_F(FrmMainTest, apply_saves_and_exit_after_it_keeps_what_apply_saved) {
  window.Initialize();
  view.lists[5] = 3;
  window.Editor().cboSensorLocClick(5);
  window.cmdApplyClick();
  EXPECT_TRUE(view.events.empty());
  const std::string applied = ReadBytes(file);
  EXPECT_NE(applied.find("Tire5=3"), std::string::npos);

  view.SetMessageText(VoiceMessage::MaxPressure, 1, "not applied");
  window.cmdExitClick();
  EXPECT_EQ(view.events, (std::vector<std::string>{"unloaded"}));
  EXPECT_EQ(ReadBytes(file), applied);
}

TEST_F(FrmMainTest, exit_without_apply_leaves_no_file) {
  window.Initialize();
  view.lists[1] = 0;
  window.Editor().cboSensorLocClick(1);
  window.cmdExitClick();
  EXPECT_FALSE(testing::Exists(file));
}

TEST_F(FrmMainTest, a_failed_save_is_reported_with_the_file_and_the_window_stays) {
  const std::string unwritable = testing::ReadOnlyFolder() + "/Ventiq.ini";
  FrmMain readOnly(view, platform, unwritable, {1, 0, 0});
  readOnly.Initialize();
  readOnly.cmdApplyClick();
  readOnly.cmdOKClick();
  const std::pair<std::string, std::string> failure{unwritable, "Access denied."};
  EXPECT_EQ(view.saveFailures, (std::vector<std::pair<std::string, std::string>>{failure, failure}));
  EXPECT_EQ(view.events, (std::vector<std::string>{"save failure reported", "save failure reported"}));
}

TEST_F(FrmMainTest, termination_releases_the_speech_object) {
  window.Initialize();
  window.CreateSpeechObject();
  ASSERT_TRUE(window.HasSpeech());
  window.Terminate();
  EXPECT_FALSE(window.HasSpeech());
}

}  // namespace
}  // namespace ventiq
