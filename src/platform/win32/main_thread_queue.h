// Work handed to the main thread from any thread: queued here and run, in the order it came, when
// the main thread's message loop dispatches the message posted to wake it.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/main_thread_port.h"

namespace qv::platform::win32 {

class MainThreadQueue final : public MainThreadPort {
 public:
  // `window` (a message-only window of the main thread) gets `message` when there is work; its
  // window procedure calls drain().
  MainThreadQueue(HWND window, UINT message);

  // Queues `task`; false, with the task dropped, once the queue is closed. Any thread.
  bool post(std::function<void()> task) override;
  bool wait_for_end(std::chrono::milliseconds timeout) override;
  // Runs what has been queued. Main thread.
  void drain();
  // Drops what is still queued and refuses everything after. Main thread, once the loop has ended.
  void close();

 private:
  const HWND window_;
  const UINT message_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
  // A wake-up message is on its way, so later work needs none of its own.
  bool woken_ = false;
};

}  // namespace qv::platform::win32
