#include "config/win/on_screen_keyboard.h"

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
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNOACTIVATE;
  std::wstring commandLine = L"\"" + path + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  const UniqueHandle processHandle(process.hProcess);
  const UniqueHandle threadHandle(process.hThread);
  return true;
}

bool StartOnScreenKeyboard(const std::function<bool(const std::wstring&)>& start) {
  for (const std::wstring& path : OnScreenKeyboardPaths()) {
    if (start(path)) return true;
  }
  return false;
}

}  // namespace ventiq::win
