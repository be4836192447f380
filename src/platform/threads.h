// The application's threads: the main thread, which alone touches windows, and the background
// tasks beside it, which the application's end cuts short and waits for.
#pragma once

#include <functional>
#include <memory>

#include "platform/main_thread_port.h"

namespace qv::platform {

class Threads {
 public:
  virtual ~Threads() = default;
  // Runs `task` on the main thread: at once when called there, otherwise queued to the event
  // loop. Tasks queued when the loop has ended are dropped unrun. Any thread.
  virtual void run_on_main_thread(std::function<void()> task) = 0;
  virtual bool is_main_thread() const = 0;
  // Starts `task` on the background task runtime; nothing waits for it while the event loop runs.
  // When the loop ends, the task's waits for the main thread fail, the port's wait_for_end
  // returns and its HTTP requests end; run() then waits for the task to return. Any thread.
  virtual void spawn(std::function<void()> task) = 0;
  // The main thread's queue for a background task to keep: unlike the application itself it may
  // be used after the event loop has ended (it then drops the work). Any thread.
  virtual std::shared_ptr<MainThreadPort> main_thread_port() = 0;
};

}  // namespace qv::platform
