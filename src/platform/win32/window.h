// A top-level window of the application: a frame whose client area its web view fills, with the
// window's events, sizes, icon and taskbar overlay translated from the system's messages.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/window.h"

namespace qv::platform::win32 {

class Win32Window;

// Makes the web view that fills `window` (a child of window.hwnd(), sized through
// set_client_area_listener), or fails with the engine's text.
using WebViewFactory = std::function<Result<std::unique_ptr<WebView>>(
    Win32Window& window, WebViewDescription description)>;

// What the application lends each of its windows; it outlives them.
struct WindowServices {
  HICON default_icon = nullptr;      // the icon of a window that sets none; null: the system's
  ITaskbarList4* taskbar = nullptr;  // null: no taskbar to lay overlays on
  std::function<void(Win32Window&)> destroyed;  // the window has gone; main thread
};

class Win32Window final : public Window {
  struct Key {};

 public:
  // The window, not shown yet, with its client area at the description's inner size (logical
  // pixels scaled to the screen's resolution). Main thread.
  static Result<std::unique_ptr<Win32Window>> create(WindowDescription description,
                                                     WindowServices services);
  Win32Window(Key, WindowDescription description, WindowServices services);
  // Destroys the window, if it is still there, without telling anyone.
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  void attach_web_view(std::unique_ptr<WebView> web_view) { web_view_ = std::move(web_view); }
  // Shows the window for the first time and brings it to the front with the keyboard focus.
  void show_and_focus();
  // Null once the window has been destroyed.
  HWND hwnd() const { return hwnd_; }
  // What the web view filling the client area is told.
  struct ClientArea {
    SIZE size;       // physical pixels
    bool minimized;  // nothing of it is on the screen
  };
  // Told whenever the client area's size or visibility changes.
  void set_client_area_listener(std::function<void(ClientArea)> listener) {
    client_area_listener_ = std::move(listener);
  }
  // Told whenever the window itself gets the keyboard focus, to pass it on into the web view.
  void set_keyboard_focus_listener(std::function<void()> listener) {
    keyboard_focus_listener_ = std::move(listener);
  }
  // Whether the window itself has the keyboard focus now.
  bool has_keyboard_focus() const { return hwnd_ != nullptr && GetFocus() == hwnd_; }

  // Window.
  std::string_view label() const override { return description_.label; }
  std::string title() const override { return description_.title; }
  Size inner_size() const override;
  bool is_focused() const override;
  bool is_minimized() const override;
  Result<void> set_title(std::string_view title) override;
  Result<void> set_overlay_icon(const OverlayImage& image) override;
  Result<void> remove_overlay_icon() override;
  void add_event_listener(WindowEventListener listener) override;
  WebView& web_view() override { return *web_view_; }
  Result<void> unminimize() override;
  Result<void> show() override;
  Result<void> focus() override;

 private:
  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void emit(WindowEvent event);
  Result<void> check_open() const;
  UINT dpi() const;

  WindowDescription description_;
  WindowServices services_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<WebView> web_view_;
  std::vector<WindowEventListener> listeners_;
  std::function<void(ClientArea)> client_area_listener_;
  std::function<void()> keyboard_focus_listener_;
  bool focused_ = false;
};

}  // namespace qv::platform::win32
