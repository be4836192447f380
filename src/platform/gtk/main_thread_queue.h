// Work handed to the main thread from any thread, run by the GLib main loop in the order it came.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/main_thread_port.h"

namespace qv::platform::gtk {

class MainThreadQueue final : public MainThreadPort,
                              public std::enable_shared_from_this<MainThreadQueue> {
 public:
  // Queues `task`; false, with the task dropped, once the queue is closed. Any thread.
  bool post(std::function<void()> task) override;
  // Drops what is still queued and refuses everything after. Main thread, once the loop has ended.
  void close();

 private:
  static gboolean drain(gpointer queue);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
  bool scheduled_ = false;
};

}  // namespace qv::platform::gtk
