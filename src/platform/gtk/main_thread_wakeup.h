// The GLib main loop's side of the application's main thread queue: an idle source that calls
// the queue's drain when work has come, attached from any thread.
#pragma once

#include <glib.h>

#include <functional>
#include <mutex>

namespace qv::platform::gtk {

class MainThreadWakeup {
 public:
  // `drain` runs on the main thread each time the loop takes a wake-up.
  explicit MainThreadWakeup(std::function<void()> drain) : drain_(std::move(drain)) {}
  ~MainThreadWakeup() { stop(); }
  MainThreadWakeup(const MainThreadWakeup&) = delete;
  MainThreadWakeup& operator=(const MainThreadWakeup&) = delete;

  // Attaches the idle source unless one is on its way. Any thread.
  bool wake();
  // Takes a wake-up still on its way off the loop, so that nothing of it runs later. Main thread,
  // once nothing wakes it any more.
  void stop();

 private:
  static gboolean on_idle(gpointer self);

  const std::function<void()> drain_;
  std::mutex mutex_;
  GSource* source_ = nullptr;
};

}  // namespace qv::platform::gtk
