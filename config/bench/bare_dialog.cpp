// A dialog program that does nothing but show its window, as a yardstick for
// Ventiq Config's start-up.
#include <windows.h>
#include <commctrl.h>

#include "config/bench/startup_probe.h"

namespace {

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) DestroyWindow(window);
  if (message == WM_CLOSE) DestroyWindow(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  const HWND window = CreateDialogParamW(instance, MAKEINTRESOURCEW(1), nullptr, &DialogProcedure, 0);
  if (window == nullptr) return 1;
  return ventiq::bench::ShowAndRun(window, show);
}
