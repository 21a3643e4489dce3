// Holds a file open as Windows' loader holds a DLL that a process has loaded:
// others may read it but neither write nor replace it. Wine's loader keeps no
// such lock, so the setup's tests stand this in for a running front end.
// Usage: hold_file.exe FILE READY-FILE STOP-FILE
// Creates READY-FILE once FILE is held and lets it go when STOP-FILE appears.
#include <windows.h>

#include "core/win/owners.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HANDLE opened = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return 1;
  const ventiq::win::UniqueHandle held(opened);
  {
    const HANDLE ready =
        CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    const ventiq::win::UniqueHandle readyFile(ready);
  }
  while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  return 0;
}
