#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/editor_view.h"
#include "config/learning.h"
#include "config/settings_editor.h"

namespace ventiq {

// The four pages of the tab strip, and their panels picContainer(1..4).
enum class Panel { GeneralSettings = 1, MinPressure = 2, MaxPressure = 3, MaxTemperature = 4 };
inline constexpr int kPanels = 4;

// The texts that the window composes at start, beside kGeneralSettingsDescription,
// which learning restores too. CRLF ends a line.
inline constexpr std::string_view kMinPressureDescription =
    "When any of the tires is under these minimum pressure threshold limits, Dashwell will display a warning screen "
    "and, if available, a voice message will be activated.\r\n"
    "\r\n"
    "If a voice message is leave blank, only a warning screen will be displayed when there is an irregularity with "
    "the correspondent tire.";
inline constexpr std::string_view kMaxPressureDescription =
    "When any of the tires is over these maximum pressure threshold limits, Dashwell will display a warning screen "
    "and, if available, a voice message will be activated.\r\n"
    "\r\n"
    "If a voice message is leave blank, only a warning screen will be displayed when there is an irregularity with "
    "the correspondent tire.";
inline constexpr std::string_view kMaxTemperatureDescription =
    "When any of the tires is over these maximum temperature threshold limits, Dashwell will display a warning "
    "screen and, if available, a voice message will be activated.\r\n"
    "\r\n"
    "If a voice message is leave blank, only a warning screen will be displayed when there is an irregularity with "
    "the correspondent tire.";

// The flags that a voice Test passes to Speak: asynchronous, after any speech still playing.
inline constexpr std::int32_t kSpeakAsync = 1;

struct ProgramVersion {
  int major = 0;
  int minor = 0;
  int revision = 0;
};

// "Ventiq Config - " major "." minor revision " - Quillon": no point between
// minor version and revision, so 1.4.0 gives "Ventiq Config - 1.40 - Quillon".
std::string MainCaption(ProgramVersion version);

// The window as its commands see it, beside the editing controls.
class FrmMainView : public EditorView {
 public:
  virtual void SetCaption(std::string_view text) = 0;
  // lblDescGS, lblDescMinPres, lblDescMaxPres, lblDescMaxTemp.
  virtual void SetDescription(Panel panel, std::string_view text) = 0;
  // The selected tab, 1..4.
  virtual int SelectedTab() const = 0;
  virtual void SetPanelVisible(Panel panel, bool visible) = 0;
  // Tells the user that the settings could not be written, naming the file and why.
  virtual void ReportSaveFailure(std::string_view fileName, std::string_view reason) = 0;
  // Runs the window events already waiting.
  virtual void LetPendingEventsRun() = 0;
  // Closes the window, which ends the program.
  virtual void Unload() = 0;
};

// The speech object "SAPI.SpVoice", bound late. Speak may throw; the window ignores it.
class Speech {
 public:
  virtual ~Speech() = default;
  virtual void Speak(std::string_view text, std::int32_t flags) = 0;
};

// What the window's commands need from the system.
class FrmMainPlatform {
 public:
  virtual ~FrmMainPlatform() = default;
  // The speech object, or null when it cannot be created.
  virtual std::unique_ptr<Speech> CreateSpeech() = 0;
  // Starts the on-screen keyboard in a normal window that does not take the
  // focus; a failure is ignored.
  virtual void StartOnScreenKeyboard() = 0;
  // Why the last save could not write the settings file, in the system's words.
  virtual std::string SaveFailureReason() = 0;
};

// What learning reads from the window's settings editor: the working copy as
// the user sees it at that moment, applied to the settings file or not.
class EditorLearningSettings final : public LearningSettings {
 public:
  explicit EditorLearningSettings(const SettingsEditor& editor) : editor_(editor) {}
  std::int16_t SensorNumber(int position) const override {
    return editor_.TireSettings.at(static_cast<std::size_t>(position)).SensorNumber;
  }
  std::int32_t PressureUnit() const override { return editor_.PressureUnit; }

 private:
  const SettingsEditor& editor_;
};

// frmMain's start-up and commands. The window's layer turns its events into
// these calls; the editing controls' events go to Editor().
class FrmMain {
 public:
  FrmMain(FrmMainView& view, FrmMainPlatform& platform, std::string settingsFile, ProgramVersion version,
          const PrivateProfile& profile = SystemProfile());

  SettingsEditor& Editor() { return editor_; }

  // Start-up from the caption on: caption, descriptions, LoadSettings. A
  // failing step is skipped.
  void Initialize();
  // The last step of start-up, which the window takes once it is shown: the
  // speech engine can take longer to start than the window. A Test click that
  // comes first takes it itself. Done once; a failure leaves no speech object.
  void CreateSpeechObject();
  void TabStripClick();
  void cmdKeyboardClick();
  // Saves and closes; a save that fails is reported and the window stays, so
  // nothing typed is lost.
  void cmdOKClick();
  void cmdApplyClick();
  void cmdExitClick();
  // cmdMinPresTest, cmdMaxPresTest, cmdMaxTempTest(position).
  void TestClick(VoiceMessage box, int position);
  // What every voice Test does with its box's text: nothing for an empty
  // text, else the text unchanged to the speech object; a failure is ignored.
  void SpeakMessage(std::string_view text);
  // Releases the speech object.
  void Terminate();

  bool HasSpeech() const { return speech_ != nullptr; }

 private:
  bool Save();

  FrmMainView& view_;
  FrmMainPlatform& platform_;
  ProgramVersion version_;
  SettingsEditor editor_;
  std::unique_ptr<Speech> speech_;
  bool speechTried_ = false;
};

}  // namespace ventiq
