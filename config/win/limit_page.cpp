#include "config/win/limit_page.h"

#include <commctrl.h>

#include <utility>

#include "config/win/frm_main_ids.h"

namespace ventiq::win {
namespace {

// The longest text each family takes: "1.20" bar, "-40" degrees.
constexpr int kLimitLength[] = {4, 4, 3};

// The voice messages' row starts here, in dialog units; the room the tab
// strip gives beyond the design goes to the row above.
constexpr int kBottomRowTop = 108;

int PositionIn(int id, int first) { return id >= first && id < first + kTirePositions ? id - first + 1 : 0; }

}  // namespace

LimitPage::LimitPage(LimitBox family, FrmMain& logic, EditFocused editFocused)
    : family_(family), logic_(logic), editFocused_(std::move(editFocused)) {}

LimitPage::~LimitPage() { Destroy(); }

int LimitPage::Id(int firstOnPanel2, int position) const {
  return firstOnPanel2 + IDC_PANEL_STRIDE * static_cast<int>(family_) + position - 1;
}

bool LimitPage::Create(HINSTANCE instance, HWND window, const RECT& display, const PageFonts& fonts) {
  if (page_ != nullptr) return true;
  const int index = 1 + static_cast<int>(family_);
  page_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PIC_CONTAINER1 + index), window,
                             &LimitPage::PageProcedure, reinterpret_cast<LPARAM>(this));
  if (page_ == nullptr) return false;
  SetWindowLongPtrW(page_, GWLP_ID, IDC_PIC_CONTAINER1 + index);
  controls_.Collect(page_);
  UseTabPageBackground(page_);
  ShowGroupIcon(Control(Id(IDC_FRA_THRESHOLDS_MIN_PRES)), Picture::Thresholds);
  ShowGroupIcon(Control(Id(IDC_FRA_DESC_MIN_PRES)), Picture::Description);
  ShowGroupIcon(Control(Id(IDC_FRA_VOICE_MIN_PRES)), Picture::VoiceMessages);
  SetWindowFont(Control(Id(IDC_LBL_TITLE_MIN_PRES)), fonts.title.Get(), FALSE);
  SetWindowFont(Control(Id(IDC_LBL_DESC_MIN_PRES)), fonts.description.Get(), FALSE);
  for (int position = 1; position <= kTirePositions; ++position) {
    Edit_LimitText(Control(Id(IDC_TXT_MIN_PRESSURE1, position)), kLimitLength[static_cast<int>(family_)]);
    // The message boxes take text of any length.
    Edit_LimitText(Control(Id(IDC_TXT_MIN_PRES_MSG1, position)), 0);
  }
  const int description = Id(IDC_LBL_DESC_MIN_PRES);
  PlaceOnDisplay(page_, display, kBottomRowTop, [&](int id) { return id == description; });
  // The title's font grows with the DPI faster than the dialog units that size its label.
  FitTextHeight(Control(Id(IDC_LBL_TITLE_MIN_PRES)), fonts.title.Get(), DT_SINGLELINE);
  controls_.ShowHeldTexts();
  return true;
}

void LimitPage::Destroy() {
  if (page_ == nullptr) return;
  SetWindowLongPtrW(page_, DWLP_USER, 0);
  DestroyWindow(page_);
  page_ = nullptr;
  controls_.Clear();
  focusedLimit_.reset();
}

void LimitPage::Show(bool visible) { ShowPage(page_, visible); }

INT_PTR CALLBACK LimitPage::PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    return FALSE;
  }
  auto* self = reinterpret_cast<LimitPage*>(GetWindowLongPtrW(page, DWLP_USER));
  if (self == nullptr) return FALSE;
  try {
    return self->HandleMessage(page, message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the dialog manager; the event is dropped.
    return FALSE;
  }
}

INT_PTR LimitPage::HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_DLGMSG(page, WM_COMMAND, OnCommand);
  }
  return FALSE;
}

void LimitPage::OnCommand(HWND, int id, HWND control, UINT code) {
  if (const int position = PositionIn(id, Id(IDC_TXT_MIN_PRESSURE1))) {
    LimitBoxFocus(position, control, code);
  } else if (PositionIn(id, Id(IDC_TXT_MIN_PRES_MSG1)) && code == EN_SETFOCUS) {
    editFocused_(control);
  } else if (const int test = PositionIn(id, Id(IDC_CMD_MIN_PRES_TEST1)); test && code == BN_CLICKED) {
    logic_.TestClick(kVoiceMessages[static_cast<int>(family_)], test);
  }
}

void LimitPage::LimitBoxFocus(int position, HWND box, UINT code) {
  if (code == EN_SETFOCUS) {
    focusedLimit_ = position;
    editFocused_(box);
    return;
  }
  if (code != EN_KILLFOCUS || focusedLimit_ != position) return;
  // Leaving for another program is not leaving for another control: the box
  // is validated when the focus moves on inside this window.
  const HWND window = GetParent(page_);
  const HWND next = GetFocus();
  if (next == nullptr || (next != window && !IsChild(window, next))) return;
  ValidateFocusedLimit();
  focusedLimit_.reset();
}

void LimitPage::ValidateFocusedLimit() {
  if (focusedLimit_) logic_.Editor().ValidateLimit(family_, *focusedLimit_);
}

std::string LimitPage::LimitText(int position) const { return controls_.Text(Id(IDC_TXT_MIN_PRESSURE1, position)); }

void LimitPage::SetLimitText(int position, std::string_view text) {
  controls_.SetText(Id(IDC_TXT_MIN_PRESSURE1, position), text);
}

std::string LimitPage::MessageText(int position) const { return controls_.Text(Id(IDC_TXT_MIN_PRES_MSG1, position)); }

void LimitPage::SetMessageText(int position, std::string_view text) {
  controls_.SetText(Id(IDC_TXT_MIN_PRES_MSG1, position), text);
}

void LimitPage::SetUnitCaption(std::string_view text) {
  for (int position = 1; position <= kTirePositions; ++position) {
    controls_.SetText(Id(IDC_LBL_PRESSURE_UM0, position), text);
  }
}

void LimitPage::SetDescription(std::string_view text) { controls_.SetText(Id(IDC_LBL_DESC_MIN_PRES), text); }

}  // namespace ventiq::win
