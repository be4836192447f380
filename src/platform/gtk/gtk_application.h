// The application on GTK 3 and WebKitGTK: the GLib main loop on the main thread, threads for
// background tasks (ended and joined when the loop ends), windows with WebKit web views, and the
// facilities registered with it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/assembly.h"
#include "platform/backend.h"
#include "platform/command_layer.h"
#include "platform/gtk/curl_http_client.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_thread_queue.h"
#include "platform/gtk/profile_context.h"
#include "platform/gtk/uri_schemes.h"

namespace qv::platform::gtk {

class GtkShellWindow;
class PopupWindow;
class WebViewHost;

class GtkShellApplication final : public Application,
                                  public RunnableApplication,
                                  public IpcHost,
                                  public DownloadRouter {
  struct Key {};

 public:
  // Needs GTK initialised on the calling thread, which becomes the main thread.
  static Result<std::unique_ptr<GtkShellApplication>> create(ApplicationAssembly assembly,
                                                             ShellConfig config);
  GtkShellApplication(Key, ShellConfig config, CommandLayer command_layer, SetupHook setup_hook);
  ~GtkShellApplication() override;
  GtkShellApplication(const GtkShellApplication&) = delete;
  GtkShellApplication& operator=(const GtkShellApplication&) = delete;

  // Application.
  const ShellConfig& config() const override { return config_; }
  Result<std::filesystem::path> app_data_directory() const override;
  Result<void> create_directory(const std::filesystem::path& path) override;
  Result<Window*> create_window(WindowDescription window, WebViewDescription web_view) override;
  Window* find_window(std::string_view label) override;
  void run_on_main_thread(std::function<void()> task) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void spawn(std::function<void()> task) override;
  std::shared_ptr<MainThreadPort> main_thread_port() override { return queue_; }
  std::shared_ptr<HttpClient> http_client() override { return http_client_; }
  Result<std::filesystem::path> executable_path() const override;
  Result<std::filesystem::path> write_private_file(const std::filesystem::path& parent,
                                                   std::string_view folder_prefix,
                                                   std::string_view file_name,
                                                   std::span<const unsigned char> bytes) override;
  Result<std::string> default_application_for(std::string_view content_type) override;
  std::vector<std::string> command_line_arguments() const override;
  ProgramStart shell_execute(std::string_view program, std::string_view parameters) override;
  Result<void> open_file(const std::filesystem::path& file,
                         std::string_view content_type) override;
  void exit_cleanup() override;
  UrlOpener* url_opener() override { return url_opener_.get(); }
  Notifier* notifier() override { return notifier_.get(); }
  MessageDialogs* message_dialogs() override { return message_dialogs_.get(); }

  // RunnableApplication.
  Result<void> run() override;

  // IpcHost.
  std::span<const embedded::EmbeddedFile> builtin_files() const override {
    return config_.builtin_files;
  }
  IpcResponse answer_ipc(IpcRequest request, WebKitWebView* web_view) override;
  std::string start_document_link(WebKitWebView* web_view, std::string_view uri) const override;
  // Whether a script message that arrived at `web_view`'s user content was sent by one of that
  // view's own frames (not while the view has pop-ups, whose pages post there too).
  bool names_message_sender(WebKitWebView* web_view) const;
  // A call of `command` that came as a script message from `web_view`'s user content; nothing
  // when the message may have come from another web view (see web_view_host.h), so that the
  // page makes the call again as a request, which names its web view. Main thread.
  std::optional<IpcResponse> answer_ipc_message(std::string_view command, IpcRequest request,
                                                WebKitWebView* web_view);

  // DownloadRouter: the hook of a window's web view; pop-ups have none.
  const DownloadHook* download_hook_for(WebKitWebView* web_view) override;

  // For the windows of this backend (main thread).
  GdkPixbuf* default_icon() const { return default_icon_.get(); }
  // The platform's page scripts, for every frame of every document: the IPC entry point, then the
  // facilities' scripts in the order of registration.
  const std::vector<std::string>& frame_scripts() const { return frame_scripts_; }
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
  void window_destroyed(GtkShellWindow& window);
  void popup_destroyed(PopupWindow& popup);
  // Ends the event loop; run() then fails with `error`. For a window that cannot be run safely.
  void fail_running(std::string error);

 private:
  Result<void> add_facilities(const std::vector<FacilityKind>& kinds);
  // Fills in the labels of `web_view` and what it shows.
  void identify(IpcRequest& request, WebKitWebView* web_view) const;
  // The host of the window whose web view `web_view` is; nothing for a pop-up or an unknown view.
  const WebViewHost* window_host(WebKitWebView* web_view) const;
  Result<ProfileContext*> profile_context(const std::filesystem::path& directory);
  static gboolean run_setup(gpointer self);
  static gboolean finish_closing(gpointer self);
  void close_everything();
  // Tells background tasks that the application has ended (their waits for the main thread fail,
  // their requests end) and waits for them to return. Main thread, after the loop.
  void end_background_tasks();

  ShellConfig config_;
  CommandLayer command_layer_;
  SetupHook setup_hook_;
  std::thread::id main_thread_;
  std::shared_ptr<MainThreadQueue> queue_;
  std::shared_ptr<CurlHttpClient> http_client_;
  std::mutex tasks_mutex_;
  std::vector<std::thread> tasks_;
  // Idle sources of the application on the main loop, while attached; removed when it closes.
  guint setup_source_ = 0;
  guint closing_source_ = 0;
  GObjectPtr<GdkPixbuf> default_icon_;
  std::vector<std::string> frame_scripts_;
  std::string ipc_relay_script_;
  std::string navigation_guard_script_;
  std::string new_window_links_script_;
  std::string window_keys_script_;

  std::unique_ptr<UrlOpener> url_opener_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<MessageDialogs> message_dialogs_;

  std::map<std::filesystem::path, std::unique_ptr<ProfileContext>> contexts_;
  std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
  std::vector<std::unique_ptr<PopupWindow>> popups_;
  // Windows and pop-ups that have gone, deleted once the signal that reported it is over.
  std::vector<std::unique_ptr<GtkShellWindow>> closed_windows_;
  std::vector<std::unique_ptr<PopupWindow>> closed_popups_;
  unsigned next_popup_ = 1;
  std::optional<std::string> setup_error_;
  std::optional<std::string> run_error_;
  bool running_ = false;
};

}  // namespace qv::platform::gtk
