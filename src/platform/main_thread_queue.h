// Work handed to the main thread from any thread: queued here and run, in the order it came, when
// the toolkit's loop calls drain() after it was woken. The queue is the application's; only the
// wake-up is the toolkit's.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/main_thread_port.h"

namespace qv::platform {

class MainThreadQueue final : public MainThreadPort {
 public:
  // `wake` asks the main thread's loop to call drain() soon and says whether it will. It is
  // called under the queue's lock (so never at the same time as itself) and never after close().
  explicit MainThreadQueue(std::function<bool()> wake) : wake_(std::move(wake)) {}

  // Queues `task`; false, with the task dropped, once the queue is closed. Any thread.
  bool post(std::function<void()> task) override;
  bool wait_for_end(std::chrono::milliseconds timeout) override;
  // Runs what has been queued, one task at a time, so that work queued behind a task that closes
  // the queue is dropped. Main thread.
  void drain();
  // Drops what is still queued and refuses everything after. Main thread, once the loop has ended
  // (or the application ends itself).
  void close();

 private:
  const std::function<bool()> wake_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
  // A wake-up is on its way, so later work needs none of its own.
  bool woken_ = false;
};

}  // namespace qv::platform
