#include "config/frm_main.h"

#include <exception>
#include <utility>

namespace ventiq {

std::string MainCaption(ProgramVersion version) {
  return "Ventiq Config - " + std::to_string(version.major) + "." + std::to_string(version.minor) +
         std::to_string(version.revision) + " - Quillon";
}

FrmMain::FrmMain(FrmMainView& view, FrmMainPlatform& platform, std::string settingsFile, ProgramVersion version,
                 const PrivateProfile& profile)
    : view_(view), platform_(platform), version_(version), editor_(view, std::move(settingsFile), profile) {}

void FrmMain::Initialize() {
  // Each step that fails is skipped and start-up goes on with the next.
  const auto step = [](auto&& action) {
    try {
      action();
    } catch (const std::exception&) {
    }
  };
  step([&] { view_.SetCaption(MainCaption(version_)); });
  step([&] {
    view_.SetDescription(Panel::GeneralSettings, kGeneralSettingsDescription);
    view_.SetDescription(Panel::MinPressure, kMinPressureDescription);
    view_.SetDescription(Panel::MaxPressure, kMaxPressureDescription);
    view_.SetDescription(Panel::MaxTemperature, kMaxTemperatureDescription);
  });
  step([&] { editor_.LoadSettings(); });
}

void FrmMain::CreateSpeechObject() {
  if (std::exchange(speechTried_, true)) return;
  try {
    speech_ = platform_.CreateSpeech();
  } catch (const std::exception&) {
  }
}

void FrmMain::TabStripClick() {
  const int selected = view_.SelectedTab();
  for (int panel = 1; panel <= kPanels; ++panel) view_.SetPanelVisible(static_cast<Panel>(panel), panel == selected);
}

void FrmMain::cmdKeyboardClick() {
  try {
    platform_.StartOnScreenKeyboard();
  } catch (const std::exception&) {
  }
}

bool FrmMain::Save() {
  if (editor_.SaveSettings()) return true;
  view_.ReportSaveFailure(editor_.FileName(), platform_.SaveFailureReason());
  return false;
}

void FrmMain::cmdOKClick() {
  if (!Save()) return;
  view_.LetPendingEventsRun();
  view_.Unload();
}

void FrmMain::cmdApplyClick() { Save(); }

void FrmMain::cmdExitClick() { view_.Unload(); }

void FrmMain::TestClick(VoiceMessage box, int position) { SpeakMessage(view_.MessageText(box, position)); }

void FrmMain::SpeakMessage(std::string_view text) {
  if (text.empty()) return;
  CreateSpeechObject();
  if (!speech_) return;
  try {
    speech_->Speak(text, kSpeakAsync);
  } catch (const std::exception&) {
  }
}

void FrmMain::Terminate() { speech_.reset(); }

}  // namespace ventiq
