#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "plugin/mod_tms.h"

namespace ventiq::win {

inline constexpr wchar_t kFrmTimerClass[] = L"VentiqFrmTimer";

// The hidden form that carries the poll timer: a message-only window on the
// creating thread, so it is never visible and never in the taskbar, and its
// WM_TIMER arrives through that thread's message loop. The window is made
// when the timer is first enabled and goes with this object.
class FrmTimer final : public PollTimer {
 public:
  // `tmrEventsTimer` runs at every tick; `posted` once for every Post;
  // `jobsFinished` for every kJobsFinished that the thread's worker posts.
  explicit FrmTimer(std::function<void()> tmrEventsTimer, std::function<void()> posted = nullptr,
                    std::function<void()> jobsFinished = nullptr);
  ~FrmTimer() override;
  FrmTimer(const FrmTimer&) = delete;
  FrmTimer& operator=(const FrmTimer&) = delete;

  // Throws std::system_error when the window cannot be made.
  void Enable(std::uint32_t intervalMilliseconds) override;
  // Stops the timer and destroys the window; enabling again makes a new one.
  void Unload();
  // From any thread: the form's own thread runs `posted` when its message loop
  // next runs. False when there is no form.
  bool Post();
  HWND Window() const { return window_; }

  // The window class is registered once for the module, at the first form,
  // and stays while the module is loaded: one thread's unregistering could
  // otherwise fall between another thread's finding it registered and its
  // making a window of it. The module's unloading calls this.
  static void UnregisterWindowClass();

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Runs once per module; `failed` receives the error when it fails.
  static BOOL CALLBACK RegisterWindowClass(PINIT_ONCE, PVOID failed, PVOID*);

  std::function<void()> tmrEventsTimer_;
  std::function<void()> posted_;
  std::function<void()> jobsFinished_;
  HWND window_ = nullptr;
};

}  // namespace ventiq::win
