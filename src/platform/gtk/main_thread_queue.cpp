#include "platform/gtk/main_thread_queue.h"

#include <utility>

namespace qv::platform::gtk {
namespace {

using Keep = std::shared_ptr<MainThreadQueue>;

}  // namespace

MainThreadQueue::~MainThreadQueue() {
  // A source still attached holds a reference, so none is left by now.
  if (source_ != nullptr) g_source_unref(source_);
}

bool MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.push_back(std::move(task));
  if (source_ == nullptr) {
    // Attached under the lock, so that close() cannot miss a source on its way to the loop.
    source_ = g_idle_source_new();
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    g_source_set_callback(source_, &MainThreadQueue::drain, new Keep(shared_from_this()),
                          [](gpointer data) { delete static_cast<Keep*>(data); });
    g_source_attach(source_, nullptr);
  }
  return true;
}

bool MainThreadQueue::wait_for_end(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, timeout, [this] { return closed_; });
}

void MainThreadQueue::close() {
  const Keep self = shared_from_this();  // taking the source off may drop the last other reference
  std::deque<std::function<void()>> dropped;
  GSource* source = nullptr;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
    source = std::exchange(source_, nullptr);
  }
  ended_.notify_all();
  if (source != nullptr) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  // Tasks are destroyed outside the lock: a dropped task may report its own loss to a waiting
  // thread.
}

gboolean MainThreadQueue::drain(gpointer data) {
  MainThreadQueue& queue = **static_cast<Keep*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue.mutex_);
    batch.swap(queue.tasks_);
    // This source is done; work posted from here on gets a new one.
    if (queue.source_ != nullptr) g_source_unref(std::exchange(queue.source_, nullptr));
  }
  for (std::function<void()>& task : batch) task();
  return G_SOURCE_REMOVE;
}

}  // namespace qv::platform::gtk
