// The window's own find bar: a row of GTK widgets under the web view (the text looked for, how
// many matches, previous, next and close), searching with the engine's find controller, which
// highlights every match and selects the current one. It lies outside the page, so no page can
// read it, draw over it or stand in for it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/window_actions.h"

namespace qv::platform::gtk {

class FindBar {
 public:
  // Packs the bar, still hidden, at the end of `box`, under `view`. `act` carries out the
  // window's other keys pressed while the bar has the keyboard (a reload, a zoom step), which
  // would otherwise be lost to the entry.
  FindBar(GtkBox* box, WebKitWebView* view, std::function<void(WindowAction)> act);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Shows the bar with the keyboard in its entry and the entry's text selected, so that typing
  // replaces it; a text already there is counted again.
  void open();
  // The next or previous match; opens the bar when it is closed.
  void step(bool forward);
  // Hides the bar, takes the highlighting off the page and gives the page the keyboard back.
  void close();

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_search_changed(GtkSearchEntry* entry, gpointer self);
  static gboolean on_entry_key(GtkWidget* entry, GdkEventKey* event, gpointer self);
  static void on_previous(GtkButton*, gpointer self);
  static void on_next(GtkButton*, gpointer self);
  static void on_close(GtkButton*, gpointer self);
  static void on_counted(WebKitFindController*, guint matches, gpointer self);
  static void on_not_found(WebKitFindController*, gpointer self);

  // Looks for the entry's text, unless that is what is highlighted already; an empty entry
  // takes the highlighting off.
  void search_entry_text();
  // Counts and highlights the matches of `text` and selects the first from the page's selection.
  void search(const char* text);
  void count(const char* text);
  void show_matches(unsigned long long matches);
  void show_no_count();

  WebKitWebView* view_;
  GObjectPtr<WebKitFindController> find_;
  std::function<void(WindowAction)> act_;
  GtkWidget* bar_;
  GtkWidget* entry_;
  GtkWidget* matches_;
  // What the engine highlights; empty when nothing is.
  std::string searched_;
  // What the bar's count is of; empty when it shows none.
  std::string counted_;
};

}  // namespace qv::platform::gtk
