#include "plugin/win/frm_timer.h"

#include "core/win/own_module_win32.h"
#include "plugin/win/poll_thread.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace ventiq::win {
namespace {

constexpr UINT_PTR kTmrEvents = 1;
constexpr UINT kPosted = WM_APP + 1;

constinit INIT_ONCE g_classOnce = INIT_ONCE_STATIC_INIT;
constinit std::atomic<bool> g_classRegistered{false};

// Nothing may escape into the front end's message loop.
void RunGuarded(const std::function<void()>& handler) {
  if (!handler) return;
  try {
    const std::function<void()> copy = handler;
    copy();
  } catch (...) {
  }
}

}  // namespace

FrmTimer::FrmTimer(std::function<void()> tmrEventsTimer, std::function<void()> posted,
                   std::function<void()> jobsFinished)
    : tmrEventsTimer_(std::move(tmrEventsTimer)),
      posted_(std::move(posted)),
      jobsFinished_(std::move(jobsFinished)) {}

FrmTimer::~FrmTimer() { Unload(); }

void FrmTimer::Unload() {
  if (window_ == nullptr) return;
  KillTimer(window_, kTmrEvents);
  // Messages still queued for the window go with it.
  DestroyWindow(std::exchange(window_, nullptr));
}

BOOL CALLBACK FrmTimer::RegisterWindowClass(PINIT_ONCE, PVOID failed, PVOID*) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &FrmTimer::WindowProcedure;
  windowClass.hInstance = OwnModule();
  windowClass.lpszClassName = kFrmTimerClass;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    *static_cast<DWORD*>(failed) = GetLastError();
    return FALSE;
  }
  g_classRegistered = true;
  return TRUE;
}

void FrmTimer::UnregisterWindowClass() {
  if (g_classRegistered.exchange(false)) UnregisterClassW(kFrmTimerClass, OwnModule());
}

void FrmTimer::Enable(std::uint32_t intervalMilliseconds) {
  if (window_ == nullptr) {
    // A failed registration leaves the once open, for the next form to try again.
    DWORD failure = ERROR_SUCCESS;
    if (!InitOnceExecuteOnce(&g_classOnce, &FrmTimer::RegisterWindowClass, &failure, nullptr)) {
      throw std::system_error(static_cast<int>(failure), std::system_category(), "RegisterClassExW");
    }
    window_ = CreateWindowExW(0, kFrmTimerClass, L"FrmTimer", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, OwnModule(),
                              nullptr);
    if (window_ == nullptr) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateWindowExW");
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  if (SetTimer(window_, kTmrEvents, intervalMilliseconds, nullptr) == 0) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "SetTimer");
  }
}

bool FrmTimer::Post() { return window_ != nullptr && PostMessageW(window_, kPosted, 0, 0) != FALSE; }

LRESULT CALLBACK FrmTimer::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_TIMER && wParam == kTmrEvents) || message == kPosted || message == kJobsFinished) {
    // The handler may end with this form destroyed (the last object went
    // meanwhile), so it runs from a copy and nothing of the form is touched
    // afterwards.
    if (auto* form = reinterpret_cast<FrmTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      RunGuarded(message == kPosted         ? form->posted_
                 : message == kJobsFinished ? form->jobsFinished_
                                            : form->tmrEventsTimer_);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ventiq::win
