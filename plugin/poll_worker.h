#pragma once

#include <functional>

namespace ventiq {

// Where the plug-in's receiver exchanges and history writes run: on a thread
// of the plug-in's own on Windows, so that the front end's thread never waits
// for the receiver or a file; at once in the tests. Jobs run one at a time, in
// the order given. A job's `finished` runs after it on the front end's
// thread, through its message loop, unless the worker was let go meanwhile.
class PollWorker {
 public:
  virtual ~PollWorker() = default;
  virtual void Run(std::function<void()> job, std::function<void()> finished = {}) = 0;
};

// Runs every job at once on the calling thread, then its `finished`.
class InlineWorker final : public PollWorker {
 public:
  void Run(std::function<void()> job, std::function<void()> finished) override {
    if (job) job();
    if (finished) finished();
  }
};

}  // namespace ventiq
