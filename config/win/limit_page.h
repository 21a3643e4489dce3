#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/editor_view.h"
#include "config/frm_main.h"
#include "config/win/page_parts.h"

namespace ventiq::win {

// One of pages 2 to 4, the panels picContainer(2..4) that frmMain hosts: the
// limit boxes of one family with their unit labels, the description, and the
// voice messages with their Test buttons. The three share one layout, 100
// identifiers apart. A limit box is validated when the focus leaves it for
// another control of the window; a Test click speaks its message box.
class LimitPage {
 public:
  // An edit box of the page took the focus: Keyboard gives it back there.
  using EditFocused = std::function<void(HWND edit)>;

  LimitPage(LimitBox family, FrmMain& logic, EditFocused editFocused);
  ~LimitPage();
  LimitPage(const LimitPage&) = delete;
  LimitPage& operator=(const LimitPage&) = delete;

  // Makes the page on the tab strip's display area of `window`, hidden.
  bool Create(HINSTANCE instance, HWND window, const RECT& display, const PageFonts& fonts);
  void Destroy();
  HWND Handle() const { return page_; }
  HWND Control(int id) const { return controls_.Find(id); }
  void Show(bool visible);
  // Enter in a limit box ends the typing as leaving it does.
  void ValidateFocusedLimit();

  // The editor's view of this page; texts given before the page is made are shown when it is.
  std::string LimitText(int position) const;
  void SetLimitText(int position, std::string_view text);
  std::string MessageText(int position) const;
  void SetMessageText(int position, std::string_view text);
  // The page's unit labels: lblPressureUM or lblTemperatureUM.
  void SetUnitCaption(std::string_view text);
  void SetDescription(std::string_view text);

 private:
  static INT_PTR CALLBACK PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(HWND page, int id, HWND control, UINT code);
  void LimitBoxFocus(int position, HWND box, UINT code);
  // The identifier of this page's member of a family whose panel-2 member is `firstOnPanel2`.
  int Id(int firstOnPanel2, int position = 1) const;

  LimitBox family_;
  FrmMain& logic_;
  EditFocused editFocused_;
  HWND page_ = nullptr;
  PageControls controls_;
  // The limit box that has the focus, validated when the focus leaves it for
  // another control of the window.
  std::optional<int> focusedLimit_;
};

}  // namespace ventiq::win
