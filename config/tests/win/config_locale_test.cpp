// VentiqConfig.exe for a user whose decimal separator is a comma, set as a
// user sets it in the regional settings. The setting is the whole prefix's,
// where every program starting meanwhile would read it: this test runs alone
// and puts the separator back at its end.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "config/tests/win/config_program.h"
#include "config/win/frm_main_ids.h"

namespace ventiq::wintest {
namespace {

// The user's decimal separator for the time of one test.
class UserDecimalSeparator {
 public:
  explicit UserDecimalSeparator(const wchar_t* separator) {
    wchar_t previous[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, previous, 8);
    // A comma left behind by an interrupted run is not the user's own.
    previous_ = std::wstring(previous) == separator ? L"." : previous;
    set_ = SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator) != FALSE;
  }
  ~UserDecimalSeparator() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, previous_.c_str()); }
  UserDecimalSeparator(const UserDecimalSeparator&) = delete;
  UserDecimalSeparator& operator=(const UserDecimalSeparator&) = delete;
  bool Set() const { return set_; }

 private:
  std::wstring previous_;
  bool set_ = false;
};

TEST(DecimalComma, bar_and_psi_limits_are_shown_with_it_and_leaving_a_box_keeps_its_value) {
  const UserDecimalSeparator comma(L",");
  ASSERT_TRUE(comma.Set());
  const ConfigProgram program("[UNITS OF MEASUREMENT]\r\nPressure=1\r\n");
  const auto window = program.Start();
  ASSERT_TRUE(window);
  ASSERT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1), L"1,20") << "the program did not take the user's separator";

  window->SelectTabByMouse(2);
  // Left untouched, and typed with either separator.
  window->FocusControl(IDC_TXT_MIN_PRESSURE1);
  window->PressKey(VK_TAB);
  EXPECT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1), L"1,20");
  window->Type(IDC_TXT_MIN_PRESSURE1 + 1, L"1,35");
  window->PressKey(VK_TAB);
  window->Type(IDC_TXT_MIN_PRESSURE1 + 2, L"2.50");
  window->PressKey(VK_RETURN);
  window->Click(IDC_CMD_APPLY);
  std::string saved = program.Settings();
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire1"), "88");
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire2"), "94");
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire3"), "140");

  window->SelectTabByMouse(1);
  window->Click(IDC_OPT_PRESSURE0 + 2);
  window->SelectTabByMouse(3);
  EXPECT_EQ(window->Text(IDC_TXT_MAX_PRESSURE1), L"43,5");
  window->FocusControl(IDC_TXT_MAX_PRESSURE1);
  window->Type(IDC_TXT_MAX_PRESSURE1 + 1, L"72,6");
  window->PressKey(VK_TAB);
  EXPECT_EQ(window->Text(IDC_TXT_MAX_PRESSURE1 + 1), L"72,5");
  window->Click(IDC_CMD_OK);
  ASSERT_TRUE(window->WaitForExit());
  saved = program.Settings();
  EXPECT_EQ(Value(saved, "MAX PRESSURE ALERT", "Tire1"), "160");
  EXPECT_EQ(Value(saved, "MAX PRESSURE ALERT", "Tire2"), "240");
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire1"), "88");
}

}  // namespace
}  // namespace ventiq::wintest
