#include "platform/gtk/main_thread_wakeup.h"

#include <utility>

namespace qv::platform::gtk {

void MainThreadWakeup::stop() {
  GSource* source = nullptr;
  {
    std::lock_guard lock(mutex_);
    source = std::exchange(source_, nullptr);
  }
  if (source != nullptr) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

bool MainThreadWakeup::wake() {
  std::lock_guard lock(mutex_);
  if (source_ != nullptr) return true;
  // Attached under the lock, so that stop() cannot miss a source on its way to the loop.
  source_ = g_idle_source_new();
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_set_callback(source_, &MainThreadWakeup::on_idle, this, nullptr);
  g_source_attach(source_, nullptr);
  return true;
}

gboolean MainThreadWakeup::on_idle(gpointer data) {
  auto& wakeup = *static_cast<MainThreadWakeup*>(data);
  {
    std::lock_guard lock(wakeup.mutex_);
    // This source is done; work that comes from here on gets a new one.
    if (wakeup.source_ != nullptr) g_source_unref(std::exchange(wakeup.source_, nullptr));
  }
  wakeup.drain_();
  return G_SOURCE_REMOVE;
}

}  // namespace qv::platform::gtk
