// Root-relative portal links: the check that admits only a path on the portal itself, and the
// operation that brings the main window forward and moves its page to such a path.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

// The path, query and fragment of `text` in the URL parser's normal form, or nothing unless
// `text` is a root-relative path free of backslashes and control characters whose normal form
// is still root-relative. Ill-formed UTF-8 is refused rather than repaired, so what the page
// receives is what the caller checked.
std::optional<std::string> normalize_portal_href(std::string_view text);

// The page script that moves the portal to `normalized_href` through the bridge object's
// navigate, or by assigning the location when the bridge is missing or throws.
std::string navigation_script(std::string_view normalized_href);

// The operations navigate_main_window needs of one web-view window.
class WebViewWindow {
 public:
  virtual ~WebViewWindow() = default;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> focus() = 0;
  // Starts the evaluation; `done` receives its outcome later, on the main thread.
  virtual void evaluate_script(std::string script, std::function<void(Result<void>)> done) = 0;
};

// The operations navigate_main_window needs of the windowing platform.
class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  // Runs `task` on the main thread: at once when called there, otherwise queued to its loop.
  virtual void run_on_main_thread(std::function<void()> task) = 0;
  // The window with this label, or null. Main thread only; valid until the task returns.
  virtual WebViewWindow* find_window(std::string_view label) = 0;
};

// Checks `href` again, then brings the main window forward and navigates its page there. Callable
// from any thread; every window request runs on the main thread, in order. `windows` must
// outlive the queued work (it is the application).
void navigate_main_window(std::string_view href, WindowDirectory& windows);

}  // namespace qv
