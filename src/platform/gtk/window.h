// A GtkWindow filled by one web view: title, sizes, focus and state, window events, and the
// taskbar overlay drawn over the window icon (what X11 taskbars show).
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/find_bar.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/profile_context.h"
#include "platform/gtk/web_view_host.h"
#include "platform/window.h"

namespace qv::platform::gtk {

class GtkToolkitDelegate;

class GtkToplevelWindow final : public Window {
 public:
  // Builds the window and its web view, then shows the window and starts the first load.
  GtkToplevelWindow(GtkToolkitDelegate& app, WindowDescription window, ProfileContext& profile,
                    WebViewDescription web_view);
  ~GtkToplevelWindow() override;
  GtkToplevelWindow(const GtkToplevelWindow&) = delete;
  GtkToplevelWindow& operator=(const GtkToplevelWindow&) = delete;

  std::string_view label() const override { return label_; }
  std::string title() const override;
  Size inner_size() const override;
  bool is_focused() const override;
  bool is_minimized() const override { return minimized_; }
  Result<void> set_title(std::string_view title) override;
  Result<void> set_overlay_icon(const OverlayImage& image) override;
  Result<void> remove_overlay_icon() override;
  void add_event_listener(WindowEventListener listener) override;
  WebView& web_view() override { return *web_view_; }
  Result<void> unminimize() override;
  Result<void> show() override;
  Result<void> focus() override;

  const WebViewHost& host() const { return *web_view_; }
  // Destroys the window unless it is gone already.
  void close();

 private:
  static void on_active_changed(GtkWindow* window, GParamSpec*, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_scale_factor_changed(GtkWidget* widget, GParamSpec*, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  void emit(const WindowEvent& event);
  Result<void> alive() const;
  // Ctrl+F and the keys for the next and previous match; the bar is made the first time.
  void find(WindowAction action);

  GtkToolkitDelegate& app_;
  std::string label_;
  GObjectPtr<GtkWindow> window_;
  std::unique_ptr<WebViewHost> web_view_;
  // The web view, and under it the find bar once there is one.
  GtkBox* content_ = nullptr;
  std::unique_ptr<FindBar> find_bar_;
  std::vector<WindowEventListener> listeners_;
  GdkRectangle last_geometry_{};
  bool minimized_ = false;
  bool destroyed_ = false;
};

}  // namespace qv::platform::gtk
