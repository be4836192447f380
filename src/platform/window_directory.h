// The windowing operations that work from any thread hands to the main thread: finding a window
// by its label, bringing it forward, and reading, loading or running script in its web view.
#pragma once

#include <functional>
#include <optional>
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
  // The URL of the web view's top-level document (of the one being loaded, once a load has
  // started); nothing before the first load or once the window has closed.
  virtual std::optional<std::string> current_url() = 0;
  // Starts loading `url` as the top-level document, under the same navigation rules as a page's
  // own navigation. Fails once the window has closed.
  virtual Result<void> load_url(std::string_view url) = 0;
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
