#include "platform/win32/main_thread_queue.h"

#include <utility>

namespace qv::platform::win32 {

MainThreadQueue::MainThreadQueue(HWND window, UINT message) : window_(window), message_(message) {}

bool MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  if (!woken_) {
    // Posted under the lock, so that close() cannot miss work on its way to the loop.
    woken_ = PostMessageW(window_, message_, 0, 0) != FALSE;
  }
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
  // One at a time, so that work queued behind a task that ends the application is dropped.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      // A task may run a loop of its own (a modal dialog) and wait there for work queued behind
      // it: that loop must be woken for the rest, as this one cannot take it until the task ends.
      if (!tasks_.empty() && !woken_) woken_ = PostMessageW(window_, message_, 0, 0) != FALSE;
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

}  // namespace qv::platform::win32
