// Stands in for a system program in a test prefix, where the real one cannot
// show its effect (Wine's icacls changes no rights): appends its command line
// to "<its own path>.args" and exits 0, or with the number that
// "<its own path>.exitcode" holds, so that a test can make it fail.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/win/owners.h"
#include "core/win/text_win32.h"

int wmain() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return 1;
  path.resize(length);
  const HANDLE opened = CreateFileW((path + L".args").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return 1;
  const ventiq::win::UniqueHandle file(opened);
  const std::string line = ventiq::win::Narrow(GetCommandLineW()) + "\n";
  DWORD written = 0;
  if (!WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    return 1;
  }
  const HANDLE code = CreateFileW((path + L".exitcode").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (code == INVALID_HANDLE_VALUE) return 0;
  const ventiq::win::UniqueHandle codeFile(code);
  char text[16] = {};
  DWORD read = 0;
  ReadFile(codeFile.Get(), text, sizeof text - 1, &read, nullptr);
  return std::atoi(text);
}
