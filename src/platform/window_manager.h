// The application's windows: making one with its web view, and finding one by its label.
#pragma once

#include <string_view>

#include "base/result.h"
#include "platform/web_view.h"
#include "platform/window.h"
#include "platform/window_directory.h"

namespace qv::platform {

class WindowManager : public WindowDirectory {
 public:
  // Creates a window with its web view, shown and focused, which starts loading the start URL.
  // Labels are unique. Main thread.
  virtual Result<Window*> create_window(WindowDescription window, WebViewDescription web_view) = 0;
  // The window with this label, or null. Main thread; valid until control returns to the loop.
  Window* find_window(std::string_view label) override = 0;
};

}  // namespace qv::platform
