#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "config/frm_main.h"
#include "config/learning.h"
#include "config/win/cls_anim_control.h"
#include "config/win/general_page.h"
#include "config/win/health_page.h"
#include "config/win/history_page.h"
#include "config/win/limit_page.h"
#include "config/win/page_parts.h"
#include "config/win/picture_box_animation.h"
#include "core/hid_com.h"
#include "core/win/hid_platform_win32.h"
#include "core/win/owners.h"

namespace ventiq::win {

// frmMain as a Win32 dialog: the window of the resource script IDD_FRM_MAIN
// with the tab strip and the command buttons. It hosts the pages, each a
// child dialog of its own over the tab strip (the four panels, the Health
// page and the History page), passes the settings to them, runs learning, and
// turns its own events into calls of the portable FrmMain.
class FrmMainWindow final : public FrmMainView, public LearningView {
 public:
  FrmMainWindow(HINSTANCE instance, FrmMainPlatform& platform, std::string settingsFile, ProgramVersion version,
                const PrivateProfile& profile);
  ~FrmMainWindow() override;
  FrmMainWindow(const FrmMainWindow&) = delete;
  FrmMainWindow& operator=(const FrmMainWindow&) = delete;

  // Creates the window, hidden, and runs its start-up; false when the window
  // cannot be made.
  bool Create();
  HWND Handle() const { return dialog_; }
  // The keyboard handling of the dialog and its pages for a message of the
  // thread's loop; true when the message needs nothing more.
  bool TranslateDialogMessage(MSG& message);
  // Any control of the window, on whichever page, by its identifier; a page
  // not made yet has none.
  HWND Control(int id) const;
  FrmMain& Logic() { return logic_; }
  const Learning& LearningProcedure() const { return learning_; }

  // EditorView
  int SensorLocation(int position) const override;
  void SelectSensorLocation(int position, int listIndex) override;
  void SetSensorNumberCaption(int position, std::string_view text) override;
  void SetShapeFill(int position, Colour fill) override;
  void SetShapeVisible(int position, bool visible) override;
  void SetLearnEnabled(int position, bool enabled) override;
  void SetPressureUnitCaption(std::string_view text) override;
  void SetTemperatureUnitCaption(std::string_view text) override;
  std::string LimitText(LimitBox box, int position) const override;
  void SetLimitText(LimitBox box, int position, std::string_view text) override;
  std::string MessageText(VoiceMessage box, int position) const override;
  void SetMessageText(VoiceMessage box, int position, std::string_view text) override;
  void ChoosePressureUnit(int unit) override;
  void ChooseTemperatureUnit(int unit) override;

  // FrmMainView
  void SetCaption(std::string_view text) override;
  void SetDescription(Panel panel, std::string_view text) override;
  int SelectedTab() const override;
  void SetPanelVisible(Panel panel, bool visible) override;
  void ReportSaveFailure(std::string_view fileName, std::string_view reason) override;
  void LetPendingEventsRun() override;
  void Unload() override;

  // LearningView
  bool Visible(LearningControl control) const override;
  void SetVisible(LearningControl control, bool visible) override;
  void SetEnabled(LearningControl control, bool enabled) override;
  bool Visible(LearningControlArray array, int index) const override;
  void SetVisible(LearningControlArray array, int index, bool visible) override;
  void SetEnabled(LearningControlArray array, int index, bool enabled) override;
  void SetDescription(std::string_view caption) override;
  void StartLearningTimer(std::uint32_t intervalMilliseconds) override;
  void StopLearningTimer() override;

 private:
  static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL OnInitDialog(HWND window, HWND focus, LPARAM parameter);
  void OnCommand(HWND window, int id, HWND control, UINT code);
  LRESULT OnNotify(HWND window, int id, NMHDR* header);
  void OnTimer(HWND window, UINT id);
  void OnClose(HWND window);
  void OnDestroy(HWND window);

  void FillWindow();
  void LayOutWindow();
  // The panels are made one by one: the first at start, the others once the window is shown.
  void CreatePanel(int index);
  LimitPage& Limits(LimitBox box) { return limitPages_.at(static_cast<std::size_t>(box)); }
  const LimitPage& Limits(LimitBox box) const { return limitPages_.at(static_cast<std::size_t>(box)); }
  // The Health and History tabs' pages, made when their tab is first chosen.
  void ShowHealthPage(bool visible);
  void ShowHistoryPage(bool visible);
  HistorySettings CurrentHistorySettings();

  void ValidateFocusedBox();
  void RestoreEditFocus();
  void LearnClick(int position);
  void AbortClick();
  // Keeps the keyboard focus on a control that can take it when learning
  // disables or hides the one that has it.
  void FocusAfterLearning();

  HINSTANCE instance_;
  FrmMain logic_;
  HWND dialog_ = nullptr;
  // The window's own controls, and the pages as its children.
  PageControls controls_;
  // The tab strip's display area, where the pages lie.
  RECT display_{};
  int dpi_ = 96;

  PageFonts fonts_;
  UniqueImageList tabImages_;
  UniqueIcon bigIcon_;
  UniqueIcon smallIcon_;

  // The edit box last in use, which keeps the focus across a Keyboard click.
  HWND lastEdit_ = nullptr;
  GeneralPage generalPage_;
  std::array<LimitPage, 3> limitPages_;

  // Learning: the window's own receiver link, closed when the window closes;
  // the animation object in picAnimation; the editor's working copy.
  Win32HidPlatform hid_;
  ModHIDCom link_{hid_};
  WindowOwner picAnimation_;
  PictureBoxAnimation animation_{picAnimation_};
  EditorLearningSettings learningSettings_{logic_.Editor()};
  Learning learning_{*this, animation_, learningSettings_, link_};
  // The Learn button that started the running learning, which takes the focus back at its end.
  int learnButton_ = 0;
  // Learning ended while another window was active: the focus is put right on return.
  bool focusAfterActivation_ = false;
  bool focusTabStripFirst_ = false;

  std::unique_ptr<HealthPage> healthPage_;
  std::unique_ptr<HistoryPage> historyPage_;
};

}  // namespace ventiq::win
