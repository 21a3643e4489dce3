// Ventiq Config's window and first page made from the same dialog templates,
// with the tab strip's texts and nothing more: no settings, pictures, fonts,
// layout or hidden pages. Beside Ventiq Config in the start-up benchmark it
// shows what the program's own start-up adds to what its window's standard
// controls cost to make and paint.
#include <windows.h>
#include <commctrl.h>

#include "config/bench/startup_probe.h"
#include "config/win/frm_main_ids.h"
#include "config/win/tab_texts.h"

namespace {

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return FALSE;
}

INT_PTR CALLBACK PageProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_ANIMATE_CLASS};
  InitCommonControlsEx(&controls);
  const HWND window = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_FRM_MAIN), nullptr, &DialogProcedure, 0);
  if (window == nullptr) return 1;
  const HWND tab = GetDlgItem(window, IDC_TAB_STRIP);
  int index = 0;
  for (const wchar_t* text : ventiq::win::kTabTexts) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text);
    TabCtrl_InsertItem(tab, index++, &item);
  }
  const HWND page = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PIC_CONTAINER1), window, &PageProcedure, 0);
  if (page == nullptr) return 1;
  RECT display{};
  GetWindowRect(tab, &display);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&display), 2);
  TabCtrl_AdjustRect(tab, FALSE, &display);
  SetWindowPos(page, HWND_TOP, display.left, display.top, display.right - display.left, display.bottom - display.top,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return ventiq::bench::ShowAndRun(window, show);
}
