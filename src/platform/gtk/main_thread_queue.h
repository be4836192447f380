// Work handed to the main thread from any thread, run by the GLib main loop in the order it came.
#pragma once

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/main_thread_port.h"

namespace qv::platform::gtk {

class MainThreadQueue final : public MainThreadPort,
                              public std::enable_shared_from_this<MainThreadQueue> {
 public:
  ~MainThreadQueue() override;

  // Queues `task`; false, with the task dropped, once the queue is closed. Any thread.
  bool post(std::function<void()> task) override;
  bool wait_for_end(std::chrono::milliseconds timeout) override;
  // Drops what is still queued, takes its source off the main loop and refuses everything after.
  // Main thread, once the loop has ended.
  void close();

 private:
  static gboolean drain(gpointer queue);

  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
  // The idle source that will drain the queue, while one is attached; it keeps the queue alive.
  GSource* source_ = nullptr;
};

}  // namespace qv::platform::gtk
