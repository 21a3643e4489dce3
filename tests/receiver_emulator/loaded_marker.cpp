// Makes the replacement hid.dll a trap for the tests that put it beside the
// deliverables, where no process may take it: each process that loads it
// appends its own program's path to "<the library's file>.loaded".
#include <windows.h>

#include <string>

#include "core/win/owners.h"
#include "core/win/text_win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  DisableThreadLibraryCalls(instance);
  wchar_t library[MAX_PATH];
  wchar_t program[MAX_PATH];
  const DWORD libraryLength = GetModuleFileNameW(instance, library, MAX_PATH);
  const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH);
  if (libraryLength == 0 || libraryLength >= MAX_PATH || programLength >= MAX_PATH) return TRUE;
  const HANDLE opened = CreateFileW((std::wstring(library, libraryLength) + L".loaded").c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
  if (opened == INVALID_HANDLE_VALUE) return TRUE;
  const ventiq::win::UniqueHandle marker(opened);
  const std::string line = ventiq::win::Narrow(std::wstring_view(program, programLength)) + "\n";
  DWORD written = 0;
  WriteFile(marker.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return TRUE;
}
