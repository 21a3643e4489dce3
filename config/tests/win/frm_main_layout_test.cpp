// frmMain made inside the test program, from the same resource script as
// VentiqConfig.exe, so that its controls, fonts and keyboard handling can be
// examined directly: nothing clipped or overlapping, each label before its
// control, and the keys a user without a mouse relies on.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/tests/win/config_program.h"
#include "config/win/frm_main_ids.h"
#include "config/win/frm_main_window.h"
#include "config/win/health_page_ids.h"
#include "config/win/history_page_ids.h"
#include "config/win/on_screen_keyboard.h"
#include "core/win/owners.h"
#include "tests/support/temp_folder.h"

namespace ventiq::wintest {
namespace {

// The Health page's tab follows the four panels' tabs, and the History page's it.
constexpr int kHealthTab = 5;
constexpr int kHistoryTab = 6;

class QuietPlatform : public FrmMainPlatform {
 public:
  std::unique_ptr<Speech> CreateSpeech() override { return nullptr; }
  void StartOnScreenKeyboard() override {}
  std::string SaveFailureReason() override { return {}; }
};

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring Text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

LONG Style(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

bool IsGroup(HWND window) { return ClassName(window) == L"Button" && (Style(window) & BS_TYPEMASK) == BS_GROUPBOX; }

RECT InParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT common{};
  return IntersectRect(&common, &a, &b) != FALSE;
}

std::string Describe(HWND control) {
  const std::wstring text = Text(control);
  return "control " + std::to_string(GetDlgCtrlID(control)) + " '" + std::string(text.begin(), text.end()) + "'";
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// The size that a text takes in a control's font.
SIZE TextSize(HWND control, const std::wstring& text, UINT format, LONG width = 0) {
  const win::WindowDc dc(control);
  const win::Selection font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT area{0, 0, width, 0};
  DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &area, format | DT_CALCRECT);
  return {area.right, area.bottom};
}

// The DPI a run of the layout checks must have, when a parent run asked for one.
std::optional<int> ExpectedDpi() {
  wchar_t value[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"VENTIQ_LAYOUT_DPI", value, 16);
  if (length == 0 || length >= 16) return std::nullopt;
  return _wtoi(value);
}

class FrmMainLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::optional<int> expected = ExpectedDpi()) {
      const win::WindowDc screen(nullptr);
      ASSERT_EQ(GetDeviceCaps(screen.Get(), LOGPIXELSY), *expected) << "the prefix's LogPixels did not take";
    }
    // A sensor on every position, so that every Learn button is enabled.
    testing::WriteBytes(folder_.File("Ventiq.ini"), "[SENSORS LOCATION]\r\nTire5=5\r\n");
    window_ = std::make_unique<win::FrmMainWindow>(GetModuleHandleW(nullptr), platform_, folder_.File("Ventiq.ini"),
                                                   ProgramVersion{1, 4, 0}, SystemProfile());
    ASSERT_TRUE(window_->Create());
    ShowWindow(window_->Handle(), SW_SHOWNORMAL);
    Pump();
  }
  void TearDown() override {
    window_.reset();
    Pump();
  }

  // Runs the thread's messages as the program's loop does, until none are left.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (window_ && window_->TranslateDialogMessage(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  void Key(UINT key) {
    const HWND target = GetFocus();
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    Pump();
  }
  void SelectPanel(int panel) {
    TabCtrl_SetCurFocus(Control(IDC_TAB_STRIP), panel - 1);
    Pump();
  }
  HWND Control(int id) const { return window_->Control(id); }
  HWND Panel(int panel) const { return Control(IDC_PIC_CONTAINER1 + panel - 1); }
  // The page of a tab that holds settings: the four panels, then the Health page.
  HWND Page(int tab) const { return tab <= kPanels ? Panel(tab) : Control(IDC_HEALTH_PAGE); }
  int Id(HWND control) const { return GetDlgCtrlID(control); }

  testing::TempFolder folder_;
  QuietPlatform platform_;
  std::unique_ptr<win::FrmMainWindow> window_;
};

TEST_F(FrmMainLayout, the_command_buttons_tab_strip_and_panels_fit_the_window_without_overlapping) {
  RECT client{};
  GetClientRect(window_->Handle(), &client);
  const int ids[] = {IDC_TAB_STRIP, IDC_CMD_KEYBOARD, IDC_CMD_OK, IDC_CMD_EXIT, IDC_CMD_APPLY};
  for (const int id : ids) {
    EXPECT_TRUE(Inside(InParent(Control(id)), client)) << Describe(Control(id));
    for (const int other : ids) {
      if (other != id) {
        EXPECT_FALSE(Overlap(InParent(Control(id)), InParent(Control(other)))) << id << " " << other;
      }
    }
  }
  // Four buttons of one size: Keyboard at the left, OK, Exit and Apply at the right in this order.
  const RECT keyboard = InParent(Control(IDC_CMD_KEYBOARD));
  const RECT ok = InParent(Control(IDC_CMD_OK));
  const RECT exit = InParent(Control(IDC_CMD_EXIT));
  const RECT apply = InParent(Control(IDC_CMD_APPLY));
  for (const RECT& button : {ok, exit, apply}) {
    EXPECT_EQ(button.right - button.left, keyboard.right - keyboard.left);
    EXPECT_EQ(button.bottom - button.top, keyboard.bottom - keyboard.top);
    EXPECT_EQ(button.top, keyboard.top);
  }
  EXPECT_LT(keyboard.right, ok.left);
  EXPECT_LT(ok.right, exit.left);
  EXPECT_LT(exit.right, apply.left);
  EXPECT_LT(client.right - apply.right, 20);
  EXPECT_LT(keyboard.left, 20);

  RECT display = InParent(Control(IDC_TAB_STRIP));
  TabCtrl_AdjustRect(Control(IDC_TAB_STRIP), FALSE, &display);
  SelectPanel(kHealthTab);
  for (int tab = 1; tab <= kHealthTab; ++tab) EXPECT_TRUE(Inside(InParent(Page(tab)), display)) << tab;
  // The tabs lie in one row, which leaves the pages their height.
  EXPECT_EQ(TabCtrl_GetRowCount(Control(IDC_TAB_STRIP)), 1);
}

TEST_F(FrmMainLayout, every_control_lies_inside_its_panel_and_group_and_none_overlap_another) {
  for (int panel = 1; panel <= kHealthTab; ++panel) {
    SelectPanel(panel);
    RECT area{};
    GetClientRect(Page(panel), &area);
    const std::vector<HWND> children = Children(Page(panel));
    std::vector<HWND> groups;
    std::copy_if(children.begin(), children.end(), std::back_inserter(groups), IsGroup);
    for (const HWND control : children) {
      const RECT rect = InParent(control);
      EXPECT_TRUE(Inside(rect, area)) << Describe(control) << " leaves panel " << panel;
      // The innermost group that holds the control's top left corner holds all of it, below its caption.
      std::optional<RECT> holder;
      for (const HWND group : groups) {
        if (group == control) continue;
        const RECT box = InParent(group);
        const POINT corner{rect.left, rect.top};
        if (PtInRect(&box, corner) && (!holder || Inside(box, *holder))) holder = box;
      }
      if (holder) {
        RECT interior = *holder;
        interior.top += TextSize(control, L"Ag", DT_SINGLELINE).cy / 2;
        EXPECT_TRUE(Inside(rect, interior)) << Describe(control) << " crosses its group's frame";
      }
    }
    // Controls that the user sees at one time do not overlap, except the
    // sensor numbers, which lie over the car picture.
    for (std::size_t i = 0; i < children.size(); ++i) {
      for (std::size_t j = i + 1; j < children.size(); ++j) {
        const HWND a = children[i];
        const HWND b = children[j];
        if (!IsWindowVisible(a) || !IsWindowVisible(b) || IsGroup(a) || IsGroup(b)) continue;
        const bool numberOverCar = (Id(b) == IDC_IMG_CAR && Id(a) >= IDC_LBL_SENSOR_NUM1 && Id(a) < IDC_LBL_SENSOR_NUM1 + 5);
        if (!numberOverCar) {
          EXPECT_FALSE(Overlap(InParent(a), InParent(b))) << Describe(a) << " and " << Describe(b);
        }
      }
    }
    // Groups side by side do not overlap; a group inside another lies wholly in it.
    for (const HWND a : groups) {
      for (const HWND b : groups) {
        if (a == b || !Overlap(InParent(a), InParent(b))) continue;
        EXPECT_TRUE(Inside(InParent(a), InParent(b)) || Inside(InParent(b), InParent(a)))
            << Describe(a) << " and " << Describe(b);
      }
    }
  }
  // Learning's hidden controls: the notice and the animation share the
  // description group without overlapping; Abort lies over the car.
  const RECT description = InParent(Control(IDC_FRA_DESC_GS));
  const RECT notice = InParent(Control(IDC_LBL_USB_CONNECT));
  const RECT animation = InParent(Control(IDC_PIC_ANIMATION));
  EXPECT_TRUE(Inside(notice, description)) << "notice";
  EXPECT_TRUE(Inside(animation, description)) << "animation";
  EXPECT_FALSE(Overlap(notice, animation));
  // Abort lies over the middle of the car; the Learn buttons beside the car, the spare's under it.
  const RECT car = InParent(Control(IDC_IMG_CAR));
  const RECT abort = InParent(Control(IDC_CMD_ABORT));
  EXPECT_TRUE(Inside(abort, InParent(Control(IDC_FRA_LEARN))));
  EXPECT_NEAR((abort.left + abort.right) / 2, (car.left + car.right) / 2, 1);
  EXPECT_NEAR((abort.top + abort.bottom) / 2, (car.top + car.bottom) / 2, 1);
  for (int position = 1; position <= 5; ++position) {
    const RECT learn = InParent(Control(IDC_CMD_LEARN1 + position - 1));
    EXPECT_FALSE(Overlap(learn, car)) << position;
    EXPECT_FALSE(Overlap(learn, abort)) << position;
    if (position == 1 || position == 4) {
      EXPECT_LE(learn.right, car.left) << position;
    } else if (position == 2 || position == 3) {
      EXPECT_GE(learn.left, car.right) << position;
    } else {
      EXPECT_GE(learn.top, car.bottom);
    }
  }
  EXPECT_LT(InParent(Control(IDC_CMD_LEARN1)).top, InParent(Control(IDC_CMD_LEARN1 + 3)).top);
}

TEST_F(FrmMainLayout, every_text_fits_its_control) {
  for (int panel = 1; panel <= kHealthTab; ++panel) SelectPanel(panel);
  const int checkWidth = GetSystemMetrics(SM_CXMENUCHECK) + 6;
  for (int panel = 1; panel <= kHealthTab; ++panel) {
    for (const HWND control : Children(Page(panel))) {
      const std::wstring text = Text(control);
      RECT client{};
      GetClientRect(control, &client);
      const std::wstring kind = ClassName(control);
      const LONG style = Style(control);
      if (kind == L"Static" && (style & SS_TYPEMASK) != SS_OWNERDRAW && !text.empty()) {
        const bool lines = text.find(L'\n') != std::wstring::npos || text.size() > 60;
        const SIZE size = lines ? TextSize(control, text, DT_WORDBREAK, client.right) : TextSize(control, text, DT_SINGLELINE);
        EXPECT_LE(size.cx, client.right) << Describe(control);
        EXPECT_LE(size.cy, client.bottom) << Describe(control);
      } else if (kind == L"Button" && !text.empty()) {
        const SIZE size = TextSize(control, text, DT_SINGLELINE);
        switch (style & BS_TYPEMASK) {
          case BS_GROUPBOX: EXPECT_LE(size.cx + 16, client.right) << Describe(control); break;
          case BS_AUTORADIOBUTTON:
          case BS_AUTOCHECKBOX: EXPECT_LE(size.cx + checkWidth, client.right) << Describe(control); break;
          default:
            EXPECT_LE(size.cx + 8, client.right) << Describe(control);
            EXPECT_LE(size.cy + 4, client.bottom) << Describe(control);
        }
      } else if (kind == L"ComboBox") {
        for (const wchar_t* entry : {L"None", L"Sensor 5"}) {
          EXPECT_LE(TextSize(control, entry, DT_SINGLELINE).cx + GetSystemMetrics(SM_CXVSCROLL) + 6, client.right)
              << Describe(control);
        }
      }
    }
  }
  // The widest limit of each unit fits its box, and each unit its label.
  for (int family = 0; family < 3; ++family) {
    const HWND box = Control(IDC_TXT_MIN_PRESSURE1 + IDC_PANEL_STRIDE * family);
    RECT client{};
    GetClientRect(box, &client);
    for (const wchar_t* widest : {L"500", L"5.00", L"72.5", L"-40", L"257"}) {
      EXPECT_LE(TextSize(box, widest, DT_SINGLELINE).cx + 6, client.right) << widest;
    }
    const HWND unit = Control(IDC_LBL_PRESSURE_UM0 + IDC_PANEL_STRIDE * family);
    GetClientRect(unit, &client);
    for (const wchar_t* text : {L"KPa", L"Bar", L"PSI", L"\u00B0C", L"\u00B0F"}) {
      EXPECT_LE(TextSize(unit, text, DT_SINGLELINE).cx, client.right) << text;
    }
  }
  // The owner-drawn texts: the device notice and the sensor numbers.
  const HWND notice = Control(IDC_LBL_USB_CONNECT);
  RECT client{};
  GetClientRect(notice, &client);
  const SIZE size = TextSize(notice, Text(notice), DT_WORDBREAK | DT_CENTER, client.right);
  EXPECT_LE(size.cy, client.bottom);
  EXPECT_LE(size.cx, client.right);
  const HWND number = Control(IDC_LBL_SENSOR_NUM1);
  GetClientRect(number, &client);
  EXPECT_LE(TextSize(number, L"5", DT_SINGLELINE).cx, client.right);
}

TEST_F(FrmMainLayout, tab_goes_through_each_page_in_order_with_each_label_just_before_its_control) {
  const std::vector<int> commands = {IDC_TAB_STRIP, IDC_CMD_KEYBOARD, IDC_CMD_OK, IDC_CMD_EXIT, IDC_CMD_APPLY};
  const auto tabOrder = [&] {
    std::vector<int> order;
    HWND control = Control(IDC_TAB_STRIP);
    do {
      order.push_back(Id(control));
      control = GetNextDlgTabItem(window_->Handle(), control, FALSE);
    } while (control != nullptr && control != Control(IDC_TAB_STRIP) && order.size() < 100);
    return order;
  };
  std::vector<int> general = commands;
  for (int n = 0; n < 5; ++n) general.push_back(IDC_CMD_LEARN1 + n);
  for (int n = 0; n < 5; ++n) general.push_back(IDC_CBO_SENSOR_LOC1 + n);
  general.push_back(IDC_OPT_PRESSURE0);
  general.push_back(IDC_OPT_TEMPERATURE0);
  SelectPanel(1);
  EXPECT_EQ(tabOrder(), general);
  for (int family = 0; family < 3; ++family) {
    const int offset = IDC_PANEL_STRIDE * family;
    std::vector<int> limits = commands;
    for (int n = 0; n < 5; ++n) limits.push_back(IDC_TXT_MIN_PRESSURE1 + offset + n);
    for (int n = 0; n < 5; ++n) {
      limits.push_back(IDC_TXT_MIN_PRES_MSG1 + offset + n);
      limits.push_back(IDC_CMD_MIN_PRES_TEST1 + offset + n);
    }
    SelectPanel(family + 2);
    EXPECT_EQ(tabOrder(), limits) << "panel " << family + 2;
    for (int n = 0; n < 5; ++n) {
      EXPECT_EQ(GetWindow(Control(IDC_LBL_LIMIT_MIN_PRES1 + offset + n), GW_HWNDNEXT),
                Control(IDC_TXT_MIN_PRESSURE1 + offset + n));
      EXPECT_EQ(GetWindow(Control(IDC_LBL_MESSAGE_MIN_PRES1 + offset + n), GW_HWNDNEXT),
                Control(IDC_TXT_MIN_PRES_MSG1 + offset + n));
    }
  }
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(GetWindow(Control(IDC_LBL_SENSOR_LOC1 + n), GW_HWNDNEXT), Control(IDC_CBO_SENSOR_LOC1 + n));
  }

  // The Health page: each warning's check box, then its messages each with
  // its Test button; the quiet period last.
  std::vector<int> health = commands;
  for (const int check : {IDC_CHK_LEAK, IDC_CHK_LOW_BATTERY}) {
    health.push_back(check);
    for (int n = 0; n < 5; ++n) {
      health.push_back(check - IDC_CHK_LEAK + IDC_TXT_LEAK_MSG1 + n);
      health.push_back(check - IDC_CHK_LEAK + IDC_CMD_LEAK_TEST1 + n);
    }
  }
  health.insert(health.end(),
                {IDC_CHK_RECEIVER_LOST, IDC_TXT_RECEIVER_LOST_MSG, IDC_CMD_RECEIVER_LOST_TEST, IDC_TXT_QUIET_MINUTES});
  SelectPanel(kHealthTab);
  EXPECT_EQ(tabOrder(), health);
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(GetWindow(Control(IDC_LBL_LEAK_MSG1 + n), GW_HWNDNEXT), Control(IDC_TXT_LEAK_MSG1 + n));
    EXPECT_EQ(GetWindow(Control(IDC_LBL_LOW_BATTERY_MSG1 + n), GW_HWNDNEXT), Control(IDC_TXT_LOW_BATTERY_MSG1 + n));
  }
  EXPECT_EQ(GetWindow(Control(IDC_LBL_RECEIVER_LOST_MSG), GW_HWNDNEXT), Control(IDC_TXT_RECEIVER_LOST_MSG));
  EXPECT_EQ(GetWindow(Control(IDC_LBL_QUIET_MINUTES), GW_HWNDNEXT), Control(IDC_TXT_QUIET_MINUTES));
}

TEST_F(FrmMainLayout, arrow_keys_choose_within_a_unit_group_and_tab_leaves_it) {
  SendMessageW(window_->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(IDC_OPT_PRESSURE0)), TRUE);
  Pump();
  Key(VK_DOWN);
  EXPECT_EQ(GetFocus(), Control(IDC_OPT_PRESSURE0 + 1));
  EXPECT_EQ(SendMessageW(Control(IDC_OPT_PRESSURE0 + 1), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(window_->Logic().Editor().PressureUnit, 1);
  EXPECT_EQ(Text(Control(IDC_LBL_PRESSURE_UM0)), L"Bar");
  Key(VK_DOWN);
  EXPECT_EQ(window_->Logic().Editor().PressureUnit, 2);
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(IDC_OPT_TEMPERATURE0));
  EXPECT_EQ(window_->Logic().Editor().PressureUnit, 2);
}

TEST_F(FrmMainLayout, mnemonics_reach_their_controls_and_ctrl_tab_turns_the_page) {
  // Alt with a row label's letter moves to its list; with a button's letter, clicks it.
  PostMessageW(GetFocus(), WM_SYSCHAR, L'g', 1 << 29);
  Pump();
  EXPECT_EQ(GetFocus(), Control(IDC_CBO_SENSOR_LOC1 + 2));
  const auto applied = [&] {
    return testing::ReadBytes(folder_.File("Ventiq.ini")).find("[UNITS OF MEASUREMENT]") != std::string::npos;
  };
  EXPECT_FALSE(applied());
  PostMessageW(GetFocus(), WM_SYSCHAR, L'a', 1 << 29);
  Pump();
  EXPECT_TRUE(applied()) << "Alt+A did not apply";

  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  Key(VK_TAB);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), 1);
  EXPECT_TRUE(IsWindowVisible(Panel(2)));
  EXPECT_FALSE(IsWindowVisible(Panel(1)));
  Key(VK_NEXT);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), 2);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  Key(VK_TAB);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), 1);
  keys[VK_CONTROL] = 0;
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

TEST_F(FrmMainLayout, the_health_and_history_pages_follow_the_four_pages_and_are_reached_from_the_keyboard) {
  // Not made until their tab is chosen.
  EXPECT_EQ(Control(IDC_HEALTH_PAGE), nullptr);
  EXPECT_EQ(Control(IDC_HISTORY_PAGE), nullptr);
  SelectPanel(4);
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  Key(VK_NEXT);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), kHealthTab - 1);
  const HWND health = Control(IDC_HEALTH_PAGE);
  ASSERT_NE(health, nullptr);
  EXPECT_TRUE(IsWindowVisible(health));
  EXPECT_EQ(Control(IDC_HISTORY_PAGE), nullptr);
  for (int panel = 1; panel <= kPanels; ++panel) EXPECT_FALSE(IsWindowVisible(Panel(panel))) << panel;
  Key(VK_NEXT);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), kHistoryTab - 1);
  const HWND page = Control(IDC_HISTORY_PAGE);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsWindowVisible(page));
  EXPECT_FALSE(IsWindowVisible(health));
  for (int panel = 1; panel <= kPanels; ++panel) EXPECT_FALSE(IsWindowVisible(Panel(panel))) << panel;
  // After the History tab comes the first page again, and back.
  Key(VK_NEXT);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), 0);
  EXPECT_FALSE(IsWindowVisible(page));
  EXPECT_TRUE(IsWindowVisible(Panel(1)));
  Key(VK_PRIOR);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), kHistoryTab - 1);
  EXPECT_TRUE(IsWindowVisible(page));
  Key(VK_PRIOR);
  EXPECT_EQ(TabCtrl_GetCurSel(Control(IDC_TAB_STRIP)), kHealthTab - 1);
  EXPECT_TRUE(IsWindowVisible(health));
  EXPECT_FALSE(IsWindowVisible(page));
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);

  // Tab from the tab strip reaches each page's controls.
  for (const HWND shown : {health, page}) {
    SelectPanel(shown == health ? kHealthTab : kHistoryTab);
    SendMessageW(window_->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(IDC_TAB_STRIP)), TRUE);
    Pump();
    for (int step = 0; step < 8 && !IsChild(shown, GetFocus()); ++step) Key(VK_TAB);
    EXPECT_TRUE(IsChild(shown, GetFocus())) << Describe(GetFocus());
  }
}

TEST_F(FrmMainLayout, a_page_left_with_the_focus_in_a_limit_box_validates_it_first) {
  SelectPanel(2);
  const HWND box = Control(IDC_TXT_MIN_PRESSURE1 + 1);
  SendMessageW(window_->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
  SetWindowTextW(box, L"900");
  SelectPanel(3);
  EXPECT_EQ(Text(box), L"500");
  EXPECT_EQ(window_->Logic().Editor().TireSettings[2].MinPressure, 240);
  EXPECT_EQ(GetFocus(), Control(IDC_TAB_STRIP));

  // The same for the Health page's quiet period, and for a message typed
  // there: the working copy has them when the page is left.
  SelectPanel(kHealthTab);
  const HWND quiet = Control(IDC_TXT_QUIET_MINUTES);
  SendMessageW(window_->Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(quiet), TRUE);
  SetWindowTextW(quiet, L"999");
  SetWindowTextW(Control(IDC_TXT_LEAK_MSG1 + 2), L"Rear right leaks");
  SelectPanel(1);
  EXPECT_EQ(Text(quiet), L"120");
  EXPECT_EQ(window_->Logic().Editor().Health.QuietMinutes, 120);
  EXPECT_EQ(window_->Logic().Editor().Health.LeakMessage(3), "Rear right leaks");
  EXPECT_EQ(GetFocus(), Control(IDC_TAB_STRIP));
}

// For a look at each DPI the layout checks run at: the Health page, whose
// two columns of messages are the widest of the pages.
TEST_F(FrmMainLayout, the_health_page_is_captured_for_a_look) {
  // The picture is written through the imaging component.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SelectPanel(kHealthTab);
  RedrawWindow(window_->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  const win::WindowDc screen(nullptr);
  const std::wstring file = BuildFile(SCREENSHOT_FOLDER) + (sizeof(void*) == 8 ? L"\\win64-" : L"\\win32-") +
                            L"page5-health-warnings-" + std::to_wstring(GetDeviceCaps(screen.Get(), LOGPIXELSY)) +
                            L"dpi.png";
  CreateDirectoryW(BuildFile(SCREENSHOT_FOLDER).c_str(), nullptr);
  EXPECT_TRUE(SaveScreenshotOf(window_->Handle(), file)) << Utf8(file);
  CoUninitialize();
}

// One registry value of the prefix for the life of the object, then as it was.
class RegistryDword {
 public:
  RegistryDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) : name_(name) {
    if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof previous_;
    DWORD type = 0;
    hadValue_ = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&previous_), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD;
    set_ = RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
  }
  ~RegistryDword() {
    if (key_ == nullptr) return;
    if (hadValue_) {
      RegSetValueExW(key_, name_, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
    } else {
      RegDeleteValueW(key_, name_);
    }
    RegCloseKey(key_);
  }
  RegistryDword(const RegistryDword&) = delete;
  RegistryDword& operator=(const RegistryDword&) = delete;
  bool Set() const { return set_; }

 private:
  const wchar_t* name_;
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool hadValue_ = false;
  bool set_ = false;
};

// The window's size is fixed in twips and its pages are laid out in dialog
// units, which grow with the system font at a higher DPI: the layout checks
// run again in this program started anew at 120 and 144 DPI (Wine reads
// LogPixels when a program starts).
TEST(FrmMainLayoutAtDpi, the_layout_checks_hold_at_120_and_144_dpi) {
  if (ExpectedDpi()) GTEST_SKIP() << "a run at a set DPI starts no others";
  {
    const win::WindowDc screen(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen.Get(), LOGPIXELSY), 96) << "this run's checks are the ones at 96 DPI";
  }
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH);
  for (const int dpi : {120, 144}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " DPI");
    const RegistryDword desktop(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", static_cast<DWORD>(dpi));
    const RegistryDword fonts(HKEY_CURRENT_CONFIG, L"Software\\Fonts", L"LogPixels", static_cast<DWORD>(dpi));
    ASSERT_TRUE(desktop.Set() && fonts.Set());
    SetEnvironmentVariableW(L"VENTIQ_LAYOUT_DPI", std::to_wstring(dpi).c_str());
    std::wstring commandLine = L"\"" + std::wstring(self, length) +
                               L"\" --gtest_filter=FrmMainLayout.the_command_buttons*:FrmMainLayout.every_control*:"
                               L"FrmMainLayout.every_text*:FrmMainLayout.the_health_page_is_captured*";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    SetEnvironmentVariableW(L"VENTIQ_LAYOUT_DPI", nullptr);
    ASSERT_TRUE(started);
    const win::UniqueHandle processHandle(process.hProcess);
    const win::UniqueHandle threadHandle(process.hThread);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // The run's failures are in this test's output, above.
    EXPECT_EQ(exitCode, 0u) << "the layout checks failed";
  }
}

TEST(OnScreenKeyboard, is_looked_for_in_the_programs_system_folder_then_the_native_one) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  std::vector<std::wstring> expected = {std::wstring(system) + L"\\osk.exe"};
  if (wow64) expected.push_back(std::wstring(windows) + L"\\Sysnative\\osk.exe");
  EXPECT_EQ(win::OnScreenKeyboardPaths(), expected);

  // Each place is tried until one starts; none is tried twice.
  std::vector<std::wstring> tried;
  EXPECT_FALSE(win::StartOnScreenKeyboard([&](const std::wstring& path) {
    tried.push_back(path);
    return false;
  }));
  EXPECT_EQ(tried, expected);
  tried.clear();
  EXPECT_TRUE(win::StartOnScreenKeyboard([&](const std::wstring& path) {
    tried.push_back(path);
    return path == expected.back();
  }));
  EXPECT_EQ(tried, expected);
}

}  // namespace
}  // namespace ventiq::wintest
