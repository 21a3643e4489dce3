#pragma once

// Driving the shipped VentiqConfig.exe from outside, as a user and a screen
// reader do: its window and controls are found by process and identifier and
// worked through their standard messages, typing and clicking included.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/win/owners.h"
#include "tests/support/temp_folder.h"

namespace ventiq::wintest {

using win::UniqueHandle;

// A file of the build tree, named by its host path, as a Windows path.
std::wstring BuildFile(std::string_view hostPath);

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The value of a key in a settings file's text; "<missing>" when it has none.
std::string Value(std::string_view content, std::string_view section, std::string_view key);

// The lines of a UTF-8 log file, without their ends; none when it is missing.
std::vector<std::string> LogLines(const std::wstring& file);

// "SAPI.SpVoice" pointed at the test voice in this Wine prefix for the
// lifetime of the object, and pointed back afterwards.
class SpeechStandIn {
 public:
  explicit SpeechStandIn(const std::wstring& voiceDll);
  ~SpeechStandIn();
  SpeechStandIn(const SpeechStandIn&) = delete;
  SpeechStandIn& operator=(const SpeechStandIn&) = delete;
  bool Installed() const { return installed_; }
  // Points the program identifier at another class for a while; restored with the rest.
  void PointAt(const std::wstring& classId) const;
  void PointAtTestVoice() const;

 private:
  std::wstring previousClass_;
  bool installed_ = false;
};

// The test osk.exe in the system folder that the on-screen keyboard lives in,
// for the lifetime of the object. A 32-bit program on 64-bit Windows finds it
// only in the native system folder, as on Windows versions whose 32-bit system
// folder has none.
class KeyboardStandIn {
 public:
  explicit KeyboardStandIn(const std::wstring& testOsk);
  ~KeyboardStandIn();
  KeyboardStandIn(const KeyboardStandIn&) = delete;
  KeyboardStandIn& operator=(const KeyboardStandIn&) = delete;
  bool Installed() const { return installed_; }
  // Where the stand-in lies, and where none may lie.
  const std::wstring& Place() const { return place_; }

 private:
  struct Moved {
    std::wstring original;
    std::wstring aside;
  };
  std::wstring place_;
  std::vector<Moved> moved_;
  bool installed_ = false;
};

class ConfigWindow;

// VentiqConfig.exe in a folder: a fresh copy of the build's program with the
// given settings file, or a copy that lies somewhere already.
class ConfigProgram {
 public:
  // A copy in a new folder of its own; `settings` becomes its Ventiq.ini.
  explicit ConfigProgram(std::optional<std::string_view> settings = std::nullopt);
  // The program that lies at `exe`, with its settings file beside it.
  static ConfigProgram At(const std::wstring& exe);

  const std::wstring& Exe() const { return exe_; }
  const std::wstring& SettingsFile() const { return settingsFile_; }
  bool HasSettings() const;
  std::string Settings() const;
  void WriteSettings(std::string_view content) const;

  // Starts the program, with extra environment variables, and waits until its
  // window is shown.
  std::unique_ptr<ConfigWindow> Start(const std::vector<std::pair<std::wstring, std::wstring>>& environment = {}) const;
  // Starts it and returns the process without waiting for a window.
  UniqueHandle Launch(const std::vector<std::pair<std::wstring, std::wstring>>& environment = {}) const;

 private:
  struct Existing {};
  explicit ConfigProgram(Existing) {}
  std::shared_ptr<testing::TempFolder> folder_;
  std::wstring exe_;
  std::wstring settingsFile_;
};

// The shown frmMain of a running VentiqConfig.exe. Closing is the test's to
// do; a window still open at the end is closed, and ended if need be.
class ConfigWindow {
 public:
  ConfigWindow(UniqueHandle process, DWORD processId, HWND window);
  ~ConfigWindow();
  ConfigWindow(const ConfigWindow&) = delete;
  ConfigWindow& operator=(const ConfigWindow&) = delete;

  HWND Window() const { return window_; }
  HANDLE Process() const { return process_.Get(); }
  // A control of the window on whichever panel; fails the test when missing.
  HWND Control(int id) const;
  // Looks up the controls again, for a page the window makes when it is first chosen.
  void FindNewControls();
  std::wstring Text(int id) const;
  std::wstring Caption() const;
  bool Visible(int id) const;
  bool Enabled(int id) const;
  bool Checked(int id) const;
  int ListIndex(int id) const;
  std::vector<std::wstring> ListEntries(int id) const;
  int SelectedTab() const;
  std::vector<std::wstring> TabTexts() const;
  std::vector<int> TabImages() const;
  // The control that has the keyboard focus in the window's thread.
  HWND Focus() const;

  // What a user does. Each returns when the window has handled it.
  void Click(int id);
  // A click that returns at once, for one that opens a modal box or for quick clicks.
  void PostClick(int id);
  void SelectTabByKeyboard(int tab);
  void SelectTabByMouse(int tab);
  void FocusControl(int id);
  // Focuses the edit box, selects its text and types over it.
  void Type(int id, std::wstring_view text);
  // Presses a key in the control that has the focus.
  void PressKey(UINT key);
  // Opens a list, steps to the entry with the keyboard and takes it with Enter.
  void PickFromList(int id, int listIndex);
  // Opens a list and clicks the entry with the mouse.
  void ClickInList(int id, int listIndex);
  // Steps a closed list with the arrow keys, as a user who tabbed into it does.
  void StepList(int id, int listIndex);
  // Waits until the window has handled everything posted to it so far.
  void Settle() const;

  // A message box that the window shows, or null when none appears in time.
  HWND WaitForMessageBox(DWORD milliseconds = 10000) const;
  bool WaitForExit(DWORD milliseconds = 10000) const;
  DWORD ExitCode() const;
  bool Running() const;

  // Writes what the screen shows of the window to a PNG file.
  bool SaveScreenshot(const std::wstring& file) const;
  // What the screen shows of a control, one 0x00RRGGBB value per pixel, rows top down.
  std::vector<std::uint32_t> PixelsOf(int id) const;
  // The colour the screen shows at a point of a control's client area.
  COLORREF PixelOf(int id, POINT inControl) const;
  // Waits until the screen shows that colour there; false when it never does.
  bool WaitForPixel(int id, POINT inControl, COLORREF colour) const;

 private:
  void Post(HWND control, UINT message, WPARAM wParam, LPARAM lParam) const;

  UniqueHandle process_;
  DWORD processId_;
  HWND window_;
  std::map<int, HWND> controls_;
  mutable LPARAM marker_ = 0;
};

// A point inside a tire shape of the car picture that no sensor number covers.
POINT InsideTireShape(int position, HWND car);

// The top-level windows that a process shows.
std::vector<HWND> ShownWindows(DWORD processId);

// The settings file's lines without blank ones.
std::vector<std::string> Lines(std::string_view content);

// Writes what the screen shows of a window of this process, once it has
// painted, to a PNG file. COM must be started on the thread.
bool SaveScreenshotOf(HWND window, const std::wstring& file);

}  // namespace ventiq::wintest
