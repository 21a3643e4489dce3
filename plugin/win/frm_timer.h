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
  explicit FrmTimer(std::function<void()> tmrEventsTimer);
  ~FrmTimer() override;
  FrmTimer(const FrmTimer&) = delete;
  FrmTimer& operator=(const FrmTimer&) = delete;

  // Throws std::system_error when the window cannot be made.
  void Enable(std::uint32_t intervalMilliseconds) override;
  // Stops the timer and destroys the window; enabling again makes a new one.
  void Unload();
  HWND Window() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::function<void()> tmrEventsTimer_;
  HWND window_ = nullptr;
};

}  // namespace ventiq::win
