// The hidden timer form under the real window manager of the platform.
#include "plugin/win/frm_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace ventiq {
namespace {

using win::FrmTimer;

// Dispatches this thread's messages until `done` holds or the time is up.
template <typename Done>
void PumpUntil(Done done, DWORD milliseconds = 2000) {
  const DWORD start = GetTickCount();
  MSG message;
  while (!done() && GetTickCount() - start < milliseconds) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(1);
  }
}

// This thread's form; other test programs may have forms of their own at the same time.
HWND FindForm() {
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, win::kFrmTimerClass, nullptr); window != nullptr;
       window = FindWindowExW(HWND_MESSAGE, window, win::kFrmTimerClass, nullptr)) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) return window;
  }
  return nullptr;
}

TEST(FrmTimer, ticks_through_the_threads_messages_from_a_window_nobody_sees) {
  int ticks = 0;
  FrmTimer form([&] { ++ticks; });
  EXPECT_EQ(form.Window(), nullptr);  // loaded when the timer is first enabled
  EXPECT_EQ(FindForm(), nullptr);
  form.Enable(20);
  ASSERT_NE(form.Window(), nullptr);
  EXPECT_EQ(FindForm(), form.Window());  // a message-only window: never shown, never in the taskbar
  EXPECT_FALSE(IsWindowVisible(form.Window()));
  EXPECT_EQ(GetWindowThreadProcessId(form.Window(), nullptr), GetCurrentThreadId());

  PumpUntil([&] { return ticks >= 3; });
  EXPECT_GE(ticks, 3);

  form.Unload();
  EXPECT_EQ(FindForm(), nullptr);
  const int before = ticks;
  PumpUntil([] { return false; }, 200);  // ten intervals
  EXPECT_EQ(ticks, before);  // no tick after the form is gone

  form.Enable(20);  // enabling again loads a new form
  PumpUntil([&] { return ticks > before; });
  EXPECT_GT(ticks, before);
}

TEST(FrmTimer, a_tick_may_destroy_its_own_form) {
  auto form = std::make_unique<FrmTimer>(nullptr);
  int ticks = 0;
  form = std::make_unique<FrmTimer>([&] {
    ++ticks;
    form.reset();
  });
  form->Enable(10);
  PumpUntil([&] { return form == nullptr; });
  EXPECT_EQ(form, nullptr);
  PumpUntil([] { return false; }, 200);  // ten intervals
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(FindForm(), nullptr);
}

TEST(FrmTimer, a_post_from_another_thread_runs_on_the_forms_thread_when_its_message_loop_runs) {
  int posted = 0;
  DWORD ranOn = 0;
  FrmTimer form([] {}, [&] {
    ++posted;
    ranOn = GetCurrentThreadId();
  });
  EXPECT_FALSE(form.Post());  // no form before the timer is first enabled
  form.Enable(10000);
  bool accepted = false;
  std::thread other([&] { accepted = form.Post(); });
  other.join();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(posted, 0);
  PumpUntil([&] { return posted > 0; });
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(ranOn, GetCurrentThreadId());
}

TEST(FrmTimer, a_failing_tick_does_not_escape_into_the_message_loop) {
  int ticks = 0;
  FrmTimer form([&] {
    ++ticks;
    throw std::runtime_error("a failure inside the cycle");
  });
  form.Enable(10);
  PumpUntil([&] { return ticks >= 2; });
  EXPECT_GE(ticks, 2);
}

}  // namespace
}  // namespace ventiq
