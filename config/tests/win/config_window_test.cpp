// The shipped VentiqConfig.exe driven from outside in the test display, as a
// user works it: tabs, lists, option buttons, typing into boxes, Apply, OK,
// Exit, the close box, the voice Test buttons and Keyboard. After each step
// the test reads the controls and the settings file beside the program.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <winver.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "config/frm_main.h"
#include "config/settings_editor.h"
#include "config/tests/win/config_program.h"
#include "config/tests/win/test_sp_voice.h"
#include "config/win/frm_main_ids.h"
#include "config/win/health_page_ids.h"
#include "config/win/pictures.h"
#include "config/win/version.h"

namespace ventiq::wintest {
namespace {

constexpr wchar_t kOskLogVariable[] = L"VENTIQ_TEST_OSK_LOG";

std::wstring StripMnemonic(std::wstring text) {
  std::erase(text, L'&');
  return text;
}

// A settings file whose sections hold these keys.
std::string Settings(std::initializer_list<std::pair<std::string_view, std::string_view>> sections) {
  std::string content;
  for (const auto& [section, keys] : sections) content += "[" + std::string(section) + "]\r\n" + std::string(keys);
  return content;
}

// The health warnings' section as a save writes it when the file had none.
const std::vector<std::string> kDefaultHealthSection = {
    "[HEALTH WARNINGS]",
    "Leak=-1",
    "LeakMessage1=Front left tire is losing pressure",
    "LeakMessage2=Front right tire is losing pressure",
    "LeakMessage3=Rear right tire is losing pressure",
    "LeakMessage4=Rear left tire is losing pressure",
    "LeakMessage5=Spare tire is losing pressure",
    "LowBattery=-1",
    "LowBatteryMessage1=Front left tire sensor battery is low",
    "LowBatteryMessage2=Front right tire sensor battery is low",
    "LowBatteryMessage3=Rear right tire sensor battery is low",
    "LowBatteryMessage4=Rear left tire sensor battery is low",
    "LowBatteryMessage5=Spare tire sensor battery is low",
    "ReceiverLost=-1",
    "ReceiverLostMessage=Tire pressure receiver is not answering",
    "QuietMinutes=0",
};

COLORREF SensorColour(int sensor) {
  const Colour& colour = SensorColors.at(static_cast<std::size_t>(sensor));
  return RGB(colour.red, colour.green, colour.blue);
}

class ConfigWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    logs_ = std::make_unique<testing::TempFolder>();
    SetEnvironmentVariableW(kSpeechLogVariable, SpeechLog().c_str());
    SetEnvironmentVariableW(kOskLogVariable, OskLog().c_str());
    speech_ = std::make_unique<SpeechStandIn>(BuildFile(TEST_VOICE_DLL));
    keyboard_ = std::make_unique<KeyboardStandIn>(BuildFile(TEST_OSK_EXE));
    CreateDirectoryW(BuildFile(SCREENSHOT_FOLDER).c_str(), nullptr);
  }
  static void TearDownTestSuite() {
    keyboard_.reset();
    speech_.reset();
    logs_.reset();
    CoUninitialize();
  }
  void SetUp() override {
    ASSERT_TRUE(speech_->Installed()) << "the test voice could not be registered";
    ASSERT_TRUE(keyboard_->Installed()) << "the test osk.exe could not be placed at " << Utf8(keyboard_->Place());
    DeleteFileW(SpeechLog().c_str());
    DeleteFileW(OskLog().c_str());
  }

  static std::wstring SpeechLog() { return logs_->Path().wstring() + L"\\speech.log"; }
  static std::wstring OskLog() { return logs_->Path().wstring() + L"\\osk.log"; }
  static std::wstring Screenshot(const wchar_t* name) {
    const wchar_t* bitness = sizeof(void*) == 8 ? L"win64-" : L"win32-";
    return BuildFile(SCREENSHOT_FOLDER) + L"\\" + bitness + name + L".png";
  }

  // Waits until a log holds `count` lines.
  static std::vector<std::string> WaitForLog(const std::wstring& log, std::size_t count) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    std::vector<std::string> lines = LogLines(log);
    while (lines.size() < count && GetTickCount64() < deadline) {
      Sleep(10);
      lines = LogLines(log);
    }
    return lines;
  }

  static void ExpectSensors(const ConfigWindow& window, const std::array<int, 5>& sensors) {
    for (int position = 1; position <= 5; ++position) {
      const int sensor = sensors[static_cast<std::size_t>(position - 1)];
      EXPECT_EQ(window.ListIndex(IDC_CBO_SENSOR_LOC1 + position - 1), sensor) << "list " << position;
      EXPECT_EQ(window.Text(IDC_LBL_SENSOR_NUM1 + position - 1), sensor > 0 ? std::to_wstring(sensor) : L"")
          << "number over tire " << position;
      EXPECT_EQ(window.Enabled(IDC_CMD_LEARN1 + position - 1), sensor > 0) << "Learn " << position;
      const COLORREF shown = sensor > 0 ? SensorColour(sensor) : (position == 5 ? CLR_INVALID : win::kWheelColour);
      if (shown != CLR_INVALID) {
        const POINT inside = InsideTireShape(position, window.Control(IDC_IMG_CAR));
        EXPECT_TRUE(window.WaitForPixel(IDC_IMG_CAR, inside, shown))
            << "tire " << position << " shows " << std::hex << window.PixelOf(IDC_IMG_CAR, inside) << " not " << shown;
      }
    }
  }

  static inline std::unique_ptr<testing::TempFolder> logs_;
  static inline std::unique_ptr<SpeechStandIn> speech_;
  static inline std::unique_ptr<KeyboardStandIn> keyboard_;
};

// Major, minor and revision of a binary's version resource; empty without one.
std::vector<int> FileVersion(const std::wstring& file) {
  DWORD ignored = 0;
  std::vector<char> data(GetFileVersionInfoSizeW(file.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (data.empty() || !GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(data.size()), data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &size)) {
    return {};
  }
  return {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS)};
}

TEST(Deliverables, both_carry_the_projects_version) {
  const std::vector<int> project = {VENTIQ_VERSION_MAJOR, VENTIQ_VERSION_MINOR, VENTIQ_VERSION_REVISION};
  EXPECT_EQ(FileVersion(BuildFile(VENTIQ_CONFIG_EXE)), project);
  EXPECT_EQ(FileVersion(BuildFile(VENTIQ_DLL)), project);
}

TEST_F(ConfigWindowTest, opens_centred_at_its_fixed_size_with_its_version_caption_and_the_first_page) {
  const ConfigProgram program;
  const auto window = program.Start();
  ASSERT_TRUE(window);

  // The caption comes from the version resource, which carries the project's version.
  const std::vector<int> version = FileVersion(program.Exe());
  ASSERT_EQ(version.size(), 3u);
  EXPECT_EQ(window->Caption(), L"Ventiq Config - " + std::to_wstring(version[0]) + L"." +
                                   std::to_wstring(version[1]) + std::to_wstring(version[2]) + L" - Quillon");

  // 10200 x 6480 twips, a fixed single border with only a close box, centred.
  const win::WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  RECT outer{};
  GetWindowRect(window->Window(), &outer);
  EXPECT_EQ(outer.right - outer.left, MulDiv(10200, dpi, 1440));
  EXPECT_EQ(outer.bottom - outer.top, MulDiv(6480, dpi, 1440));
  EXPECT_NEAR((outer.left + outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((outer.top + outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  const LONG style = GetWindowLongW(window->Window(), GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);

  // The tab strip: four tabs with their images, the Health tab with its own
  // and the History tab after them, the first selected with the focus, and
  // only its panel shown.
  EXPECT_EQ(window->TabTexts(), (std::vector<std::wstring>{L"General settings", L"Min pressure warnings",
                                                          L"Max pressure warnings", L"Max temperature warnings",
                                                          L"Health warnings", L"History"}));
  EXPECT_EQ(window->TabImages(), (std::vector<int>{0, 1, 2, 3, 4, -1}));
  EXPECT_NE(SendMessageW(window->Control(IDC_TAB_STRIP), TCM_GETIMAGELIST, 0, 0), 0);
  EXPECT_EQ(window->SelectedTab(), 1);
  EXPECT_EQ(window->Focus(), window->Control(IDC_TAB_STRIP));
  for (int panel = 1; panel <= kPanels; ++panel) {
    EXPECT_EQ(window->Visible(IDC_PIC_CONTAINER1 + panel - 1), panel == 1) << "panel " << panel;
  }
  window->Click(IDC_CMD_EXIT);
  EXPECT_TRUE(window->WaitForExit());
  EXPECT_EQ(window->ExitCode(), 0u);
  EXPECT_FALSE(program.HasSettings()) << "Exit wrote a settings file";
}

TEST_F(ConfigWindowTest, every_text_the_user_reads_is_a_controls_text) {
  const ConfigProgram program;
  const auto window = program.Start();
  ASSERT_TRUE(window);
  const struct {
    int id;
    std::wstring text;
  } texts[] = {
      {IDC_LBL_TITLE_GS, L"General settings"},
      {IDC_LBL_TITLE_MIN_PRES, L"Minimum pressure warnings"},
      {IDC_LBL_TITLE_MIN_PRES + IDC_PANEL_STRIDE, L"Maximum pressure warnings"},
      {IDC_LBL_TITLE_MIN_PRES + 2 * IDC_PANEL_STRIDE, L"Maximum temperature warnings"},
      {IDC_FRA_LEARN, L"     Learn sensors "},
      {IDC_FRA_DESC_GS, L"     Description "},
      {IDC_FRA_SENSORS, L"     Sensors location "},
      {IDC_FRA_UNITS, L"     Measurement units "},
      {IDC_FRA_PRESSURE, L"     Pressure "},
      {IDC_FRA_TEMPERATURE, L"     Temperature "},
      {IDC_LBL_DESC_GS, Wide(kGeneralSettingsDescription)},
      {IDC_LBL_DESC_MIN_PRES, Wide(kMinPressureDescription)},
      {IDC_LBL_DESC_MAX_PRES, Wide(kMaxPressureDescription)},
      {IDC_LBL_DESC_MAX_TEMP, Wide(kMaxTemperatureDescription)},
      {IDC_LBL_USB_CONNECT, L"Please check the device connection!"},
      {IDC_CMD_ABORT, L"Abort!"},
      {IDC_LBL_SENSOR_LOC1, L"Front Left Tire:"},
      {IDC_LBL_SENSOR_LOC1 + 1, L"Front Right Tire:"},
      {IDC_LBL_SENSOR_LOC1 + 2, L"Rear Right Tire:"},
      {IDC_LBL_SENSOR_LOC1 + 3, L"Rear Left Tire:"},
      {IDC_LBL_SENSOR_LOC1 + 4, L"SpareTire:"},
      {IDC_OPT_PRESSURE0, L"KPa"},
      {IDC_OPT_PRESSURE0 + 1, L"Bar"},
      {IDC_OPT_PRESSURE0 + 2, L"PSI"},
      {IDC_OPT_TEMPERATURE0, L"\u00B0 Celsius"},
      {IDC_OPT_TEMPERATURE0 + 1, L"\u00B0 Fahrenheit"},
      {IDC_CMD_KEYBOARD, L"Keyboard"},
      {IDC_CMD_OK, L"OK"},
      {IDC_CMD_EXIT, L"Exit"},
      {IDC_CMD_APPLY, L"Apply"},
  };
  for (const auto& expected : texts) {
    EXPECT_EQ(StripMnemonic(window->Text(expected.id)), expected.text) << "control " << expected.id;
  }
  const wchar_t* rows[] = {L"Front left tire:", L"Front right tire:", L"Rear right tire:", L"Rear left tire:",
                           L"Spare tire:"};
  const wchar_t* units[] = {L"KPa", L"KPa", L"\u00B0C"};
  for (int family = 0; family < 3; ++family) {
    const int offset = IDC_PANEL_STRIDE * family;
    EXPECT_EQ(window->Text(IDC_FRA_THRESHOLDS_MIN_PRES + offset), L"     Thresholds ");
    EXPECT_EQ(window->Text(IDC_FRA_DESC_MIN_PRES + offset), L"     Description ");
    EXPECT_EQ(window->Text(IDC_FRA_VOICE_MIN_PRES + offset), L"     Voice messages ");
    for (int n = 0; n < 5; ++n) {
      EXPECT_EQ(StripMnemonic(window->Text(IDC_LBL_LIMIT_MIN_PRES1 + offset + n)), rows[n]);
      EXPECT_EQ(StripMnemonic(window->Text(IDC_LBL_MESSAGE_MIN_PRES1 + offset + n)), rows[n]);
      EXPECT_EQ(window->Text(IDC_LBL_PRESSURE_UM0 + offset + n), units[family]);
      EXPECT_EQ(window->Text(IDC_CMD_MIN_PRES_TEST1 + offset + n), L"Test");
      // Limit boxes take 4, 4 and 3 characters; message boxes any length.
      const HWND limit = window->Control(IDC_TXT_MIN_PRESSURE1 + offset + n);
      EXPECT_EQ(SendMessageW(limit, EM_GETLIMITTEXT, 0, 0), family < 2 ? 4 : 3);
      EXPECT_TRUE(GetWindowLongW(limit, GWL_STYLE) & ES_RIGHT);
      EXPECT_GE(SendMessageW(window->Control(IDC_TXT_MIN_PRES_MSG1 + offset + n), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    }
  }
  for (int position = 1; position <= 5; ++position) {
    const int list = IDC_CBO_SENSOR_LOC1 + position - 1;
    EXPECT_EQ(window->ListEntries(list), (std::vector<std::wstring>{L"None", L"Sensor 1", L"Sensor 2", L"Sensor 3",
                                                                   L"Sensor 4", L"Sensor 5"}));
    // A fixed list: nothing can be typed into it.
    EXPECT_EQ(GetWindowLongW(window->Control(list), GWL_STYLE) & 3, CBS_DROPDOWNLIST);
    EXPECT_EQ(window->Text(IDC_CMD_LEARN1 + position - 1), L"Learn");
  }
  // Learning's controls are there, hidden until learning needs them.
  for (const int hidden : {IDC_CMD_ABORT, IDC_LBL_USB_CONNECT, IDC_PIC_ANIMATION}) EXPECT_FALSE(window->Visible(hidden));
  RECT animation{};
  GetClientRect(window->Control(IDC_PIC_ANIMATION), &animation);
  const win::WindowDc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  EXPECT_EQ(animation.right, MulDiv(336, dpi, 96));
  EXPECT_EQ(animation.bottom, MulDiv(97, dpi, 96));
  EXPECT_EQ(GetWindowLongW(window->Control(IDC_PIC_ANIMATION), GWL_STYLE) & WS_BORDER, 0);
}

TEST_F(ConfigWindowTest, the_manifest_asks_for_common_controls_6_as_invoker_and_system_dpi_awareness) {
  const win::UniqueModule exe(
      LoadLibraryExW(BuildFile(VENTIQ_CONFIG_EXE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(exe);
  const HRSRC found = FindResourceW(exe.Get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(exe.Get(), found)));
  const std::string manifest(bytes, SizeofResource(exe.Get(), found));
  for (const char* part : {
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "requestedExecutionLevel level=\"asInvoker\"",
           "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
           "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">system</dpiAwareness>",
           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
       }) {
    std::string compact;
    std::unique_copy(manifest.begin(), manifest.end(), std::back_inserter(compact),
                     [](char a, char b) { return std::isspace(static_cast<unsigned char>(a)) &&
                                                 std::isspace(static_cast<unsigned char>(b)); });
    std::replace_if(compact.begin(), compact.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    EXPECT_NE(compact.find(part), std::string::npos) << part;
  }
}

TEST_F(ConfigWindowTest, sensors_are_assigned_and_swapped_through_the_lists_and_apply_writes_them) {
  const ConfigProgram program;
  const auto window = program.Start();
  ASSERT_TRUE(window);
  ExpectSensors(*window, {1, 2, 3, 4, 0});

  // Opened and picked from the keyboard: position 1 takes sensor 2, position 2 gets 1.
  window->PickFromList(IDC_CBO_SENSOR_LOC1, 2);
  ExpectSensors(*window, {2, 1, 3, 4, 0});
  // Opened and clicked with the mouse: the spare takes sensor 3 from rear right, which had it.
  window->ClickInList(IDC_CBO_SENSOR_LOC1 + 4, 3);
  ExpectSensors(*window, {2, 1, 0, 4, 3});
  // Another list opened and closed unchanged, then a closed list stepped from
  // the keyboard: the other position gets what the stepped list showed.
  window->FocusControl(IDC_CBO_SENSOR_LOC1 + 1);
  SendMessageW(window->Control(IDC_CBO_SENSOR_LOC1 + 1), CB_SHOWDROPDOWN, TRUE, 0);
  window->PressKey(VK_ESCAPE);
  ExpectSensors(*window, {2, 1, 0, 4, 3});
  window->StepList(IDC_CBO_SENSOR_LOC1 + 3, 5);  // 4 to 5 one step, nobody holds 5
  ExpectSensors(*window, {2, 1, 0, 5, 3});
  window->StepList(IDC_CBO_SENSOR_LOC1 + 3, 3);  // through 4, then 3 from the spare
  ExpectSensors(*window, {2, 1, 0, 3, 4});
  // None takes nothing from anyone.
  window->PickFromList(IDC_CBO_SENSOR_LOC1, 0);
  ExpectSensors(*window, {0, 1, 0, 3, 4});
  ASSERT_TRUE(window->Running()) << "Enter in an open list closed the window";

  window->Click(IDC_CMD_APPLY);
  const std::string applied = program.Settings();
  const char* stored[] = {"0", "1", "0", "3", "4"};
  for (int position = 1; position <= 5; ++position) {
    EXPECT_EQ(Value(applied, "SENSORS LOCATION", "Tire" + std::to_string(position)), stored[position - 1]);
  }
  // 8 sections and 37 keys, then the health warnings' section and its 15: every key every time.
  EXPECT_EQ(Lines(applied).size(), 61u) << applied;
  window->Click(IDC_CMD_OK);
  EXPECT_TRUE(window->WaitForExit());
  EXPECT_EQ(window->ExitCode(), 0u);
  EXPECT_EQ(program.Settings(), applied);
}

TEST_F(ConfigWindowTest, units_switched_back_and_forth_render_each_limit_from_its_code) {
  const ConfigProgram program(Settings({{"MIN PRESSURE ALERT", "Tire1=88\r\n"}, {"MAX TEMPERATURE ALERT", "Tire2=0\r\n"}}));
  const auto window = program.Start();
  ASSERT_TRUE(window);
  const struct {
    int option;
    const wchar_t* minimum;  // code 88
    const wchar_t* maximum;  // code 160
    const wchar_t* unit;
  } pressures[] = {
      {1, L"1.20", L"3.00", L"Bar"}, {2, L"17.4", L"43.5", L"PSI"}, {0, L"120", L"300", L"KPa"},
      {2, L"17.4", L"43.5", L"PSI"}, {1, L"1.20", L"3.00", L"Bar"}, {0, L"120", L"300", L"KPa"},
  };
  wchar_t separator[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  ASSERT_STREQ(separator, L".") << "this test reads the texts with a decimal point";
  for (const auto& row : pressures) {
    window->Click(IDC_OPT_PRESSURE0 + row.option);
    EXPECT_TRUE(window->Checked(IDC_OPT_PRESSURE0 + row.option));
    EXPECT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1), row.minimum);
    EXPECT_EQ(window->Text(IDC_TXT_MAX_PRESSURE1 + 4), row.maximum);
    for (int label = 0; label < 5; ++label) {
      EXPECT_EQ(window->Text(IDC_LBL_PRESSURE_UM0 + label), row.unit);
      EXPECT_EQ(window->Text(IDC_LBL_PRESSURE_UM5 + label), row.unit);
    }
  }
  window->Click(IDC_OPT_TEMPERATURE0 + 1);
  EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMPERATURE1), L"176");
  EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMPERATURE1 + 1), L"-40");
  EXPECT_EQ(window->Text(IDC_LBL_TEMPERATURE_UM0 + 4), L"\u00B0F");
  window->Click(IDC_OPT_TEMPERATURE0);
  EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMPERATURE1), L"80");
  window->Click(IDC_OPT_PRESSURE0 + 2);
  window->Click(IDC_CMD_APPLY);
  const std::string saved = program.Settings();
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire1"), "88");
  EXPECT_EQ(Value(saved, "MAX PRESSURE ALERT", "Tire1"), "160");
  EXPECT_EQ(Value(saved, "MAX TEMPERATURE ALERT", "Tire1"), "120");
  EXPECT_EQ(Value(saved, "MAX TEMPERATURE ALERT", "Tire2"), "0");
  EXPECT_EQ(Value(saved, "UNITS OF MEASUREMENT", "Pressure"), "2");
  EXPECT_EQ(Value(saved, "UNITS OF MEASUREMENT", "Temperature"), "0");
}

TEST_F(ConfigWindowTest, a_typed_limit_is_bounded_when_its_box_is_left_and_enter_keeps_the_window) {
  const ConfigProgram program;
  const auto window = program.Start();
  ASSERT_TRUE(window);
  window->SelectTabByMouse(2);
  ASSERT_EQ(window->SelectedTab(), 2);
  EXPECT_TRUE(window->Visible(IDC_PIC_CONTAINER1 + 1));
  EXPECT_FALSE(window->Visible(IDC_PIC_CONTAINER1));

  // Typed and Apply pressed at once: the validated value is stored.
  window->Type(IDC_TXT_MIN_PRESSURE1, L"600");
  window->Click(IDC_CMD_APPLY);
  EXPECT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1), L"500");
  EXPECT_EQ(Value(program.Settings(), "MIN PRESSURE ALERT", "Tire1"), "240");
  // Left with Tab.
  window->Type(IDC_TXT_MIN_PRESSURE1 + 1, L"50");
  window->PressKey(VK_TAB);
  EXPECT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1 + 1), L"100");
  // Ended with Enter: validated, and the window stays; so does it for Escape.
  window->Type(IDC_TXT_MIN_PRESSURE1 + 2, L"101");
  window->PressKey(VK_RETURN);
  window->PressKey(VK_ESCAPE);
  ASSERT_TRUE(window->Running()) << "Enter or Escape in a limit box closed the window";
  EXPECT_EQ(window->Focus(), window->Control(IDC_TXT_MIN_PRESSURE1 + 2));
  EXPECT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1 + 2), L"101");
  window->Type(IDC_TXT_MIN_PRESSURE1 + 3, L"700");
  window->PressKey(VK_RETURN);
  EXPECT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1 + 3), L"500");
  // Not a number as a whole: read by its leading number.
  window->Type(IDC_TXT_MIN_PRESSURE1 + 4, L"150x");
  window->SelectTabByMouse(3);
  ASSERT_TRUE(window->Running());
  // An emptied maximum pressure shows the low bound.
  window->Type(IDC_TXT_MAX_PRESSURE1, L"");
  window->Type(IDC_TXT_MAX_PRESSURE1 + 3, L"100");  // below the minimum of that tire, saved as it is
  window->SelectTabByKeyboard(4);
  EXPECT_EQ(window->Text(IDC_TXT_MAX_PRESSURE1), L"100");
  // An emptied maximum temperature in degrees Celsius stays empty and means 0.
  window->Type(IDC_TXT_MAX_TEMPERATURE1, L"");
  window->Click(IDC_CMD_APPLY);
  EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMPERATURE1), L"");
  std::string saved = program.Settings();
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire2"), "80");
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire3"), "80");
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire4"), "240");
  EXPECT_EQ(Value(saved, "MIN PRESSURE ALERT", "Tire5"), "100");
  EXPECT_EQ(Value(saved, "MAX PRESSURE ALERT", "Tire1"), "80");
  EXPECT_EQ(Value(saved, "MAX PRESSURE ALERT", "Tire4"), "80");
  EXPECT_EQ(Value(saved, "MAX TEMPERATURE ALERT", "Tire1"), "40");

  // In degrees Fahrenheit 257 stays and 258 becomes 257; both are code 165.
  window->SelectTabByMouse(1);
  window->Click(IDC_OPT_TEMPERATURE0 + 1);
  window->SelectTabByMouse(4);
  window->Type(IDC_TXT_MAX_TEMPERATURE1 + 1, L"257");
  window->Type(IDC_TXT_MAX_TEMPERATURE1 + 2, L"258");
  window->PressKey(VK_RETURN);
  EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMPERATURE1 + 1), L"257");
  EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMPERATURE1 + 2), L"257");
  window->Click(IDC_CMD_OK);
  ASSERT_TRUE(window->WaitForExit());
  saved = program.Settings();
  EXPECT_EQ(Value(saved, "MAX TEMPERATURE ALERT", "Tire2"), "165");
  EXPECT_EQ(Value(saved, "MAX TEMPERATURE ALERT", "Tire3"), "165");
  EXPECT_EQ(Value(saved, "UNITS OF MEASUREMENT", "Temperature"), "1");
}

TEST_F(ConfigWindowTest, test_buttons_speak_their_box_unchanged_through_the_speech_object) {
  const std::string original = Settings({{"MIN PRESSURE MESSAGE", "Tire1=Front left tire is low\r\n"},
                                         {"MAX TEMPERATURE MESSAGE", "Tire5=Spare is hot\r\n"}});
  const ConfigProgram program(original);
  const auto window = program.Start();
  ASSERT_TRUE(window);
  window->SelectTabByMouse(2);
  window->Click(IDC_CMD_MIN_PRES_TEST1);
  window->Click(IDC_CMD_MIN_PRES_TEST1 + 1);  // an empty box: nothing
  window->Type(IDC_TXT_MIN_PRES_MSG1 + 2, L"  ");
  window->Click(IDC_CMD_MIN_PRES_TEST1 + 2);  // blanks go as they are
  window->Type(IDC_TXT_MIN_PRES_MSG1 + 3, L"refuse");
  window->Click(IDC_CMD_MIN_PRES_TEST1 + 3);  // a failing Speak is ignored
  window->SelectTabByMouse(4);
  // Two quick clicks speak twice, in order.
  window->PostClick(IDC_CMD_MAX_TEMP_TEST1 + 4);
  window->PostClick(IDC_CMD_MAX_TEMP_TEST1 + 4);
  window->Settle();
  ASSERT_TRUE(window->Running());
  window->Click(IDC_CMD_EXIT);
  ASSERT_TRUE(window->WaitForExit());
  const std::vector<std::string> expected = {
      "created",
      "Speak 8 3 1 Front left tire is low",
      "Speak 8 3 1   ",
      "Speak 8 3 1 refuse",
      "Speak 8 3 1 Spare is hot",
      "Speak 8 3 1 Spare is hot",
      "released",
  };
  EXPECT_EQ(LogLines(SpeechLog()), expected);
  EXPECT_EQ(program.Settings(), original);
}

TEST_F(ConfigWindowTest, without_a_speech_object_the_window_works_and_test_buttons_do_nothing) {
  speech_->PointAt(L"{00000000-0000-0000-0000-00000000BAD0}");
  const struct Restore {
    ~Restore() { speech_->PointAtTestVoice(); }
  } restore;
  const ConfigProgram program(Settings({{"MIN PRESSURE MESSAGE", "Tire1=Front left tire is low\r\n"}}));
  const auto window = program.Start();
  ASSERT_TRUE(window);
  window->SelectTabByMouse(2);
  window->Click(IDC_CMD_MIN_PRES_TEST1);
  window->Click(IDC_CMD_APPLY);
  EXPECT_EQ(Value(program.Settings(), "MIN PRESSURE MESSAGE", "Tire1"), "Front left tire is low");
  EXPECT_TRUE(LogLines(SpeechLog()).empty());
}

// What the user sees first is the window: the speech engine, which can take
// a while to start, is made only once the window and its first page are painted.
TEST_F(ConfigWindowTest, the_window_is_painted_before_the_speech_object_is_made) {
  const std::wstring paintLog = logs_->Path().wstring() + L"\\paint.log";
  DeleteFileW(paintLog.c_str());
  const ConfigProgram program;
  const auto window = program.Start({{kPaintLogVariable, paintLog}});
  ASSERT_TRUE(window);
  EXPECT_EQ(WaitForLog(paintLog, 1), std::vector<std::string>{"painted"});
  EXPECT_EQ(WaitForLog(SpeechLog(), 1), std::vector<std::string>{"created"});
}

TEST_F(ConfigWindowTest, keyboard_starts_osk_each_time_without_taking_the_focus_from_the_box) {
  const ConfigProgram program;
  const auto window = program.Start();
  ASSERT_TRUE(window);
  window->SelectTabByMouse(3);
  window->Type(IDC_TXT_MAX_PRES_MSG1 + 1, L"Front right");
  window->Click(IDC_CMD_KEYBOARD);
  window->Click(IDC_CMD_KEYBOARD);
  const std::vector<std::string> started = WaitForLog(OskLog(), 2);
  // Show mode 4 is SW_SHOWNOACTIVATE: a normal window that does not take the focus.
  const std::string expected = "4 \"" + Utf8(keyboard_->Place()) + "\"";
  EXPECT_EQ(started, (std::vector<std::string>{expected, expected}));
  EXPECT_EQ(window->Focus(), window->Control(IDC_TXT_MAX_PRES_MSG1 + 1));
  EXPECT_EQ(window->Text(IDC_TXT_MAX_PRES_MSG1 + 1), L"Front right");
}

TEST_F(ConfigWindowTest, exit_and_the_close_box_discard_and_exit_after_apply_keeps_what_apply_saved) {
  const std::string original = Settings({{"SENSORS LOCATION", "Tire1=1\r\nTire2=2\r\n"}});
  const ConfigProgram program(original);
  {
    const auto window = program.Start();
    ASSERT_TRUE(window);
    window->PickFromList(IDC_CBO_SENSOR_LOC1 + 4, 5);
    window->Click(IDC_CMD_EXIT);
    ASSERT_TRUE(window->WaitForExit());
    EXPECT_EQ(program.Settings(), original);
  }
  {
    const auto window = program.Start();
    ASSERT_TRUE(window);
    window->PickFromList(IDC_CBO_SENSOR_LOC1 + 4, 5);
    PostMessageW(window->Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(window->WaitForExit());
    EXPECT_EQ(window->ExitCode(), 0u);
    EXPECT_EQ(program.Settings(), original);
  }
  {
    const auto window = program.Start();
    ASSERT_TRUE(window);
    window->PickFromList(IDC_CBO_SENSOR_LOC1 + 4, 5);
    window->Click(IDC_CMD_APPLY);
    const std::string applied = program.Settings();
    EXPECT_EQ(Value(applied, "SENSORS LOCATION", "Tire5"), "5");
    window->PickFromList(IDC_CBO_SENSOR_LOC1, 0);
    window->Click(IDC_CMD_EXIT);
    ASSERT_TRUE(window->WaitForExit());
    EXPECT_EQ(program.Settings(), applied);
  }
}

TEST_F(ConfigWindowTest, a_second_copy_shows_no_window_and_leaves_the_first_alone) {
  const ConfigProgram program;
  const auto first = program.Start();
  ASSERT_TRUE(first);
  first->SelectTabByMouse(2);
  first->Type(IDC_TXT_MIN_PRES_MSG1, L"typed, not saved");
  const ConfigProgram elsewhere(Settings({{"SENSORS LOCATION", "Tire1=5\r\n"}}));
  for (const ConfigProgram* copy : {&program, &elsewhere}) {
    const UniqueHandle second = copy->Launch();
    ASSERT_TRUE(second);
    const DWORD id = GetProcessId(second.Get());
    bool shown = false;
    while (WaitForSingleObject(second.Get(), 1) == WAIT_TIMEOUT) shown = shown || !ShownWindows(id).empty();
    DWORD code = 1;
    GetExitCodeProcess(second.Get(), &code);
    EXPECT_FALSE(shown) << "the second copy showed a window";
    EXPECT_EQ(code, 0u);
  }
  ASSERT_TRUE(first->Running());
  EXPECT_EQ(first->SelectedTab(), 2);
  EXPECT_EQ(first->Text(IDC_TXT_MIN_PRES_MSG1), L"typed, not saved");
  EXPECT_EQ(first->ListIndex(IDC_CBO_SENSOR_LOC1), 1);
  EXPECT_FALSE(program.HasSettings());
  EXPECT_EQ(Value(elsewhere.Settings(), "SENSORS LOCATION", "Tire1"), "5");
}

// One hand-edited sensor number without a list entry: that position gets its
// default, every other key shows as the file holds it, and OK writes them back.
TEST_F(ConfigWindowTest, one_bad_sensor_number_costs_only_itself_and_ok_writes_every_other_key_back) {
  std::vector<std::string> file = {"[SENSORS LOCATION]", "Tire1=2", "Tire2=1", "Tire3=7", "Tire4=4", "Tire5=5"};
  const auto section = [&](const std::string& name, const std::array<std::string, 5>& values) {
    file.push_back("[" + name + "]");
    for (int position = 1; position <= 5; ++position) {
      file.push_back("Tire" + std::to_string(position) + "=" + values[static_cast<std::size_t>(position - 1)]);
    }
  };
  section("MIN PRESSURE ALERT", {"90", "92", "94", "96", "98"});
  section("MAX PRESSURE ALERT", {"200", "202", "204", "206", "208"});
  section("MAX TEMPERATURE ALERT", {"100", "101", "102", "103", "104"});
  section("MIN PRESSURE MESSAGE", {"FL low", "FR low", "RR low", "RL low", "Spare low"});
  section("MAX PRESSURE MESSAGE", {"FL high", "FR high", "RR high", "RL high", "Spare high"});
  section("MAX TEMPERATURE MESSAGE", {"FL hot", "FR hot", "RR hot", "RL hot", "Spare hot"});
  file.insert(file.end(), {"[UNITS OF MEASUREMENT]", "Pressure=0", "Temperature=0"});
  std::string content;
  for (const std::string& line : file) content += line + "\r\n";

  const ConfigProgram program(content);
  const auto window = program.Start();
  ASSERT_TRUE(window);
  // Tire3's 7 has no list entry: its default, sensor 3.
  ExpectSensors(*window, {2, 1, 3, 4, 5});
  // Codes shown in kPa, (code - 40) x 2.5, and degrees Celsius, code - 40.
  const wchar_t* minimum[] = {L"125", L"130", L"135", L"140", L"145"};
  const wchar_t* maximum[] = {L"400", L"405", L"410", L"415", L"420"};
  const wchar_t* temperature[] = {L"60", L"61", L"62", L"63", L"64"};
  const wchar_t* tires[] = {L"FL", L"FR", L"RR", L"RL", L"Spare"};
  for (int position = 1; position <= 5; ++position) {
    const std::size_t index = static_cast<std::size_t>(position - 1);
    EXPECT_EQ(window->Text(IDC_TXT_MIN_PRESSURE1 + position - 1), minimum[index]) << position;
    EXPECT_EQ(window->Text(IDC_TXT_MAX_PRESSURE1 + position - 1), maximum[index]) << position;
    EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMPERATURE1 + position - 1), temperature[index]) << position;
    EXPECT_EQ(window->Text(IDC_TXT_MIN_PRES_MSG1 + position - 1), std::wstring(tires[index]) + L" low") << position;
    EXPECT_EQ(window->Text(IDC_TXT_MAX_PRES_MSG1 + position - 1), std::wstring(tires[index]) + L" high") << position;
    EXPECT_EQ(window->Text(IDC_TXT_MAX_TEMP_MSG1 + position - 1), std::wstring(tires[index]) + L" hot") << position;
  }
  EXPECT_TRUE(window->Checked(IDC_OPT_PRESSURE0));
  EXPECT_TRUE(window->Checked(IDC_OPT_TEMPERATURE0));

  window->Click(IDC_CMD_OK);
  ASSERT_TRUE(window->WaitForExit());
  file[3] = "Tire3=3";
  // The file had no health warnings' section: it gains one, at its defaults.
  file.insert(file.end(), kDefaultHealthSection.begin(), kDefaultHealthSection.end());
  EXPECT_EQ(Lines(program.Settings()), file);
}

// A copy running elevated made the running mark with a security that this
// copy may not open: CreateMutexW fails with ERROR_ACCESS_DENIED, which also
// means a copy runs.
TEST_F(ConfigWindowTest, a_running_mark_that_cannot_be_opened_counts_as_a_copy_running) {
  SECURITY_DESCRIPTOR noAccess{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&noAccess, SECURITY_DESCRIPTOR_REVISION));
  ACL emptyAcl{};
  ASSERT_TRUE(InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&noAccess, TRUE, &emptyAcl, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &noAccess, FALSE};
  const UniqueHandle mark(CreateMutexW(&attributes, FALSE, L"Local\\Ventiq.VentiqConfig.Running"));
  ASSERT_TRUE(mark);
  {
    // The test's own open is refused as the program's will be.
    const UniqueHandle again(CreateMutexW(nullptr, FALSE, L"Local\\Ventiq.VentiqConfig.Running"));
    const DWORD error = GetLastError();
    if (again) GTEST_SKIP() << "this system grants the mark's creator access despite its empty DACL";
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  const ConfigProgram program;
  const UniqueHandle copy = program.Launch();
  ASSERT_TRUE(copy);
  const DWORD id = GetProcessId(copy.Get());
  bool shown = false;
  const ULONGLONG deadline = GetTickCount64() + 15000;
  while (WaitForSingleObject(copy.Get(), 1) == WAIT_TIMEOUT && GetTickCount64() < deadline) {
    shown = shown || !ShownWindows(id).empty();
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(copy.Get(), &code);
  if (code == STILL_ACTIVE) {
    for (const HWND window : ShownWindows(id)) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(copy.Get(), 5000) != WAIT_OBJECT_0) TerminateProcess(copy.Get(), 1);
  }
  EXPECT_FALSE(shown) << "the copy showed a window";
  EXPECT_EQ(code, 0u);
}

TEST_F(ConfigWindowTest, a_save_that_fails_names_the_file_and_the_reason_and_the_window_stays) {
  // The read-only folder of the test session holds a copy of the program;
  // without it, a settings file that is a folder cannot be written either.
  std::optional<ConfigProgram> fallback;
  ConfigProgram program = ConfigProgram::At(L"");
  wchar_t readOnly[MAX_PATH] = {};
  const wchar_t* bitness = sizeof(void*) == 8 ? L"win64" : L"win32";
  if (GetEnvironmentVariableW(L"VENTIQ_READONLY_DIR", readOnly, MAX_PATH) > 0 &&
      GetFileAttributesW((BuildFile(Utf8(readOnly)) + L"\\" + bitness + L"\\VentiqConfig.exe").c_str()) !=
          INVALID_FILE_ATTRIBUTES) {
    program = ConfigProgram::At(BuildFile(Utf8(readOnly)) + L"\\" + bitness + L"\\VentiqConfig.exe");
  } else {
    fallback.emplace();
    ASSERT_TRUE(CreateDirectoryW(fallback->SettingsFile().c_str(), nullptr));
    program = *fallback;
  }
  const std::string before = program.Settings();
  const auto window = program.Start();
  ASSERT_TRUE(window);
  window->PickFromList(IDC_CBO_SENSOR_LOC1 + 4, 5);

  for (const int command : {IDC_CMD_APPLY, IDC_CMD_OK}) {
    window->PostClick(command);
    const HWND box = window->WaitForMessageBox();
    ASSERT_NE(box, nullptr) << "no message after a failed save";
    if (command == IDC_CMD_OK) window->SaveScreenshot(Screenshot(L"save-failure"));
    std::wstring text(1024, L'\0');
    text.resize(static_cast<std::size_t>(GetDlgItemTextW(box, 0xFFFF, text.data(), static_cast<int>(text.size()))));
    // A long path is broken into lines after its separators.
    std::wstring joined = text;
    std::erase(joined, L'\r');
    std::erase(joined, L'\n');
    EXPECT_NE(joined.find(program.SettingsFile()), std::wstring::npos) << Utf8(text);
    wchar_t reason[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, reason,
                   256, nullptr);
    std::wstring firstLine(reason);
    firstLine = firstLine.substr(0, firstLine.find_first_of(L"\r\n"));
    EXPECT_NE(text.find(firstLine), std::wstring::npos) << Utf8(text);
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    window->Settle();
    ASSERT_TRUE(window->Running()) << "the window closed although nothing was saved";
    EXPECT_EQ(window->ListIndex(IDC_CBO_SENSOR_LOC1 + 4), 5) << "what the user chose was lost";
  }
  window->Click(IDC_CMD_EXIT);
  ASSERT_TRUE(window->WaitForExit());
  EXPECT_EQ(program.Settings(), before);
}

// The 37 keys of a file that an earlier version wrote, none at its default.
std::vector<std::string> EarlierVersionsKeys() {
  std::vector<std::string> lines = {"[SENSORS LOCATION]", "Tire1=2", "Tire2=1", "Tire3=3", "Tire4=4", "Tire5=5"};
  const char* sections[] = {"MIN PRESSURE ALERT",   "MAX PRESSURE ALERT",   "MAX TEMPERATURE ALERT",
                            "MIN PRESSURE MESSAGE", "MAX PRESSURE MESSAGE", "MAX TEMPERATURE MESSAGE"};
  const char* values[][5] = {{"90", "92", "94", "96", "98"},      {"200", "202", "204", "206", "208"},
                             {"100", "101", "102", "103", "104"}, {"FL low", "FR low", "RR low", "RL low", "ST low"},
                             {"FL high", "", "", "", "ST high"},  {"", "", "RR hot", "", ""}};
  for (std::size_t section = 0; section < std::size(sections); ++section) {
    lines.push_back(std::string("[") + sections[section] + "]");
    for (int position = 1; position <= 5; ++position) {
      lines.push_back("Tire" + std::to_string(position) + "=" + values[section][position - 1]);
    }
  }
  lines.insert(lines.end(), {"[UNITS OF MEASUREMENT]", "Pressure=1", "Temperature=1"});
  return lines;
}

std::string Content(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

// The Health tab chosen as a user does; its page is made on that first choice.
void OpenHealthPage(ConfigWindow& window) {
  window.SelectTabByMouse(5);
  window.Settle();
  window.FindNewControls();
  ASSERT_EQ(window.SelectedTab(), 5);
  EXPECT_TRUE(window.Visible(IDC_HEALTH_PAGE));
  for (int panel = 1; panel <= kPanels; ++panel) EXPECT_FALSE(window.Visible(IDC_PIC_CONTAINER1 + panel - 1));
}

TEST_F(ConfigWindowTest, an_earlier_versions_file_shows_the_health_defaults_and_gains_the_section_on_apply) {
  const std::vector<std::string> earlier = EarlierVersionsKeys();
  const ConfigProgram program(Content(earlier));
  const auto window = program.Start();
  ASSERT_TRUE(window);
  OpenHealthPage(*window);
  const struct {
    int id;
    std::wstring text;
  } texts[] = {
      {IDC_LBL_TITLE_HEALTH, L"Health warnings"},
      {IDC_FRA_LEAK, L"     Leak "},
      {IDC_FRA_LOW_BATTERY, L"     Low battery "},
      {IDC_FRA_RECEIVER_LOST, L"     Receiver "},
      {IDC_TXT_LEAK_MSG1, L"Front left tire is losing pressure"},
      {IDC_TXT_LEAK_MSG1 + 4, L"Spare tire is losing pressure"},
      {IDC_TXT_LOW_BATTERY_MSG1 + 1, L"Front right tire sensor battery is low"},
      {IDC_TXT_LOW_BATTERY_MSG1 + 2, L"Rear right tire sensor battery is low"},
      {IDC_TXT_RECEIVER_LOST_MSG, L"Tire pressure receiver is not answering"},
      {IDC_TXT_QUIET_MINUTES, L"0"},
      {IDC_LBL_QUIET_UNIT, L"minutes (0 to 120)"},
      {IDC_CMD_LEAK_TEST1 + 3, L"Test"},
      {IDC_CMD_RECEIVER_LOST_TEST, L"Test"},
  };
  for (const auto& expected : texts) EXPECT_EQ(window->Text(expected.id), expected.text) << expected.id;
  for (const int check : {IDC_CHK_LEAK, IDC_CHK_LOW_BATTERY, IDC_CHK_RECEIVER_LOST}) {
    EXPECT_TRUE(window->Checked(check)) << check;
  }
  window->Click(IDC_CMD_APPLY);
  std::vector<std::string> expected = earlier;
  expected.insert(expected.end(), kDefaultHealthSection.begin(), kDefaultHealthSection.end());
  EXPECT_EQ(Lines(program.Settings()), expected);
}

// The page's switches, messages and quiet period, edited as a user does,
// are what OK and Apply write; a value the page cannot take loads as its
// default alone, and is written back as that default.
TEST_F(ConfigWindowTest, the_health_keys_round_trip_through_the_page_and_a_bad_value_falls_back_alone) {
  std::vector<std::string> file = EarlierVersionsKeys();
  file.insert(file.end(), {
      "[HEALTH WARNINGS]",
      "Leak=0",
      "LeakMessage1=FL leaks",
      "LeakMessage2=FR leaks",
      "LeakMessage3=RR leaks",
      "LeakMessage4=RL leaks",
      "LeakMessage5=",
      "LowBattery=maybe",
      "LowBatteryMessage1=FL battery",
      "LowBatteryMessage2=FR battery",
      "LowBatteryMessage3=RR battery",
      "LowBatteryMessage4=RL battery",
      "LowBatteryMessage5=ST battery",
      "ReceiverLost=-1",
      "ReceiverLostMessage=No receiver",
      "QuietMinutes=30",
  });
  const ConfigProgram program(Content(file));
  const auto window = program.Start();
  ASSERT_TRUE(window);
  OpenHealthPage(*window);
  EXPECT_FALSE(window->Checked(IDC_CHK_LEAK));
  EXPECT_TRUE(window->Checked(IDC_CHK_LOW_BATTERY)) << "a switch that says no number is on, its default";
  EXPECT_TRUE(window->Checked(IDC_CHK_RECEIVER_LOST));
  EXPECT_EQ(window->Text(IDC_TXT_LEAK_MSG1 + 3), L"RL leaks");
  EXPECT_EQ(window->Text(IDC_TXT_LEAK_MSG1 + 4), L"");
  EXPECT_EQ(window->Text(IDC_TXT_LOW_BATTERY_MSG1 + 4), L"ST battery");
  EXPECT_EQ(window->Text(IDC_TXT_RECEIVER_LOST_MSG), L"No receiver");
  EXPECT_EQ(window->Text(IDC_TXT_QUIET_MINUTES), L"30");

  window->Click(IDC_CHK_LEAK);
  window->Click(IDC_CHK_RECEIVER_LOST);
  window->Type(IDC_TXT_LEAK_MSG1 + 4, L"Spare leaks");
  window->Type(IDC_TXT_LOW_BATTERY_MSG1, L"");
  // Bounded as a limit box is, when the focus leaves the box for Apply.
  window->Type(IDC_TXT_QUIET_MINUTES, L"500");
  window->Click(IDC_CMD_APPLY);
  EXPECT_EQ(window->Text(IDC_TXT_QUIET_MINUTES), L"120");
  const auto set = [&](std::string_view key, std::string_view value) {
    const auto line = std::find_if(file.begin(), file.end(), [&](const std::string& l) { return l.starts_with(key); });
    ASSERT_NE(line, file.end()) << key;
    *line = std::string(key) + std::string(value);
  };
  set("Leak=", "-1");
  set("LeakMessage5=", "Spare leaks");
  set("LowBattery=", "-1");
  set("LowBatteryMessage1=", "");
  set("ReceiverLost=", "0");
  set("QuietMinutes=", "120");
  EXPECT_EQ(Lines(program.Settings()), file);

  // Enter ends the typing too; OK writes it and closes.
  window->Type(IDC_TXT_QUIET_MINUTES, L"-7");
  window->PressKey(VK_RETURN);
  EXPECT_EQ(window->Text(IDC_TXT_QUIET_MINUTES), L"0");
  ASSERT_TRUE(window->Running());
  window->Click(IDC_CMD_OK);
  ASSERT_TRUE(window->WaitForExit());
  set("QuietMinutes=", "0");
  EXPECT_EQ(Lines(program.Settings()), file);
}

TEST_F(ConfigWindowTest, the_health_pages_test_buttons_speak_their_box_and_keyboard_keeps_its_focus) {
  const ConfigProgram program(Content({"[HEALTH WARNINGS]", "LowBatteryMessage2="}));
  const auto window = program.Start();
  ASSERT_TRUE(window);
  OpenHealthPage(*window);
  window->Click(IDC_CMD_LEAK_TEST1 + 2);
  window->Click(IDC_CMD_LOW_BATTERY_TEST1 + 1);  // an empty box: nothing
  window->Type(IDC_TXT_RECEIVER_LOST_MSG, L"Receiver gone");
  window->Click(IDC_CMD_RECEIVER_LOST_TEST);
  window->Click(IDC_CMD_KEYBOARD);
  EXPECT_EQ(window->Focus(), window->Control(IDC_TXT_RECEIVER_LOST_MSG));
  window->Click(IDC_CMD_EXIT);
  ASSERT_TRUE(window->WaitForExit());
  const std::vector<std::string> expected = {
      "created",
      "Speak 8 3 1 Rear right tire is losing pressure",
      "Speak 8 3 1 Receiver gone",
      "released",
  };
  EXPECT_EQ(LogLines(SpeechLog()), expected);
}

TEST_F(ConfigWindowTest, each_page_is_captured_for_a_look) {
  const ConfigProgram program(Settings({
      {"SENSORS LOCATION", "Tire5=5\r\n"},
      {"MIN PRESSURE MESSAGE", "Tire1=Front left tire pressure is low\r\nTire5=Spare tire pressure is low\r\n"},
      {"MAX PRESSURE MESSAGE", "Tire2=Front right tire pressure is high\r\n"},
      {"MAX TEMPERATURE MESSAGE", "Tire3=Rear right tire is hot\r\n"},
  }));
  const auto window = program.Start();
  ASSERT_TRUE(window);
  const wchar_t* names[] = {L"page1-general-settings", L"page2-min-pressure", L"page3-max-pressure",
                            L"page4-max-temperature", L"page5-health-warnings"};
  for (int tab = 1; tab <= 5; ++tab) {
    window->SelectTabByMouse(tab);
    ASSERT_EQ(window->SelectedTab(), tab);
    const std::wstring file = Screenshot(names[tab - 1]);
    EXPECT_TRUE(window->SaveScreenshot(file)) << Utf8(file);
  }
}

}  // namespace
}  // namespace ventiq::wintest
