// The application's toolkit on GTK 3 and WebKitGTK: the GLib main loop, GtkWindows filled by
// WebKit web views (and the engine's pop-ups), one web context per profile folder, and the GTK
// facilities.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application_core.h"
#include "platform/toolkit_delegate.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread_wakeup.h"
#include "platform/gtk/profile_context.h"
#include "platform/gtk/uri_schemes.h"

namespace qv::platform::gtk {

class PopupWindow;

class GtkToolkitDelegate final : public ToolkitDelegate, public IpcHost, public DownloadRouter {
  struct Key {};

 public:
  // Needs GTK initialised on the calling thread, which becomes the main thread.
  static Result<std::unique_ptr<GtkToolkitDelegate>> create(const AppConfig& config);
  GtkToolkitDelegate(Key, const AppConfig& config);
  ~GtkToolkitDelegate() override;
  GtkToolkitDelegate(const GtkToolkitDelegate&) = delete;
  GtkToolkitDelegate& operator=(const GtkToolkitDelegate&) = delete;

  // ToolkitDelegate.
  void attach(ApplicationCore& core) override { core_ = &core; }
  IpcTransport ipc_transport() const override { return IpcTransport::kRelay; }
  void run_loop() override { gtk_main(); }
  void quit_loop() override { gtk_main_quit(); }
  bool wake_loop() override { return wakeup_.wake(); }
  void stop_waking() override { wakeup_.stop(); }
  Result<std::unique_ptr<Window>> create_window(WindowDescription window,
                                                WebViewDescription web_view) override;
  void close_engine_windows() override;
  void release_window_resources() override { contexts_.clear(); }
  std::unique_ptr<UrlOpener> make_url_opener() override;
  Result<std::unique_ptr<Notifier>> make_notifier(const AppConfig& config) override;
  std::unique_ptr<MessageDialogs> make_message_dialogs(Threads& threads) override;
  // IpcHost.
  std::span<const embedded::EmbeddedFile> builtin_files() const override {
    return core_->config().builtin_files;
  }
  IpcResponse answer_ipc(const IpcRequest& request) override { return core_->handle_ipc(request); }
  std::string start_document_link(WebKitWebView* web_view, std::string_view uri) const override;

  // DownloadRouter: the hook of a window's web view; pop-ups have none.
  const DownloadHook* download_hook_for(WebKitWebView* web_view) override;

  // For the windows of this backend (main thread).
  ApplicationCore& core() { return *core_; }
  const AppConfig& config() const { return core_->config(); }
  GdkPixbuf* default_icon() const { return default_icon_.get(); }
  // Whether a script message that arrived at `web_view`'s user content was sent by one of that
  // view's own frames (not while the view has pop-ups, whose pages post there too).
  bool names_message_sender(WebKitWebView* web_view) const;
  // The relay of the IPC entry point, for every frame too, in the private script world.
  const std::string& ipc_relay_script() const { return ipc_relay_script_; }
  // In the same world of the top-level document, before it the document rules as a content rule
  // list (web/platform/navigation_guard.js).
  const std::string& navigation_guard_script() const { return navigation_guard_script_; }
  // In the same world of every frame (web/platform/new_window_links.js).
  const std::string& new_window_links_script() const { return new_window_links_script_; }
  // In the same world of every frame (web/platform/window_keys.js).
  const std::string& window_keys_script() const { return window_keys_script_; }
  // A pop-up web view related to `opener` (so the page keeps window.opener), shown once its page
  // asks to be; the engine gets a floating reference.
  WebKitWebView* open_popup(WebKitWebView* opener);
  void popup_destroyed(PopupWindow& popup);

 private:
  Result<ProfileContext*> profile_context(const std::filesystem::path& directory);

  ApplicationCore* core_ = nullptr;
  MainThreadWakeup wakeup_;
  GObjectPtr<GdkPixbuf> default_icon_;
  std::string ipc_relay_script_;
  std::string navigation_guard_script_;
  std::string new_window_links_script_;
  std::string window_keys_script_;

  std::map<std::filesystem::path, std::unique_ptr<ProfileContext>> contexts_;
  std::vector<std::unique_ptr<PopupWindow>> popups_;
  // Pop-ups that have gone, deleted once the signal that reported it is over.
  std::vector<std::unique_ptr<PopupWindow>> closed_popups_;
  bool finish_closing_posted_ = false;
  unsigned next_popup_ = 1;
};

}  // namespace qv::platform::gtk
