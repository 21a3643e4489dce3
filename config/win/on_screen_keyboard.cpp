#include "config/win/on_screen_keyboard.h"

#include <shellapi.h>

#include "core/win/owners.h"

namespace ventiq::win {
namespace {

std::wstring Folder(UINT (*query)(LPWSTR, UINT)) {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = query(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) return {};
  folder.resize(length);
  return folder;
}

UINT WindowsFolder(LPWSTR buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }
UINT SystemFolder(LPWSTR buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }

bool RunsUnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

std::vector<std::wstring> OnScreenKeyboardPaths() {
  std::vector<std::wstring> paths;
  if (const std::wstring system = Folder(&SystemFolder); !system.empty()) paths.push_back(system + L"\\osk.exe");
  // A 32-bit program's system folder is redirected to the 32-bit one; the
  // "Sysnative" alias reaches the native folder.
  if (const std::wstring windows = Folder(&WindowsFolder); !windows.empty() && RunsUnderWow64()) {
    paths.push_back(windows + L"\\Sysnative\\osk.exe");
  }
  return paths;
}

bool StartWithoutFocus(const std::wstring& path) {
  // "osk.exe" asks in its manifest for access to other programs' windows, and
  // with UAC on CreateProcess refuses it (ERROR_ELEVATION_REQUIRED); only the
  // shell's start goes through the service that may start it.
  // The shell is loaded only when the keyboard is asked for: the window does
  // not need it, and loading it at start delays the window's first paint.
  const std::wstring system = Folder(&SystemFolder);
  if (system.empty()) return false;
  const UniqueModule shell(LoadLibraryW((system + L"\\shell32.dll").c_str()));
  if (!shell) return false;
  const auto shellExecute =
      reinterpret_cast<decltype(&ShellExecuteExW)>(reinterpret_cast<void*>(GetProcAddress(shell.Get(), "ShellExecuteExW")));
  if (shellExecute == nullptr) return false;
  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  // No error box of the shell's own: a keyboard that does not start is ignored.
  start.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  start.lpFile = path.c_str();
  start.nShow = SW_SHOWNOACTIVATE;
  return shellExecute(&start) != FALSE;
}

bool StartOnScreenKeyboard(const std::function<bool(const std::wstring&)>& start) {
  for (const std::wstring& path : OnScreenKeyboardPaths()) {
    if (start(path)) return true;
  }
  return false;
}

}  // namespace ventiq::win
