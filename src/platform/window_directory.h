// The windowing operations that work from any thread hands to the main thread: finding a window
// by its label and bringing it forward or running script in its web view.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::platform {

class WebViewWindow {
 public:
  virtual ~WebViewWindow() = default;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> focus() = 0;
  // Starts evaluating `script` in the top-level document; `done` receives its outcome later, on
  // the main thread. Fails at once, through `done`, once the window has closed.
  virtual void evaluate_script(std::string script, std::function<void(Result<void>)> done) = 0;
};

class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  // Runs `task` on the main thread: at once when called there, otherwise queued to its loop.
  virtual void run_on_main_thread(std::function<void()> task) = 0;
  // The window with this label, or null. Main thread only; valid until the task returns.
  virtual WebViewWindow* find_window(std::string_view label) = 0;
};

}  // namespace qv::platform
