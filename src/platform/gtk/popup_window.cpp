/*
 * Shows a page's pop-up in a GTK window that is made only once the engine says the page is ready.
 * The constructor ties the web view's signals to this object; on_ready_to_show then builds the
 * window around the view. Whether the page or the user closes it, the end is reported to the
 * toolkit delegate through popup_destroyed, and gone_ keeps later signals from touching a
 * destroyed window.
 */
#include "platform/gtk/popup_window.h"

#include "platform/gtk/toolkit_delegate.h"
#include "platform/gtk/uri_schemes.h"

namespace qv::platform::gtk {
namespace {

// Used when the page did not ask for a size.
constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 700;

}  // namespace

PopupWindow::PopupWindow(GtkToolkitDelegate& app, WebKitWebView* opener, std::string label)
    : app_(app),
      label_(std::move(label)),
      opener_(opener),
      view_(retain(WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener)))) {
  // Its calls come through the IPC scheme, under its own label for window and web view alike.
  set_caller_labels(view_.get(), label_, label_);
  g_signal_connect(view_.get(), "ready-to-show", G_CALLBACK(&on_ready_to_show), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(&on_close), this);
  g_signal_connect(view_.get(), "notify::title", G_CALLBACK(&on_title_changed), this);
}

PopupWindow::~PopupWindow() {
  // Handlers go first, so that destroying the window below cannot call on_destroy and report a
  // pop-up already being deleted.
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (!gone_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
  }
}

void PopupWindow::on_ready_to_show(WebKitWebView* view, gpointer self) {
  auto& popup = *static_cast<PopupWindow*>(self);
  if (popup.window_ || popup.gone_) return;
  popup.window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GdkRectangle geometry{0, 0, kDefaultWidth, kDefaultHeight};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  // Each side falls back by itself: a geometry of 400 by 0 opens at 400 by 700.
  gtk_window_set_default_size(popup.window_.get(),
                              geometry.width > 0 ? geometry.width : kDefaultWidth,
                              geometry.height > 0 ? geometry.height : kDefaultHeight);
  gtk_container_add(GTK_CONTAINER(popup.window_.get()), GTK_WIDGET(view));
  g_signal_connect(popup.window_.get(), "destroy", G_CALLBACK(&on_destroy), self);
  // Title changes before this point found no window and were dropped, so the current title is
  // fetched now.
  on_title_changed(view, nullptr, self);
  gtk_widget_show_all(GTK_WIDGET(popup.window_.get()));
}

void PopupWindow::on_close(WebKitWebView*, gpointer self) {
  auto& popup = *static_cast<PopupWindow*>(self);
  if (popup.window_ && !popup.gone_) {
    // This runs on_destroy, which sets gone_ and does the reporting; doing it here too would
    // report twice.
    gtk_widget_destroy(GTK_WIDGET(popup.window_.get()));
    return;
  }
  // Closed before it was ever shown.
  popup.gone_ = true;
  popup.app_.popup_destroyed(popup);
}

// A browser's pop-up is named after its page.
void PopupWindow::on_title_changed(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto& popup = *static_cast<PopupWindow*>(self);
  const char* title = webkit_web_view_get_title(view);
  if (popup.window_ && !popup.gone_ && title != nullptr) {
    gtk_window_set_title(popup.window_.get(), title);
  }
}

void PopupWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& popup = *static_cast<PopupWindow*>(self);
  popup.gone_ = true;
  // Comes last, so nothing here uses the pop-up after the delegate has been told.
  popup.app_.popup_destroyed(popup);
}

}  // namespace qv::platform::gtk
