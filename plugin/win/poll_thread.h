#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "plugin/poll_worker.h"

namespace ventiq::win {

// The message that tells the hidden form that jobs of its thread's worker
// have finished: the form then runs their `finished` (RunFinished).
inline constexpr UINT kJobsFinished = WM_APP + 2;

// A thread of the plug-in's own for one front-end thread: its jobs run there,
// one at a time in order, and the `finished` of each comes back to the
// front-end thread as kJobsFinished to the window that `window` names.
// Nothing of this object makes the front-end thread wait: a job is queued in
// a few instructions, the thread is not joined, and letting it go only drops
// the `finished` still to come. The thread starts with the first job and ends
// once it is let go and its queue is done.
class PollThread final : public PollWorker {
 public:
  // `window` is asked on the front-end thread, at every job given, for the
  // form to tell; a job given without a form gets no `finished`.
  explicit PollThread(std::function<HWND()> window);
  // Lets go.
  ~PollThread() override;
  PollThread(const PollThread&) = delete;
  PollThread& operator=(const PollThread&) = delete;

  // Queues the job. Throws std::system_error when the thread cannot be started.
  void Run(std::function<void()> job, std::function<void()> finished) override;
  // On the front-end thread, for kJobsFinished: the finished jobs' `finished`, in order.
  void RunFinished();
  // No `finished` runs from here on, and no message is posted; the thread
  // ends after the jobs already given (the exchange in flight among them).
  void LetGo();

 private:
  struct Channel;
  static DWORD WINAPI ThreadProcedure(LPVOID parameter);

  std::function<HWND()> window_;
  std::shared_ptr<Channel> channel_;
};

}  // namespace ventiq::win
