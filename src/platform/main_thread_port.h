// A way to hand work to the main thread that stays usable after the application has gone, for
// background tasks that may outlive it.
#pragma once

#include <chrono>
#include <functional>

namespace qv::platform {

class MainThreadPort {
 public:
  virtual ~MainThreadPort() = default;
  // Queues `task` for the main thread's event loop. Once the loop has ended the task is dropped
  // (destroyed unrun) and the answer is false. Any thread, also after the application is gone.
  virtual bool post(std::function<void()> task) = 0;
  // Waits until the event loop has ended or `timeout` has passed; true once it has ended. For a
  // background task that waits, so that the application's end cuts the wait short. Any thread
  // but the main thread.
  virtual bool wait_for_end(std::chrono::milliseconds timeout) = 0;
};

}  // namespace qv::platform
