// VentiqConfig.exe: one window, frmMain, and only one copy of it at a time.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "config/win/config_platform.h"
#include "config/win/frm_main_window.h"
#include "config/win/version.h"
#include "core/module_path.h"
#include "core/win/owners.h"
#ifdef VENTIQ_STARTUP_PROBE
#include "config/bench/startup_probe.h"
#endif

namespace {

// Marks the running copy for the user's session; a second copy sees it and ends.
constexpr wchar_t kInstanceMark[] = L"Local\\Ventiq.VentiqConfig.Running";

// COM on the window's thread, for the speech object and the shell's start of the keyboard.
class Apartment {
 public:
  Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~Apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;

 private:
  HRESULT result_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  using namespace ventiq;
  const win::UniqueHandle running(CreateMutexW(nullptr, FALSE, kInstanceMark));
  // The running copy is left alone: this one shows nothing and ends. A copy
  // running elevated made the mark with a security that a normal copy may not
  // open: that too is a copy running.
  const DWORD made = GetLastError();
  if ((running && made == ERROR_ALREADY_EXISTS) || (!running && made == ERROR_ACCESS_DENIED)) return 0;

  // A failure here is ignored; the window's controls then fail to appear.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_ANIMATE_CLASS};
  InitCommonControlsEx(&controls);

  win::ConfigPlatform platform;
  win::FrmMainWindow window(instance, platform, SettingsFilePath(),
                            {VENTIQ_VERSION_MAJOR, VENTIQ_VERSION_MINOR, VENTIQ_VERSION_REVISION}, platform.Profile());
  if (!window.Create()) return 1;
  ShowWindow(window.Handle(), show);
  // Painted before the posted start-up work (the speech object, the hidden
  // pages) runs: posted messages come before WM_PAINT.
  UpdateWindow(window.Handle());
#ifdef VENTIQ_STARTUP_PROBE
  bench::SignalFirstPaint(window.Handle());
#endif
  // COM is first needed by the speech object, made from the message loop
  // below; starting it is left until the window is painted. The window
  // releases the speech object when it is destroyed, inside the loop.
  const Apartment apartment;

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.TranslateDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
