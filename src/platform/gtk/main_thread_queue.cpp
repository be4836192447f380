#include "platform/gtk/main_thread_queue.h"

#include <utility>

namespace qv::platform::gtk {

bool MainThreadQueue::post(std::function<void()> task) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
    schedule = !std::exchange(scheduled_, true);
  }
  if (schedule) {
    // The idle source keeps the queue alive until it has run.
    auto keep = std::make_unique<std::shared_ptr<MainThreadQueue>>(shared_from_this());
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainThreadQueue::drain, keep.release(), [](gpointer data) {
      std::unique_ptr<std::shared_ptr<MainThreadQueue>>(
          static_cast<std::shared_ptr<MainThreadQueue>*>(data));
    });
  }
  return true;
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // Destroyed outside the lock: a dropped task may report its own loss to a waiting thread.
}

gboolean MainThreadQueue::drain(gpointer data) {
  MainThreadQueue& queue = **static_cast<std::shared_ptr<MainThreadQueue>*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue.mutex_);
    batch.swap(queue.tasks_);
    queue.scheduled_ = false;
  }
  for (std::function<void()>& task : batch) task();
  return G_SOURCE_REMOVE;
}

}  // namespace qv::platform::gtk
