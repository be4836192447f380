#include "platform/gtk/find_bar.h"

#include <utility>

#include "platform/gtk/window_keys.h"

namespace qv::platform::gtk {
namespace {

// As browsers look by default: any case, and on from the top after the last match.
constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, std::string_view name, GCallback clicked, gpointer self) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  const std::string text(name);
  gtk_widget_set_tooltip_text(button, text.c_str());
  // A button of only an icon has no name of its own for a screen reader.
  atk_object_set_name(gtk_widget_get_accessible(button), text.c_str());
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
  gtk_widget_set_can_focus(button, FALSE);
  g_signal_connect(button, "clicked", clicked, self);
  return button;
}

}  // namespace

FindBar::FindBar(GtkBox* box, WebKitWebView* view, std::function<void(WindowAction)> act)
    : view_(view),
      find_(static_cast<WebKitFindController*>(
          g_object_ref(webkit_web_view_get_find_controller(view)))),
      act_(std::move(act)) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(row), 4);

  entry_ = gtk_search_entry_new();
  const std::string placeholder(kFindBarPlaceholder);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), placeholder.c_str());
  atk_object_set_name(gtk_widget_get_accessible(entry_), placeholder.c_str());
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
  g_signal_connect(entry_, "search-changed", G_CALLBACK(&on_search_changed), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(&on_entry_key), this);
  gtk_box_pack_start(GTK_BOX(row), entry_, FALSE, FALSE, 0);

  gtk_box_pack_start(
      GTK_BOX(row), icon_button("go-up-symbolic", kFindBarPrevious, G_CALLBACK(&on_previous), this),
      FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row),
                     icon_button("go-down-symbolic", kFindBarNext, G_CALLBACK(&on_next), this),
                     FALSE, FALSE, 0);
  matches_ = gtk_label_new("");
  gtk_box_pack_start(GTK_BOX(row), matches_, FALSE, FALSE, 6);
  gtk_box_pack_end(GTK_BOX(row),
                   icon_button("window-close-symbolic", kFindBarClose, G_CALLBACK(&on_close), this),
                   FALSE, FALSE, 0);

  bar_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(bar_), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), row, FALSE, FALSE, 0);
  gtk_widget_show_all(bar_);
  // Shown only when asked for, whatever shows the window's widgets.
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_widget_hide(bar_);
  gtk_box_pack_end(box, bar_, FALSE, FALSE, 0);

  g_signal_connect(view_, "load-changed", G_CALLBACK(&on_load_changed), this);
  g_signal_connect(find_.get(), "counted-matches", G_CALLBACK(&on_counted), this);
  g_signal_connect(find_.get(), "failed-to-find-text", G_CALLBACK(&on_not_found), this);
}

// The widgets go with the window, which is destroyed first; the controller is the bar's own.
FindBar::~FindBar() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(find_.get(), this);
}

void FindBar::open() {
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
  // Only counted again, not looked for: a search selects the match in the page, and the page's
  // selection takes X's primary selection from the entry, which then drops its own.
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (*text != '\0' && searched_ != text) count(text);
}

void FindBar::step(bool forward) {
  if (!gtk_widget_get_visible(bar_)) open();
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (*text == '\0') return;
  // Not looked for yet (the entry waits for a pause in typing, or the bar was just opened): the
  // first match from the page's selection on.
  if (searched_ != text) {
    search(text);
  } else if (forward) {
    webkit_find_controller_search_next(find_.get());
  } else {
    webkit_find_controller_search_previous(find_.get());
  }
}

void FindBar::close() {
  if (!gtk_widget_get_visible(bar_)) return;
  webkit_find_controller_search_finish(find_.get());
  searched_.clear();
  show_no_count();
  gtk_widget_hide(bar_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::search_entry_text() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (*text != '\0') {
    if (searched_ != text) search(text);
    return;
  }
  webkit_find_controller_search_finish(find_.get());
  searched_.clear();
  show_no_count();
}

void FindBar::search(const char* text) {
  count(text);
  searched_ = text;
  // After the count, which names the same text: the controller keeps the last one it was given
  // for the next and previous matches.
  webkit_find_controller_search(find_.get(), text, kFindOptions, kMaxFindMatches);
}

void FindBar::count(const char* text) {
  counted_ = text;
  webkit_find_controller_count_matches(find_.get(), text, kFindOptions, kMaxFindMatches);
}

void FindBar::show_no_count() {
  counted_.clear();
  gtk_label_set_text(GTK_LABEL(matches_), "");
  gtk_style_context_remove_class(gtk_widget_get_style_context(entry_), GTK_STYLE_CLASS_ERROR);
}

void FindBar::show_matches(unsigned long long matches) {
  gtk_label_set_text(GTK_LABEL(matches_), find_matches_text(matches).c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(entry_);
  if (matches == 0) {
    gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
  } else {
    gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
  }
}

// Another page: nothing of it is highlighted, and the count was the last page's. The new page is
// counted once it is there, and highlighted at the next step.
void FindBar::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& bar = *static_cast<FindBar*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) {
    bar.searched_.clear();
    bar.show_no_count();
  }
  const char* text = gtk_entry_get_text(GTK_ENTRY(bar.entry_));
  if (event == WEBKIT_LOAD_FINISHED && gtk_widget_get_visible(bar.bar_) && *text != '\0') {
    bar.count(text);
  }
}

void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) {
  static_cast<FindBar*>(self)->search_entry_text();
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto& bar = *static_cast<FindBar*>(self);
  switch (event->keyval) {
    case GDK_KEY_Escape:
      bar.close();
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      bar.step((event->state & GDK_SHIFT_MASK) == 0);
      return TRUE;
    default:
      break;
  }
  const std::optional<WindowAction> action = window_action_for_key(key_press_of(event));
  if (!action) return FALSE;
  switch (*action) {
    case WindowAction::kFind:
      bar.open();
      break;
    case WindowAction::kFindNext:
    case WindowAction::kFindPrevious:
      bar.step(*action == WindowAction::kFindNext);
      break;
    default:
      // Reload, zoom, print, back and forward: as from the page.
      bar.act_(*action);
      break;
  }
  return TRUE;
}

void FindBar::on_previous(GtkButton*, gpointer self) {
  static_cast<FindBar*>(self)->step(false);
}

void FindBar::on_next(GtkButton*, gpointer self) {
  static_cast<FindBar*>(self)->step(true);
}

void FindBar::on_close(GtkButton*, gpointer self) {
  static_cast<FindBar*>(self)->close();
}

// The engine counts up to the limit it was given and says "more" with its largest number.
void FindBar::on_counted(WebKitFindController*, guint matches, gpointer self) {
  auto& bar = *static_cast<FindBar*>(self);
  // Late for a text since cleared.
  if (bar.counted_.empty()) return;
  bar.show_matches(matches);
}

// Found nowhere on the page: the count, which the engine reports apart, may still be on its way.
void FindBar::on_not_found(WebKitFindController*, gpointer self) {
  auto& bar = *static_cast<FindBar*>(self);
  if (bar.counted_.empty()) return;
  bar.show_matches(0);
}

}  // namespace qv::platform::gtk
