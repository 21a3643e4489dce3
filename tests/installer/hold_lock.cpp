// Holds a named mutex as a running setup or uninstaller holds the setup's
// lock, so that a test can show that a setup started meanwhile waits.
// Usage: hold_lock.exe NAME READY-FILE STOP-FILE
// Creates READY-FILE once the mutex is held and lets it go when STOP-FILE appears.
#include <windows.h>

#include "core/win/owners.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const ventiq::win::UniqueHandle lock(CreateMutexW(nullptr, TRUE, argv[1]));
  if (!lock || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  {
    const HANDLE ready =
        CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    const ventiq::win::UniqueHandle readyFile(ready);
  }
  while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  ReleaseMutex(lock.Get());
  return 0;
}
