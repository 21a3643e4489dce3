// Learning in the shipped VentiqConfig.exe, which reaches the receiver
// emulator through its hid.dll and setupapi.dll in the prefix's system folder,
// with a trap hid.dll beside the program: the test clicks Learn and Abort as a
// user does, watches the window's controls and the screen, and reads what
// reached the receiver, and when, from the emulator's log.
#include <windows.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/learning.h"
#include "config/settings_editor.h"
#include "config/tests/win/config_program.h"
#include "config/win/frm_main_ids.h"
#include "config/win/pictures.h"
#include "core/receiver_protocol.h"
#include "core/tire_values.h"
#include "tests/receiver_emulator/emulator_link.h"
#include "tests/receiver_emulator/emulator_process.h"

namespace ventiq::wintest {
namespace {

using emulator::EmulatorProcess;

// Sensors 1 to 4 on positions 1 to 4, none on the spare; pressure in PSI.
constexpr std::string_view kSettings =
    "[SENSORS LOCATION]\r\n"
    "Tire1=1\r\n"
    "Tire2=2\r\n"
    "Tire3=3\r\n"
    "Tire4=4\r\n"
    "Tire5=0\r\n"
    "[UNITS OF MEASUREMENT]\r\n"
    "Pressure=2\r\n"
    "Temperature=0\r\n";
constexpr std::array<int, 5> kSensors = {1, 2, 3, 4, 0};

// A receiver that learns a slot 7 s after its learn command: the first
// learning-status command (5.25 s after it) hears that the slot is still
// being learned, the second (10.5 s) that it has been received.
constexpr std::string_view kReceiver =
    "learn-time 7\n"
    "learn-result 0\n"
    "sensor 1 pressure 250kPa temperature 25C battery 100\n"
    "sensor 2 pressure 250kPa temperature 25C battery 100\n"
    "sensor 3 pressure 250kPa temperature 25C battery 100\n"
    "sensor 4 pressure 250kPa temperature 25C battery 100\n";
constexpr std::string_view kReceiverUnplugged = "unplug\n";

// Generous bounds: a loaded machine makes a tick late, never early.
constexpr double kFirstActionEarliest = 0.2;
constexpr double kFirstActionLatest = 1.5;
constexpr double kActionSpacingShortest = 4.75;
constexpr double kActionSpacingLongest = 7.5;
constexpr DWORD kLearningRunLongest = 20000;

// The notice's red as a captured pixel, 0x00RRGGBB.
constexpr std::uint32_t kNoticeRed = 0xFF0000;

COLORREF SensorColour(int sensor) {
  const Colour& colour = SensorColors.at(static_cast<std::size_t>(sensor));
  return RGB(colour.red, colour.green, colour.blue);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  const ULONGLONG deadline = GetTickCount64() + milliseconds;
  while (!condition()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(20);
  }
  return true;
}

// An output report as the emulator logged it: "out #3 receiver: 00 10 00 (learning-status)".
struct Sent {
  double seconds;
  int command;  // the byte after the report ID
  std::string meaning;
};

std::vector<Sent> SentReports(const std::vector<EmulatorProcess::LogEntry>& log) {
  static const std::regex report(R"(^out #[0-9]+ receiver: [0-9A-F]{2} ([0-9A-F]{2})[0-9A-F ]* \((.*)\)$)");
  std::vector<Sent> sent;
  for (const auto& entry : log) {
    std::smatch match;
    if (std::regex_match(entry.text, match, report)) {
      sent.push_back({entry.seconds, std::stoi(match[1].str(), nullptr, 16), match[2].str()});
    }
  }
  return sent;
}

std::vector<int> CommandBytes(const std::vector<Sent>& sent) {
  std::vector<int> bytes;
  for (const Sent& report : sent) bytes.push_back(report.command);
  return bytes;
}

// The receiver searches logged from `from` on; each names the interfaces present.
std::vector<EmulatorProcess::LogEntry> Searches(const std::vector<EmulatorProcess::LogEntry>& log, std::size_t from) {
  std::vector<EmulatorProcess::LogEntry> searches;
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].text.starts_with("list: ")) searches.push_back(log[i]);
  }
  return searches;
}

// The receiver's handles that were opened and not closed again.
std::set<std::string> OpenHandles(const std::vector<EmulatorProcess::LogEntry>& log) {
  static const std::regex event(R"(^(open|close) (#[0-9]+) receiver$)");
  std::set<std::string> open;
  for (const auto& entry : log) {
    std::smatch match;
    if (!std::regex_match(entry.text, match, event)) continue;
    if (match[1] == "open") {
      open.insert(match[2]);
    } else {
      open.erase(match[2]);
    }
  }
  return open;
}

std::string Shown(const std::vector<EmulatorProcess::LogEntry>& log) {
  std::string text;
  for (const auto& entry : log) text += "  " + std::to_string(entry.seconds) + "  " + entry.text + "\n";
  return text;
}

// Real key strokes, as the keyboard gives them to the window that has the activation.
void TypeKey(WORD key) {
  INPUT strokes[2]{};
  strokes[0].type = INPUT_KEYBOARD;
  strokes[0].ki.wVk = key;
  strokes[1] = strokes[0];
  strokes[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, strokes, sizeof(INPUT));
}

// A window of another thread that takes the activation while it lives, as
// another program's window does.
class OtherWindow {
 public:
  OtherWindow() {
    thread_ = std::thread([this] {
      MSG message;
      // The thread's queue exists before anyone posts to it.
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      threadId_ = GetCurrentThreadId();
      const HWND window = CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                          200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      window_ = window;
      SetForegroundWindow(window);
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_APP) break;
        DispatchMessageW(&message);
      }
      DestroyWindow(window);
    });
    WaitUntil([&] { return window_ != nullptr && GetForegroundWindow() == window_; }, 5000);
  }
  ~OtherWindow() {
    for (int attempt = 0; attempt < 500 && !PostThreadMessageW(threadId_, WM_APP, 0, 0); ++attempt) Sleep(10);
    thread_.join();
  }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND Window() const { return window_; }

 private:
  std::atomic<HWND> window_ = nullptr;
  std::atomic<DWORD> threadId_ = 0;
  std::thread thread_;
};

class LearningWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Screenshots are written through the imaging component.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CreateDirectoryW(BuildFile(SCREENSHOT_FOLDER).c_str(), nullptr);
  }
  static void TearDownTestSuite() { CoUninitialize(); }

  void TearDown() override {
    window_.reset();
    emulator_.reset();
  }

  // The program beside the trap, served by an emulator on `scenario`.
  void Start(std::string_view scenario) {
    ASSERT_TRUE(CopyFileW(BuildFile(TRAP_FILE).c_str(), (Folder() + L"\\hid.dll").c_str(), FALSE));
    emulator_.emplace(BuildFile(EMULATOR_FILE), logs_.Path().wstring(), scenario);
    ASSERT_EQ(emulator_->Problem(), "");
    emulator_->ServeThisProcess();
    window_ = program_.Start();
    ASSERT_NE(window_, nullptr);
  }

  std::wstring Folder() const { return program_.Exe().substr(0, program_.Exe().find_last_of(L'\\')); }
  // The programs that loaded the trap beside the program, one a line.
  std::string TrapLoadedBy() const {
    const std::wstring marker = Folder() + L"\\hid.dll.loaded";
    return GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string()
                                                                        : testing::ReadBytes(Utf8(marker));
  }

  // The program alone, against the HID devices the system has.
  void StartWithoutEmulator() {
    SetEnvironmentVariableW(emulator::kSessionVariable, nullptr);
    window_ = program_.Start();
    ASSERT_NE(window_, nullptr);
  }

  // A line in the emulator's log just before a click, to time what follows from; its index.
  std::size_t MarkTime() {
    EXPECT_EQ(emulator_->Command("replies normal"), "ok");
    const auto log = emulator_->TimedLog();
    for (std::size_t i = log.size(); i-- > 0;) {
      if (log[i].text == "command: replies normal") return i;
    }
    ADD_FAILURE() << "the emulator logged no mark";
    return 0;
  }

  std::vector<Sent> WaitForReports(std::size_t count, DWORD milliseconds = kLearningRunLongest) {
    WaitUntil([&] { return SentReports(emulator_->TimedLog()).size() >= count; }, milliseconds);
    return SentReports(emulator_->TimedLog());
  }

  // Waits until the window has ended learning and handled the tick that ended it.
  bool WaitForLearningEnd(DWORD milliseconds = kLearningRunLongest) {
    const bool ended = WaitUntil([&] { return !window_->Visible(IDC_CMD_ABORT); }, milliseconds);
    window_->Settle();
    return ended;
  }

  // Waits until the window shows or hides the device notice, and has handled the tick that did it.
  bool WaitForNotice(bool shown) {
    const bool done = WaitUntil([&] { return window_->Visible(IDC_LBL_USB_CONNECT) == shown; }, kLearningRunLongest);
    window_->Settle();
    return done;
  }

  // Every receiver handle closed: the emulator sees each close a moment after the program makes it.
  void ExpectLinkClosed() {
    WaitUntil([&] { return OpenHandles(emulator_->TimedLog()).empty(); }, 5000);
    const auto log = emulator_->TimedLog();
    EXPECT_TRUE(OpenHandles(log).empty()) << Shown(log);
  }

  void ClickLearn(int position) { window_->Click(IDC_CMD_LEARN1 + position - 1); }

  // While learning at `position` runs.
  void ExpectLearning(int position, std::int32_t pressureUnit) {
    const ConfigWindow& window = *window_;
    EXPECT_TRUE(window.Visible(IDC_CMD_ABORT));
    EXPECT_TRUE(window.Enabled(IDC_CMD_ABORT));
    EXPECT_FALSE(window.Enabled(IDC_TAB_STRIP));
    for (int i = 1; i <= kTirePositions; ++i) {
      EXPECT_FALSE(window.Enabled(IDC_CMD_LEARN1 + i - 1)) << "Learn " << i;
      EXPECT_FALSE(window.Enabled(IDC_CBO_SENSOR_LOC1 + i - 1)) << "list " << i;
    }
    for (int unit = 0; unit < 3; ++unit) EXPECT_FALSE(window.Enabled(IDC_OPT_PRESSURE0 + unit)) << "pressure " << unit;
    for (int unit = 0; unit < 2; ++unit) {
      EXPECT_FALSE(window.Enabled(IDC_OPT_TEMPERATURE0 + unit)) << "temperature " << unit;
    }
    for (const int id : {IDC_CMD_OK, IDC_CMD_APPLY, IDC_CMD_EXIT}) EXPECT_FALSE(window.Enabled(id)) << id;
    EXPECT_TRUE(window.Enabled(IDC_CMD_KEYBOARD));
    EXPECT_EQ(window.Text(IDC_LBL_DESC_GS), Wide(LearningInstructions(pressureUnit, ".")));
    // The pressed Learn button is disabled; the focus goes to Abort. A window
    // of another test program may have taken the activation, and the focus with it.
    if (GetForegroundWindow() == window.Window()) {
      EXPECT_EQ(window.Focus(), window.Control(IDC_CMD_ABORT)) << "learning " << position;
    }
  }

  // After learning at `position` has ended.
  void ExpectRestored(const std::array<int, 5>& sensors, int position) {
    const ConfigWindow& window = *window_;
    EXPECT_FALSE(window.Visible(IDC_CMD_ABORT));
    EXPECT_TRUE(window.Enabled(IDC_TAB_STRIP));
    for (int i = 1; i <= kTirePositions; ++i) {
      const int sensor = sensors[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(window.Enabled(IDC_CMD_LEARN1 + i - 1), sensor > 0) << "Learn " << i;
      EXPECT_TRUE(window.Enabled(IDC_CBO_SENSOR_LOC1 + i - 1)) << "list " << i;
    }
    for (int unit = 0; unit < 3; ++unit) EXPECT_TRUE(window.Enabled(IDC_OPT_PRESSURE0 + unit)) << "pressure " << unit;
    for (int unit = 0; unit < 2; ++unit) {
      EXPECT_TRUE(window.Enabled(IDC_OPT_TEMPERATURE0 + unit)) << "temperature " << unit;
    }
    for (const int id : {IDC_CMD_OK, IDC_CMD_APPLY, IDC_CMD_EXIT, IDC_CMD_KEYBOARD}) {
      EXPECT_TRUE(window.Enabled(id)) << id;
    }
    EXPECT_TRUE(window.Visible(IDC_LBL_DESC_GS));
    EXPECT_EQ(window.Text(IDC_LBL_DESC_GS), Wide(kGeneralSettingsDescription));
    EXPECT_FALSE(window.Visible(IDC_LBL_USB_CONNECT));
    EXPECT_FALSE(window.Visible(IDC_PIC_ANIMATION));
    // The tire shows steadily again, in its sensor's colour.
    const POINT inside = InsideTireShape(position, window.Control(IDC_IMG_CAR));
    const COLORREF colour = SensorColour(sensors[static_cast<std::size_t>(position - 1)]);
    EXPECT_TRUE(window.WaitForPixel(IDC_IMG_CAR, inside, colour));
    for (int look = 0; look < 4; ++look) {
      Sleep(200);
      EXPECT_EQ(window.PixelOf(IDC_IMG_CAR, inside), colour) << "look " << look;
    }
    // The focus leaves the hidden Abort button for the Learn button that was pressed.
    if (GetForegroundWindow() == window.Window()) {
      EXPECT_EQ(window.Focus(), window.Control(IDC_CMD_LEARN1 + position - 1))
          << "the focus is on control " << GetDlgCtrlID(window.Focus());
    }
  }

  void ExpectNoticeWithPlayingClip(const wchar_t* screenshot) {
    const ConfigWindow& window = *window_;
    EXPECT_TRUE(window.Visible(IDC_LBL_USB_CONNECT));
    EXPECT_FALSE(window.Visible(IDC_LBL_DESC_GS));
    EXPECT_TRUE(window.Visible(IDC_PIC_ANIMATION));
    EXPECT_EQ(window.Text(IDC_LBL_USB_CONNECT), L"Please check the device connection!");
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::vector<std::uint32_t> notice = window.PixelsOf(IDC_LBL_USB_CONNECT);
          return std::find(notice.begin(), notice.end(), kNoticeRed) != notice.end();
        },
        3000))
        << "the notice shows no red";

    const HWND clip = FindWindowExW(window.Control(IDC_PIC_ANIMATION), nullptr, L"SysAnimate32", nullptr);
    ASSERT_NE(clip, nullptr) << "no animation window in picAnimation";
    EXPECT_TRUE(IsWindowVisible(clip));
    // The clip plays: the picture box shows a picture, which changes from frame to frame.
    std::vector<std::uint32_t> first;
    EXPECT_TRUE(WaitUntil(
        [&] {
          first = window.PixelsOf(IDC_PIC_ANIMATION);
          return std::set<std::uint32_t>(first.begin(), first.end()).size() > 3;
        },
        3000))
        << "the picture box shows no picture";
    EXPECT_TRUE(WaitUntil([&] { return window.PixelsOf(IDC_PIC_ANIMATION) != first; }, 3000))
        << "the clip does not play";
    const std::wstring file = Screenshot(screenshot);
    EXPECT_TRUE(window.SaveScreenshot(file)) << Utf8(file);
  }

  static std::wstring Screenshot(const wchar_t* name) {
    const wchar_t* bitness = sizeof(void*) == 8 ? L"win64-" : L"win32-";
    return BuildFile(SCREENSHOT_FOLDER) + L"\\" + bitness + name + L".png";
  }

  ConfigProgram program_{kSettings};
  testing::TempFolder logs_;
  std::optional<EmulatorProcess> emulator_;
  std::unique_ptr<ConfigWindow> window_;
};

TEST_F(LearningWindowTest, learning_sends_learn_then_asks_every_5_25_s_until_the_receiver_has_the_sensor) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiver));
  // Position 3 gets sensor 4 in its list, not applied: learning takes the sensor the window shows.
  window_->PickFromList(IDC_CBO_SENSOR_LOC1 + 2, 4);
  const std::array<int, 5> sensors = {1, 2, 4, 3, 0};
  const std::size_t mark = MarkTime();
  ClickLearn(3);
  ExpectLearning(3, kPsi);
  EXPECT_NE(window_->Text(IDC_LBL_DESC_GS).find(L"by at last 4.1 PSI, when"), std::wstring::npos);

  // The tire's shape blinks in the car picture.
  const POINT inside = InsideTireShape(3, window_->Control(IDC_IMG_CAR));
  EXPECT_TRUE(window_->WaitForPixel(IDC_IMG_CAR, inside, win::kWheelColour));
  EXPECT_TRUE(window_->WaitForPixel(IDC_IMG_CAR, inside, SensorColour(4)));
  EXPECT_TRUE(window_->WaitForPixel(IDC_IMG_CAR, inside, win::kWheelColour));
  EXPECT_TRUE(window_->SaveScreenshot(Screenshot(L"learning")));

  ASSERT_TRUE(WaitForLearningEnd()) << Shown(emulator_->TimedLog());
  const auto log = emulator_->TimedLog();
  const std::vector<Sent> sent = SentReports(log);
  EXPECT_EQ(CommandBytes(sent), (std::vector<int>{4, kLearningStatusCommand, kLearningStatusCommand})) << Shown(log);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].meaning, "learning-status (slot 4 learned)");

  const auto searches = Searches(log, mark);
  ASSERT_FALSE(searches.empty());
  const double firstAction = searches.front().seconds - log[mark].seconds;
  EXPECT_GE(firstAction, kFirstActionEarliest);
  EXPECT_LE(firstAction, kFirstActionLatest);
  for (std::size_t i = 1; i < sent.size(); ++i) {
    const double spacing = sent[i].seconds - sent[i - 1].seconds;
    EXPECT_GE(spacing, kActionSpacingShortest) << "action " << i;
    EXPECT_LE(spacing, kActionSpacingLongest) << "action " << i;
  }
  ExpectRestored(sensors, 3);
  ExpectLinkClosed();
}

// Neither library is a protected system one: a hid.dll beside the program
// would be taken before the system's.
TEST_F(LearningWindowTest, the_program_takes_hid_from_the_system_folder_never_from_its_own) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiver));
  ClickLearn(1);
  EXPECT_EQ(CommandBytes(WaitForReports(1)), std::vector<int>{1})
      << "the receiver was not reached through the system folder's libraries";
  window_->Click(IDC_CMD_ABORT);
  ExpectRestored(kSensors, 1);
  EXPECT_EQ(TrapLoadedBy(), "") << "the hid.dll beside the program was loaded";
}

TEST_F(LearningWindowTest, abort_cancels_learning_on_the_receiver_and_restores_the_window) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiver));
  ClickLearn(1);
  ExpectLearning(1, kPsi);
  WaitForReports(1);
  window_->Click(IDC_CMD_ABORT);
  ExpectRestored(kSensors, 1);
  const auto log = emulator_->TimedLog();
  EXPECT_EQ(CommandBytes(SentReports(log)), (std::vector<int>{1, kCancelLearningCommand})) << Shown(log);
  ExpectLinkClosed();

  // Nothing more reaches the receiver once learning has ended.
  Sleep(800);
  EXPECT_EQ(SentReports(emulator_->TimedLog()).size(), 2u);
}

TEST_F(LearningWindowTest, a_status_reply_that_never_comes_ends_learning_as_received_without_a_cancel) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiver));
  ClickLearn(2);
  WaitForReports(1);
  ASSERT_EQ(emulator_->Command("replies none"), "ok");
  ASSERT_TRUE(WaitForLearningEnd());
  const auto log = emulator_->TimedLog();
  EXPECT_EQ(CommandBytes(SentReports(log)), (std::vector<int>{2, kLearningStatusCommand})) << Shown(log);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& entry) { return entry.text == "no answer"; }));
  ExpectRestored(kSensors, 2);
  ExpectLinkClosed();
}

// Space pressed on Abort while the window waits for the last status reply
// reaches the window only after learning has ended: it neither cancels on
// the receiver nor starts a new run on the Learn button that took the focus.
TEST_F(LearningWindowTest, space_on_abort_during_the_last_status_read_sends_nothing_more) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiver));
  SetForegroundWindow(window_->Window());
  if (!WaitUntil([&] { return GetForegroundWindow() == window_->Window(); }, 3000)) {
    GTEST_SKIP() << "the window cannot take the activation here, and key strokes go to the active window";
  }
  ClickLearn(2);
  WaitForReports(1);
  ASSERT_EQ(window_->Focus(), window_->Control(IDC_CMD_ABORT));
  ASSERT_EQ(emulator_->Command("replies none"), "ok");
  // The status command is out: the window waits a second for a reply that never comes.
  ASSERT_EQ(WaitForReports(2).size(), 2u);
  TypeKey(VK_SPACE);
  ASSERT_TRUE(WaitForLearningEnd());
  Sleep(1500);
  window_->Settle();
  const auto log = emulator_->TimedLog();
  EXPECT_EQ(CommandBytes(SentReports(log)), (std::vector<int>{2, kLearningStatusCommand})) << Shown(log);
  EXPECT_FALSE(window_->Visible(IDC_CMD_ABORT));
  EXPECT_TRUE(window_->Enabled(IDC_CMD_LEARN1 + 1)) << "a new run started";
  EXPECT_EQ(window_->Focus(), window_->Control(IDC_CMD_LEARN1 + 1));
}

// Learning that ends while another program is active: on return the focus
// and the default button are not the hidden Abort, so Enter or Space cannot
// reach it.
TEST_F(LearningWindowTest, learning_that_ends_while_inactive_returns_the_focus_to_learn_not_the_hidden_abort) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiver));
  SetForegroundWindow(window_->Window());
  if (!WaitUntil([&] { return GetForegroundWindow() == window_->Window(); }, 3000)) {
    GTEST_SKIP() << "the window cannot take the activation here";
  }
  ClickLearn(3);
  WaitForReports(1);
  ASSERT_EQ(window_->Focus(), window_->Control(IDC_CMD_ABORT));
  {
    const OtherWindow other;
    ASSERT_EQ(GetForegroundWindow(), other.Window()) << "the other window did not take the activation";
    ASSERT_EQ(emulator_->Command("replies none"), "ok");
    ASSERT_TRUE(WaitForLearningEnd());
    ExpectRestored(kSensors, 3);
  }
  SetForegroundWindow(window_->Window());
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window_->Window(); }, 3000));
  window_->Settle();
  EXPECT_EQ(window_->Focus(), window_->Control(IDC_CMD_LEARN1 + 2))
      << "the focus is on control " << GetDlgCtrlID(window_->Focus());
  const LRESULT defaultButton = SendMessageW(window_->Window(), DM_GETDEFID, 0, 0);
  EXPECT_NE(LOWORD(defaultButton), IDC_CMD_ABORT);
  EXPECT_EQ(GetWindowLongW(window_->Control(IDC_CMD_ABORT), GWL_STYLE) & BS_DEFPUSHBUTTON, 0);
  const auto log = emulator_->TimedLog();
  EXPECT_EQ(CommandBytes(SentReports(log)), (std::vector<int>{3, kLearningStatusCommand})) << Shown(log);
}

TEST_F(LearningWindowTest, a_missing_receiver_shows_the_notice_with_the_clip_until_the_action_after_it_is_found) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiverUnplugged));
  const std::size_t mark = MarkTime();
  ClickLearn(4);
  ExpectLearning(4, kPsi);
  ASSERT_TRUE(WaitForNotice(true));
  ExpectNoticeWithPlayingClip(L"learning-receiver-missing");
  const HWND clip = FindWindowExW(window_->Control(IDC_PIC_ANIMATION), nullptr, L"SysAnimate32", nullptr);

  // Plugged in, it is found at the next action, which sends the learn command; the notice stays until the action after.
  ASSERT_EQ(emulator_->Command("plug"), "ok");
  WaitForReports(1);
  Sleep(300);
  EXPECT_TRUE(window_->Visible(IDC_LBL_USB_CONNECT));
  EXPECT_EQ(FindWindowExW(window_->Control(IDC_PIC_ANIMATION), nullptr, L"SysAnimate32", nullptr), clip)
      << "the notice was built again";
  auto log = emulator_->TimedLog();
  const auto searches = Searches(log, mark);
  ASSERT_EQ(searches.size(), 2u) << Shown(log);
  EXPECT_EQ(searches[0].text.find("receiver"), std::string::npos) << searches[0].text;
  EXPECT_NE(searches[1].text.find("receiver"), std::string::npos) << searches[1].text;
  const double firstAction = searches[0].seconds - log[mark].seconds;
  EXPECT_GE(firstAction, kFirstActionEarliest);
  EXPECT_LE(firstAction, kFirstActionLatest);
  EXPECT_GE(searches[1].seconds - searches[0].seconds, kActionSpacingShortest);
  EXPECT_LE(searches[1].seconds - searches[0].seconds, kActionSpacingLongest);

  ASSERT_TRUE(WaitForNotice(false));
  EXPECT_TRUE(window_->Visible(IDC_LBL_DESC_GS));
  EXPECT_FALSE(window_->Visible(IDC_PIC_ANIMATION));
  EXPECT_TRUE(window_->Visible(IDC_CMD_ABORT)) << "learning goes on";
  WaitForReports(2);
  window_->Click(IDC_CMD_ABORT);
  log = emulator_->TimedLog();
  EXPECT_EQ(CommandBytes(SentReports(log)), (std::vector<int>{4, kLearningStatusCommand, kCancelLearningCommand}))
      << Shown(log);
  ExpectRestored(kSensors, 4);
}

TEST_F(LearningWindowTest, abort_while_the_receiver_is_missing_searches_once_sends_nothing_and_restores_the_window) {
  ASSERT_NO_FATAL_FAILURE(Start(kReceiverUnplugged));
  ClickLearn(1);
  ASSERT_TRUE(WaitForNotice(true));
  const std::size_t mark = MarkTime();
  window_->Click(IDC_CMD_ABORT);
  ExpectRestored(kSensors, 1);
  const auto log = emulator_->TimedLog();
  EXPECT_EQ(Searches(log, mark).size(), 1u) << Shown(log);
  EXPECT_TRUE(SentReports(log).empty()) << Shown(log);
}

TEST_F(LearningWindowTest, without_any_receiver_the_notice_shows_with_the_clip_and_abort_restores_the_window) {
  // The system's own HID devices only, none of them the receiver.
  ASSERT_NO_FATAL_FAILURE(StartWithoutEmulator());
  ClickLearn(2);
  ASSERT_TRUE(WaitForNotice(true));
  ExpectNoticeWithPlayingClip(L"learning-no-receiver");
  window_->Click(IDC_CMD_ABORT);
  ExpectRestored(kSensors, 2);
}

TEST_F(LearningWindowTest, closing_the_window_while_learning_sends_nothing_and_writes_nothing) {
  const struct {
    const char* name;
    std::string_view scenario;
  } rows[] = {
      {"learn command sent", kReceiver},
      {"receiver missing, clip playing", kReceiverUnplugged},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(Start(row.scenario));
    const std::string before = program_.Settings();
    // A change in the window that is not applied stays unsaved.
    window_->PickFromList(IDC_CBO_SENSOR_LOC1, 3);
    ClickLearn(1);
    WaitUntil([&] { return SentReports(emulator_->TimedLog()).size() == 1 || window_->Visible(IDC_LBL_USB_CONNECT); },
              5000);
    const std::size_t sentBefore = SentReports(emulator_->TimedLog()).size();
    PostMessageW(window_->Window(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(window_->WaitForExit());
    EXPECT_EQ(window_->ExitCode(), 0u);
    ExpectLinkClosed();
    Sleep(500);
    const auto log = emulator_->TimedLog();
    EXPECT_EQ(SentReports(log).size(), sentBefore) << Shown(log);
    EXPECT_EQ(program_.Settings(), before);
    window_.reset();
    emulator_.reset();
  }
}

}  // namespace
}  // namespace ventiq::wintest
