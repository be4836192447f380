// A pop-up that page content opened with a new-window request the new-window hook let through
// (a sign-in page): a related web view, so the page keeps window.opener, in a window of its own
// that appears when the page is ready and goes when the page closes itself or the user closes it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace qv::platform::gtk {

class GtkToolkitDelegate;

class PopupWindow {
 public:
  PopupWindow(GtkToolkitDelegate& app, WebKitWebView* opener, std::string label);
  ~PopupWindow();
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  WebKitWebView* web_view() const { return view_.get(); }
  const std::string& label() const { return label_; }
  // The web view that opened it, for identity only (it may be gone): the engine gives the pop-up
  // that view's user content, its script messages included.
  const WebKitWebView* opener() const { return opener_; }

 private:
  static void on_ready_to_show(WebKitWebView* view, gpointer self);
  static void on_close(WebKitWebView* view, gpointer self);
  static void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  GtkToolkitDelegate& app_;
  std::string label_;
  const WebKitWebView* opener_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<GtkWindow> window_;
  bool gone_ = false;
};

}  // namespace qv::platform::gtk
