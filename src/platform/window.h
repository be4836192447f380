// A top-level window of the application with the one web view that fills it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/geometry.h"
#include "platform/overlay_image.h"
#include "platform/web_view.h"
#include "platform/window_directory.h"
#include "platform/window_event.h"

namespace qv::platform {

struct WindowDescription {
  std::string label;
  std::string title;
  Size inner_size;
  Size min_inner_size;
};

using WindowEventListener = std::function<void(const WindowEvent& event)>;

// Every operation is for the main thread only.
class Window : public WebViewWindow {
 public:
  // The label by which the application, its commands and its permissions find the window.
  virtual std::string_view label() const = 0;
  virtual std::string title() const = 0;
  // Size of the client area, which the web view covers entirely.
  virtual Size inner_size() const = 0;
  // Whether the window is the active one, holding the keyboard focus.
  virtual bool is_focused() const = 0;
  virtual bool is_minimized() const = 0;
  virtual Result<void> set_title(std::string_view title) = 0;
  // Shows `image` over the window's taskbar entry, replacing any earlier one.
  virtual Result<void> set_overlay_icon(const OverlayImage& image) = 0;
  // Removes the overlay; harmless when there is none.
  virtual Result<void> remove_overlay_icon() = 0;
  // Listeners hear every event of the window, in the order they were added.
  virtual void add_event_listener(WindowEventListener listener) = 0;
  virtual WebView& web_view() = 0;

  // WebViewWindow: unminimize, show and focus; the rest is the window's web view's.
  void evaluate_script(std::string script, std::function<void(Result<void>)> done) override {
    web_view().evaluate_script(std::move(script), std::move(done));
  }
  std::optional<std::string> current_url() override { return web_view().current_url(); }
  Result<void> load_url(std::string_view url) override { return web_view().load_url(url); }
};

}  // namespace qv::platform
