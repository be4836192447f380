#include "platform/main_thread_queue.h"

#include <utility>

namespace qv::platform {

bool MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  // Woken under the lock, so that close() cannot miss work on its way to the loop.
  if (!woken_) woken_ = wake_();
  return true;
}

bool MainThreadQueue::wait_for_end(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return closed_; });
}

void MainThreadQueue::drain() {
  {
    std::lock_guard lock(mutex_);
    woken_ = false;
  }
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // A task may run a loop of its own (a modal dialog) and wait there for work queued behind
      // it: that loop must be woken for the rest, as this one cannot take it until the task ends.
      if (!tasks_.empty() && !woken_) woken_ = wake_();
    }
    task();
  }
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  ended_.notify_all();
  // The tasks are destroyed outside the lock: a dropped task may report its own loss to a
  // waiting thread.
}

}  // namespace qv::platform
