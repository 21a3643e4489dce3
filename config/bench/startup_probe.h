#pragma once

// For the start-up benchmark only: a program built with this tells the
// benchmark, through the event that VENTIQ_STARTUP_PAINTED names, that its
// window and every control on it have been painted once.
#include <windows.h>

namespace ventiq::bench {

inline void SignalFirstPaint(HWND window) {
  // Whatever is still to paint, the window's controls included, is painted now.
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  GdiFlush();
  wchar_t name[128];
  const DWORD length = GetEnvironmentVariableW(L"VENTIQ_STARTUP_PAINTED", name, 128);
  if (length == 0 || length >= 128) return;
  if (const HANDLE painted = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(painted);
    CloseHandle(painted);
  }
}

// The yardsticks' start and loop: shows the dialog, paints it, signals, and
// runs until it is closed.
inline int ShowAndRun(HWND window, int show) {
  ShowWindow(window, show);
  UpdateWindow(window);
  SignalFirstPaint(window);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace ventiq::bench
