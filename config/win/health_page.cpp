#include "config/win/health_page.h"

#include <commctrl.h>

#include <optional>
#include <utility>

#include "config/win/health_page_ids.h"

namespace ventiq::win {
namespace {

// The receiver's message and the quiet period start the bottom row, in dialog
// units; the room the tab strip gives beyond the design goes to the row above.
constexpr int kBottomRowTop = 120;
// "120": the longest number of minutes the range takes, and a sign.
constexpr int kQuietPeriodLength = 4;

int Family(HealthWarning warning) { return IDC_HEALTH_STRIDE * static_cast<int>(warning); }
// A leak and a low battery have a message per tire position; the receiver one, position 0.
int Count(HealthWarning warning) { return warning == HealthWarning::ReceiverLost ? 1 : kTirePositions; }
int First(HealthWarning warning, int position) { return warning == HealthWarning::ReceiverLost ? 0 : position - 1; }

int CheckId(HealthWarning warning) { return IDC_CHK_LEAK + Family(warning); }
int MessageId(HealthWarning warning, int position) {
  return IDC_TXT_LEAK_MSG1 + Family(warning) + First(warning, position);
}

// A member of the message boxes' or Test buttons' families: its warning and position.
struct Member {
  HealthWarning warning;
  int position;
};
std::optional<Member> MemberOf(int id, int firstOfLeak) {
  for (const HealthWarning warning : kHealthWarningKinds) {
    const int offset = id - firstOfLeak - Family(warning);
    if (offset >= 0 && offset < Count(warning)) {
      return Member{warning, warning == HealthWarning::ReceiverLost ? 0 : offset + 1};
    }
  }
  return std::nullopt;
}

std::optional<Picture> GroupPicture(int id) {
  switch (id) {
    case IDC_FRA_LEAK: return Picture::Leak;
    case IDC_FRA_LOW_BATTERY: return Picture::LowBattery;
    case IDC_FRA_RECEIVER_LOST: return Picture::ReceiverLost;
    case IDC_FRA_QUIET_PERIOD: return Picture::QuietPeriod;
    case IDC_FRA_DESC_HEALTH: return Picture::Description;
  }
  return std::nullopt;
}

}  // namespace

HealthPage::HealthPage(HINSTANCE instance, HWND window, const RECT& display, const PageFonts& fonts,
                       HealthWarnings& warnings, Services services)
    : services_(std::move(services)), editor_(*this, warnings) {
  page_ = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_HEALTH_PAGE), window, &HealthPage::PageProcedure,
                             reinterpret_cast<LPARAM>(this));
  if (page_ == nullptr) return;
  SetWindowLongPtrW(page_, GWLP_ID, IDC_HEALTH_PAGE);
  controls_.Collect(page_);
  UseTabPageBackground(page_);
  for (HWND control = GetWindow(page_, GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT)) {
    if (const auto picture = GroupPicture(GetDlgCtrlID(control))) ShowGroupIcon(control, *picture);
  }
  SetWindowFont(Control(IDC_LBL_TITLE_HEALTH), fonts.title.Get(), FALSE);
  SetWindowFont(Control(IDC_LBL_DESC_HEALTH), fonts.description.Get(), FALSE);
  for (const HealthWarning warning : kHealthWarningKinds) {
    // The message boxes take text of any length.
    for (int n = 0; n < Count(warning); ++n) Edit_LimitText(Control(IDC_TXT_LEAK_MSG1 + Family(warning) + n), 0);
  }
  Edit_LimitText(Control(IDC_TXT_QUIET_MINUTES), kQuietPeriodLength);
  controls_.SetText(IDC_LBL_QUIET_UNIT, "minutes (" + std::to_string(kLowestQuietMinutes) + " to " +
                                            std::to_string(kHighestQuietMinutes) + ")");
  controls_.SetText(IDC_LBL_DESC_HEALTH, kHealthWarningsDescription);
  PlaceOnDisplay(page_, display, kBottomRowTop, [](int) { return false; });
  // The title's font grows with the DPI faster than the dialog units that size its label.
  FitTextHeight(Control(IDC_LBL_TITLE_HEALTH), fonts.title.Get(), DT_SINGLELINE);
  editor_.RefreshDisplays();
}

HealthPage::~HealthPage() {
  if (page_ == nullptr) return;
  SetWindowLongPtrW(page_, DWLP_USER, 0);
  DestroyWindow(page_);
}

void HealthPage::Show(bool visible) { ShowPage(page_, visible); }

INT_PTR CALLBACK HealthPage::PageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(page, DWLP_USER, lParam);
    return FALSE;
  }
  auto* self = reinterpret_cast<HealthPage*>(GetWindowLongPtrW(page, DWLP_USER));
  if (self == nullptr || self->page_ == nullptr) return FALSE;
  try {
    return self->HandleMessage(page, message, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the dialog manager; the event is dropped.
    return FALSE;
  }
}

INT_PTR HealthPage::HandleMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_DLGMSG(page, WM_COMMAND, OnCommand);
  }
  return FALSE;
}

void HealthPage::OnCommand(HWND, int id, HWND control, UINT code) {
  if (id == IDC_TXT_QUIET_MINUTES) {
    QuietPeriodFocus(control, code);
    return;
  }
  for (const HealthWarning warning : kHealthWarningKinds) {
    if (id == CheckId(warning)) {
      if (code == BN_CLICKED) editor_.WarningClick(warning);
      return;
    }
  }
  if (const auto message = MemberOf(id, IDC_TXT_LEAK_MSG1)) {
    if (code == EN_CHANGE && !showing_) editor_.MessageChange(message->warning, message->position);
    if (code == EN_SETFOCUS) services_.editFocused(control);
    return;
  }
  if (const auto test = MemberOf(id, IDC_CMD_LEAK_TEST1); test && code == BN_CLICKED) {
    services_.speak(MessageText(test->warning, test->position));
  }
}

void HealthPage::QuietPeriodFocus(HWND box, UINT code) {
  if (code == EN_SETFOCUS) {
    quietFocused_ = true;
    services_.editFocused(box);
    return;
  }
  if (code != EN_KILLFOCUS || !quietFocused_) return;
  // Leaving for another program is not leaving for another control: the box
  // is validated when the focus moves on inside this window.
  const HWND window = GetParent(page_);
  const HWND next = GetFocus();
  if (next == nullptr || (next != window && !IsChild(window, next))) return;
  ValidateFocusedQuietPeriod();
  quietFocused_ = false;
}

void HealthPage::ValidateFocusedQuietPeriod() {
  if (quietFocused_) editor_.ValidateQuietPeriod();
}

bool HealthPage::WarningChecked(HealthWarning warning) const {
  return Button_GetCheck(Control(CheckId(warning))) == BST_CHECKED;
}

void HealthPage::CheckWarning(HealthWarning warning, bool on) {
  Button_SetCheck(Control(CheckId(warning)), on ? BST_CHECKED : BST_UNCHECKED);
}

std::string HealthPage::MessageText(HealthWarning warning, int position) const {
  return controls_.Text(MessageId(warning, position));
}

void HealthPage::SetMessageText(HealthWarning warning, int position, std::string_view text) {
  const bool showing = std::exchange(showing_, true);
  controls_.SetText(MessageId(warning, position), text);
  showing_ = showing;
}

std::string HealthPage::QuietPeriodText() const { return controls_.Text(IDC_TXT_QUIET_MINUTES); }

void HealthPage::SetQuietPeriodText(std::string_view text) { controls_.SetText(IDC_TXT_QUIET_MINUTES, text); }

}  // namespace ventiq::win
