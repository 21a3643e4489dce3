#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "config/health_warnings_editor.h"
#include "config/win/page_parts.h"

namespace ventiq::win {

// The Health page, hosted by frmMain as the tab after its four panels: for a
// leak, a low sensor battery and a receiver that stops answering, a check box
// that turns the warning on and its voice messages with Test buttons; and the
// quiet period after a limit alert. It edits the settings editor's working
// copy, which OK and Apply write.
class HealthPage final : public HealthView {
 public:
  struct Services {
    // Speaks a message as the other pages' Test buttons do.
    std::function<void(std::string_view text)> speak;
    // An edit box of the page took the focus: Keyboard gives it back there.
    std::function<void(HWND edit)> editFocused;
  };

  // Makes the page on the tab strip's display area of `window`, hidden, and
  // shows `warnings` in it; `warnings` outlives the page.
  HealthPage(HINSTANCE instance, HWND window, const RECT& display, const PageFonts& fonts, HealthWarnings& warnings,
             Services services);
  ~HealthPage() override;
  HealthPage(const HealthPage&) = delete;
  HealthPage& operator=(const HealthPage&) = delete;

  HWND Handle() const { return page_; }
  HWND Control(int id) const { return controls_.Find(id); }
  void Show(bool visible);
  // Enter in the quiet period's box ends the typing as leaving it does.
  void ValidateFocusedQuietPeriod();
  // Before OK and Apply save: the working copy takes what the page shows.
  void ReadDisplays() { editor_.ReadDisplays(); }

  // HealthView
  bool WarningChecked(HealthWarning warning) const override;
  void CheckWarning(HealthWarning warning, bool on) override;
  std::string MessageText(HealthWarning warning, int position) const override;
  void SetMessageText(HealthWarning warning, int position, std::string_view text) override;
  std::string QuietPeriodText() const override;
  void SetQuietPeriodText(std::string_view text) override;

 private:
  static INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(HWND page, int id, HWND control, UINT code);
  void QuietPeriodFocus(HWND box, UINT code);

  HWND page_ = nullptr;
  PageControls controls_;
  Services services_;
  HealthWarningsEditor editor_;
  // The quiet period's box has the focus, and is validated when the focus
  // leaves it for another control of the window.
  bool quietFocused_ = false;
  // The page sets its boxes itself while it shows the working copy; those are no edits.
  bool showing_ = false;
};

}  // namespace ventiq::win
