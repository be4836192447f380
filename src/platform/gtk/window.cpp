#include "platform/gtk/window.h"

#include "platform/gtk/toolkit_delegate.h"
#include "platform/gtk/icons.h"

namespace qv::platform::gtk {

GtkToplevelWindow::GtkToplevelWindow(GtkToolkitDelegate& app, WindowDescription window,
                                     ProfileContext& profile, WebViewDescription web_view)
    : app_(app), label_(std::move(window.label)) {
  window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window_.get(), window.title.c_str());
  gtk_window_set_default_size(window_.get(), window.inner_size.width, window.inner_size.height);
  // As hints, the minimum reaches the window manager (WM_NORMAL_HINTS), not only GTK's layout.
  GdkGeometry hints{};
  hints.min_width = window.min_inner_size.width;
  hints.min_height = window.min_inner_size.height;
  gtk_window_set_geometry_hints(window_.get(), nullptr, &hints, GDK_HINT_MIN_SIZE);

  web_view_ = std::make_unique<WebViewHost>(app, *this, label_, profile, std::move(web_view));
  content_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_start(content_, GTK_WIDGET(web_view_->get()), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(content_));
  web_view_->set_find_handler([this](WindowAction action) { find(action); });

  g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(&on_active_changed), this);
  g_signal_connect(window_.get(), "configure-event", G_CALLBACK(&on_configure), this);
  g_signal_connect(window_.get(), "window-state-event", G_CALLBACK(&on_window_state), this);
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(&on_delete), this);
  g_signal_connect(window_.get(), "notify::scale-factor", G_CALLBACK(&on_scale_factor_changed),
                   this);
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(&on_destroy), this);

  web_view_->load_start_url();
  gtk_widget_show_all(GTK_WIDGET(window_.get()));
  gtk_window_present(window_.get());
}

GtkToplevelWindow::~GtkToplevelWindow() {
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  close();
}

void GtkToplevelWindow::close() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

Result<void> GtkToplevelWindow::alive() const {
  if (destroyed_) return fail("window `" + label_ + "` is closed");
  return {};
}

std::string GtkToplevelWindow::title() const {
  const char* title = gtk_window_get_title(window_.get());
  return title != nullptr ? title : "";
}

Size GtkToplevelWindow::inner_size() const {
  Size size;
  gtk_window_get_size(window_.get(), &size.width, &size.height);
  return size;
}

bool GtkToplevelWindow::is_focused() const {
  return !destroyed_ && gtk_window_is_active(window_.get());
}

Result<void> GtkToplevelWindow::set_title(std::string_view title) {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_set_title(window_.get(), std::string(title).c_str());
  return {};
}

Result<void> GtkToplevelWindow::set_overlay_icon(const OverlayImage& image) {
  if (auto ok = alive(); !ok) return ok;
  const GObjectPtr<GdkPixbuf> icon = icon_with_overlay(app_.default_icon(), image);
  if (!icon) return fail("the overlay picture could not be made");
  gtk_window_set_icon(window_.get(), icon.get());
  return {};
}

Result<void> GtkToplevelWindow::remove_overlay_icon() {
  if (auto ok = alive(); !ok) return ok;
  // Without an icon of its own the window shows the application's default icon again.
  gtk_window_set_icon(window_.get(), nullptr);
  return {};
}

void GtkToplevelWindow::add_event_listener(WindowEventListener listener) {
  listeners_.push_back(std::move(listener));
}

Result<void> GtkToplevelWindow::unminimize() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_deiconify(window_.get());
  return {};
}

Result<void> GtkToplevelWindow::show() {
  if (auto ok = alive(); !ok) return ok;
  gtk_widget_show(GTK_WIDGET(window_.get()));
  return {};
}

Result<void> GtkToplevelWindow::focus() {
  if (auto ok = alive(); !ok) return ok;
  gtk_window_present(window_.get());
  return {};
}

void GtkToplevelWindow::find(WindowAction action) {
  if (destroyed_) return;
  if (!find_bar_) {
    find_bar_ = std::make_unique<FindBar>(content_, web_view_->get(), [this](WindowAction other) {
      if (!destroyed_) web_view_->perform(other);
    });
  }
  switch (action) {
    case WindowAction::kFindNext:
      find_bar_->step(true);
      break;
    case WindowAction::kFindPrevious:
      find_bar_->step(false);
      break;
    default:
      find_bar_->open();
      break;
  }
}

void GtkToplevelWindow::emit(const WindowEvent& event) {
  // A listener may add listeners; only those present when the event came hear it.
  const std::size_t count = listeners_.size();
  for (std::size_t i = 0; i < count; ++i) listeners_[i](event);
}

void GtkToplevelWindow::on_active_changed(GtkWindow* window, GParamSpec*, gpointer self) {
  auto& shell_window = *static_cast<GtkToplevelWindow*>(self);
  if (shell_window.destroyed_) return;
  shell_window.emit({WindowEvent::Kind::Focus, gtk_window_is_active(window) != FALSE});
}

gboolean GtkToplevelWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto& window = *static_cast<GtkToplevelWindow*>(self);
  const GdkRectangle now{event->x, event->y, event->width, event->height};
  const GdkRectangle before = std::exchange(window.last_geometry_, now);
  if (now.width != before.width || now.height != before.height) {
    window.emit({WindowEvent::Kind::Resized, false});
  }
  if (now.x != before.x || now.y != before.y) window.emit({WindowEvent::Kind::Moved, false});
  return FALSE;
}

gboolean GtkToplevelWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<GtkToplevelWindow*>(self)->minimized_ =
      (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean GtkToplevelWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkToplevelWindow*>(self)->emit({WindowEvent::Kind::CloseRequested, false});
  return FALSE;
}

void GtkToplevelWindow::on_scale_factor_changed(GtkWidget*, GParamSpec*, gpointer self) {
  static_cast<GtkToplevelWindow*>(self)->emit({WindowEvent::Kind::ScaleFactorChanged, false});
}

void GtkToplevelWindow::on_destroy(GtkWidget*, gpointer self) {
  auto& window = *static_cast<GtkToplevelWindow*>(self);
  window.destroyed_ = true;
  window.web_view_->detach();
  window.emit({WindowEvent::Kind::Destroyed, false});
  window.app_.core().window_destroyed(window);
}

}  // namespace qv::platform::gtk
