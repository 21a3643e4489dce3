// A stand-in for the on-screen keyboard "osk.exe": it appends one UTF-8 line
// saying how it was started to the file that the environment variable names,
// then ends:
//   <show mode, or - when none was given> <command line>
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"VENTIQ_TEST_OSK_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const std::wstring show =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? std::to_wstring(startup.wShowWindow) : std::wstring(L"-");
  const std::wstring line = show + L" " + GetCommandLineW() + L"\n";
  std::string utf8(line.size() * 3, '\0');
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(),
                                        static_cast<int>(utf8.size()), nullptr, nullptr);
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(bytes), &written, nullptr);
  CloseHandle(file);
  return 0;
}
