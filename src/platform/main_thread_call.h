// Running work on the main thread and waiting for its result, from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/result.h"
#include "platform/main_thread_port.h"
#include "platform/threads.h"

namespace qv::platform {

inline constexpr char kEventLoopGone[] = "the event loop is not running";

namespace detail {

// Hands `work` over with `post` and waits for its result; a failure when the work is dropped unrun.
template <class T, class Post>
Result<T> call_and_wait(Post&& post, std::function<Result<T>()> work) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Result<T>> result;

    void put(Result<T> value) {
      {
        std::lock_guard lock(mutex);
        if (!result) result.emplace(std::move(value));
      }
      ready.notify_all();
    }
  };
  // Whether it ran or was dropped, the task leaves a result behind when it is destroyed.
  struct Task {
    std::shared_ptr<Slot> slot;
    std::function<Result<T>()> work;
    Task(std::shared_ptr<Slot> s, std::function<Result<T>()> w)
        : slot(std::move(s)), work(std::move(w)) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
      if (slot) slot->put(fail(kEventLoopGone));
    }
  };

  auto slot = std::make_shared<Slot>();
  auto task = std::make_shared<Task>(slot, std::move(work));
  post([task] { task->slot->put(task->work()); });
  task.reset();

  std::unique_lock lock(slot->mutex);
  slot->ready.wait(lock, [&] { return slot->result.has_value(); });
  return std::move(*slot->result);
}

}  // namespace detail

// Runs `work` on the main thread (at once when called there) and returns its result. When the
// loop drops the work unrun because it has ended, the result is a failure instead of a wait
// that never ends.
template <class T>
Result<T> call_on_main_thread(Threads& threads, std::function<Result<T>()> work) {
  if (threads.is_main_thread()) return work();
  return detail::call_and_wait<T>(
      [&threads](std::function<void()> task) { threads.run_on_main_thread(std::move(task)); },
      std::move(work));
}

// The same through a port, for a background task that may outlive the application: the work
// runs only while the event loop does, so it may use the application. Never from the main thread,
// which would wait for itself.
template <class T>
Result<T> call_on_main_thread(MainThreadPort& port, std::function<Result<T>()> work) {
  return detail::call_and_wait<T>(
      [&port](std::function<void()> task) { port.post(std::move(task)); }, std::move(work));
}

}  // namespace qv::platform
