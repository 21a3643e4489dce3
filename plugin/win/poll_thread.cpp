#include "plugin/win/poll_thread.h"

#include <deque>
#include <system_error>
#include <utility>

#include "core/win/owners.h"

namespace ventiq::win {

// What the front-end thread and the worker share. Both hold it; the last to
// let go frees it, so that neither waits for the other. The lock is held for a
// few instructions only, never across a job or a call out.
struct PollThread::Channel {
  struct Job {
    std::function<void()> job;
    std::function<void()> finished;
    HWND window = nullptr;  // the form to tell when it has run
  };
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE work = CONDITION_VARIABLE_INIT;
  std::deque<Job> jobs;
  std::deque<std::function<void()>> finished;
  bool letGo = false;
  bool threadRunning = false;
};

namespace {

class Exclusive {
 public:
  explicit Exclusive(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Exclusive() { ReleaseSRWLockExclusive(&lock_); }
  Exclusive(const Exclusive&) = delete;
  Exclusive& operator=(const Exclusive&) = delete;

 private:
  SRWLOCK& lock_;
};

}  // namespace

PollThread::PollThread(std::function<HWND()> window)
    : window_(std::move(window)), channel_(std::make_shared<Channel>()) {}

PollThread::~PollThread() { LetGo(); }

void PollThread::Run(std::function<void()> job, std::function<void()> finished) {
  const HWND window = window_ ? window_() : nullptr;
  bool start = false;
  {
    const Exclusive locked(channel_->lock);
    if (channel_->letGo) return;
    channel_->jobs.push_back({std::move(job), window != nullptr ? std::move(finished) : nullptr, window});
    start = !channel_->threadRunning;
    channel_->threadRunning = true;
  }
  WakeConditionVariable(&channel_->work);
  if (!start) return;
  // The thread holds the channel as its own; it is handed over only once the thread runs.
  auto held = std::make_unique<std::shared_ptr<Channel>>(channel_);
  UniqueHandle thread(CreateThread(nullptr, 0, &PollThread::ThreadProcedure, held.get(), 0, nullptr));
  if (!thread) {
    const DWORD error = GetLastError();
    const Exclusive locked(channel_->lock);
    channel_->jobs.clear();
    channel_->threadRunning = false;
    throw std::system_error(static_cast<int>(error), std::system_category(), "CreateThread");
  }
  static_cast<void>(held.release());
}

void PollThread::RunFinished() {
  for (;;) {
    std::function<void()> finished;
    {
      const Exclusive locked(channel_->lock);
      if (channel_->letGo || channel_->finished.empty()) return;
      finished = std::move(channel_->finished.front());
      channel_->finished.pop_front();
    }
    // It may let this worker go, or give it jobs: nothing of the queue is held here.
    if (finished) finished();
  }
}

void PollThread::LetGo() {
  {
    const Exclusive locked(channel_->lock);
    channel_->letGo = true;
    channel_->finished.clear();
  }
  WakeConditionVariable(&channel_->work);
}

DWORD WINAPI PollThread::ThreadProcedure(LPVOID parameter) {
  const std::unique_ptr<std::shared_ptr<Channel>> held(static_cast<std::shared_ptr<Channel>*>(parameter));
  Channel& channel = **held;
  for (;;) {
    Channel::Job job;
    {
      const Exclusive locked(channel.lock);
      while (channel.jobs.empty() && !channel.letGo) {
        SleepConditionVariableSRW(&channel.work, &channel.lock, INFINITE, 0);
      }
      if (channel.jobs.empty()) {
        channel.threadRunning = false;
        return 0;
      }
      job = std::move(channel.jobs.front());
      channel.jobs.pop_front();
    }
    try {
      if (job.job) job.job();
    } catch (...) {
      // A job that fails (out of memory) is over; its `finished` still tells so.
    }
    if (!job.finished) continue;
    bool tell = false;
    {
      const Exclusive locked(channel.lock);
      if (!channel.letGo) {
        tell = channel.finished.empty();
        channel.finished.push_back(std::move(job.finished));
      }
    }
    // One message for any number of finished jobs; a form that is gone takes none.
    if (tell) PostMessageW(job.window, kJobsFinished, 0, 0);
  }
}

}  // namespace ventiq::win
