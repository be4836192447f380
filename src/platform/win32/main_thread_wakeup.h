// The Win32 message loop's side of the application's main thread queue: a message-only window of
// the main thread that a posted message wakes, whose window procedure then drains the queue.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/win32/handles.h"

namespace qv::platform::win32 {

class MainThreadWakeup {
  struct Key {};

 public:
  // The window, on the calling thread (the main thread); `drain` runs there on each wake-up.
  static Result<std::unique_ptr<MainThreadWakeup>> create(std::function<void()> drain);
  MainThreadWakeup(Key, std::function<void()> drain) : drain_(std::move(drain)) {}
  ~MainThreadWakeup();
  MainThreadWakeup(const MainThreadWakeup&) = delete;
  MainThreadWakeup& operator=(const MainThreadWakeup&) = delete;

  // Posts the wake-up message. Any thread.
  bool wake() { return PostMessageW(window_.get(), kDrainQueue, 0, 0) != FALSE; }
  // Wake-ups still on their way find nothing to do. Main thread.
  void stop() { stopped_ = true; }

 private:
  static constexpr UINT kDrainQueue = WM_APP + 1;
  static LRESULT CALLBACK message_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  const std::function<void()> drain_;
  WindowHandle window_;
  bool stopped_ = false;
};

}  // namespace qv::platform::win32
