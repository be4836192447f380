/*
 * Builds the application, runs the GTK main loop and takes everything down again. Creation either
 * yields a complete object or an error; running blocks until the last shell window is gone, setup
 * fails or a running error is reported. Calls from pages are labelled from the web view they came
 * through before the command layer sees them. A window or pop-up destroyed while the loop runs is
 * parked in a closed list and freed by an idle callback, as its own code may still be on the
 * stack. Shutdown has a fixed order: queue, pending callbacks, pop-ups, windows, contexts, then
 * background threads.
 */
#include "platform/gtk/gtk_application.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <fstream>
#include <utility>

#include "platform/gtk/dbus_notifier.h"
#include "platform/gtk/disk_room.h"
#include "platform/gtk/file_launcher.h"
#include "platform/gtk/gio_url_opener.h"
#include "platform/gtk/private_file.h"
#include "platform/gtk/gtk_message_dialogs.h"
#include "platform/gtk/gtk_shell_window.h"
#include "platform/gtk/icons.h"
#include "platform/gtk/popup_window.h"
#include "platform/main_thread_call.h"
#include "platform/page_scripts.h"

namespace qv::platform::gtk {
namespace {

// Owner only. It applies to directories newly made here; one that exists already keeps its mode.
constexpr int kPrivateDirectoryMode = 0700;

}  // namespace

// The constructing thread is recorded as the main thread, so the object has to be created on the
// thread that will later call run().
GtkShellApplication::GtkShellApplication(Key, ShellConfig config, CommandLayer command_layer,
                                         SetupHook setup_hook)
    : config_(std::move(config)),
      command_layer_(std::move(command_layer)),
      setup_hook_(std::move(setup_hook)),
      main_thread_(std::this_thread::get_id()),
      queue_(std::make_shared<MainThreadQueue>()),
      http_client_(std::make_shared<CurlHttpClient>()) {
  // An icon that cannot be turned into a pixbuf is no error: default_icon_ stays empty and no
  // default is set.
  if (config_.default_window_icon) {
    default_icon_ = to_pixbuf(*config_.default_window_icon);
    // Every window without an icon of its own shows this one.
    if (default_icon_) gtk_window_set_default_icon(default_icon_.get());
  }
}

Result<std::unique_ptr<GtkShellApplication>> GtkShellApplication::create(
    ApplicationAssembly assembly, ShellConfig config) {
  // This needs config intact, so it comes before the move into the application below.
  Result<CommandLayer> layer = CommandLayer::create(config, assembly.take_dispatcher());
  if (!layer) return fail(std::move(layer.error()));
  // Calls go as script messages through the relay in the engine's private script world.
  std::optional<std::string> ipc_script = ipc_entry_script(IpcTransport::kRelay);
  if (!ipc_script) return fail("the IPC page script is missing from the program");
  const std::optional<std::string_view> relay_script = find_page_script(kIpcRelayScriptKey);
  if (!relay_script) return fail("the IPC relay script is missing from the program");
  const std::optional<std::string_view> guard_script = find_page_script(kNavigationGuardScriptKey);
  if (!guard_script) return fail("the navigation guard script is missing from the program");
  const std::optional<std::string_view> links_script = find_page_script(kNewWindowLinksScriptKey);
  if (!links_script) return fail("the new-window link script is missing from the program");
  const std::optional<std::string_view> keys_script = find_page_script(kWindowKeysScriptKey);
  if (!keys_script) return fail("the window keys script is missing from the program");

  // Every script has been found by now, so a program lacking one fails before the application
  // exists.
  auto app = std::make_unique<GtkShellApplication>(Key{}, std::move(config), std::move(*layer),
                                                   assembly.take_setup_hook());
  // The IPC entry script is first in the list; add_facilities() appends the facilities' scripts
  // behind it, in the order of the assembly.
  app->frame_scripts_.push_back(std::move(*ipc_script));
  app->ipc_relay_script_ = *relay_script;
  app->navigation_guard_script_ = *guard_script;
  app->new_window_links_script_ = *links_script;
  app->window_keys_script_ = *keys_script;
  // On failure the half-equipped application is destroyed on return, so its destructor has to work
  // without run() ever having been called.
  if (auto added = app->add_facilities(assembly.facilities()); !added) {
    return fail(std::move(added.error()));
  }
  return app;
}

// Stops at the first kind whose page scripts cannot be added. Kinds handled before it stay in
// place, which is enough because create() then drops the whole application.
Result<void> GtkShellApplication::add_facilities(const std::vector<FacilityKind>& kinds) {
  for (const FacilityKind kind : kinds) {
    switch (kind) {
      case FacilityKind::kUrlOpener:
        url_opener_ = std::make_unique<GioUrlOpener>();
        break;
      case FacilityKind::kNotification:
        notifier_ = std::make_unique<DbusNotifier>(config_.product_name, config_.identifier,
                                                   config_.default_window_icon);
        break;
      case FacilityKind::kMessageDialog:
        message_dialogs_ = std::make_unique<GtkMessageDialogs>(*this);
        break;
    }
    if (auto added = append_facility_page_scripts(kind, frame_scripts_); !added) return added;
  }
  return {};
}

// After run() the lists are empty and the source ids 0, so little is left to do here; the work
// matters when run() was never reached. The order is the same as in run().
GtkShellApplication::~GtkShellApplication() {
  close_everything();
  end_background_tasks();
}

void GtkShellApplication::close_everything() {
  // Closed before anything is taken down, so that tasks from other threads do not meet windows
  // that are already gone.
  queue_->close();
  // Their callbacks take the application, which may not outlive the loop's next turn.
  for (guint* source : {&setup_source_, &closing_source_}) {
    // Both callbacks set their id to 0 when they run, so an id other than 0 belongs to a source
    // still pending. Removing one that has already ended would make GLib complain.
    if (*source != 0) g_source_remove(std::exchange(*source, 0));
  }
  // Windows first: their web views hold the engine contexts, which end the engine's processes.
  closed_popups_.clear();
  closed_windows_.clear();
  popups_.clear();
  windows_.clear();
  // Last, because each window was given a reference to its context in create_window().
  contexts_.clear();
}

// Only names the directory, without creating it. With GLib's usual default, the identifier
// `org.example.app` gives ~/.local/share/org.example.app.
Result<std::filesystem::path> GtkShellApplication::app_data_directory() const {
  const char* data_home = g_get_user_data_dir();
  if (data_home == nullptr || *data_home == '\0') {
    return fail("the user's data directory is unknown");
  }
  return std::filesystem::path(data_home) / config_.identifier;
}

Result<void> GtkShellApplication::create_directory(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (g_mkdir_with_parents(text.c_str(), kPrivateDirectoryMode) != 0) {
    // Saved at once: building the message allocates memory and may change errno.
    const int error = errno;
    return fail("cannot create directory " + text + ": " + g_strerror(error));
  }
  // The engine writes its files later and quietly; an unusable folder has to show now.
  if (g_access(text.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    return fail("cannot write to directory " + text + ": " + g_strerror(error));
  }
  // Asked last, as the folder must exist for its file system to be queried. With blocks of 4096
  // bytes, 255 free ones (1044480 bytes) are refused and 256 (1048576) are just enough.
  if (short_of_room(text)) return fail(no_room_text(text));
  return {};
}

// Windows with the same data directory share one context. contexts_ owns it, and the pointer stays
// good until close_everything(). A failed creation is not stored, so the next call tries again.
Result<ProfileContext*> GtkShellApplication::profile_context(
    const std::filesystem::path& directory) {
  if (const auto it = contexts_.find(directory); it != contexts_.end()) return it->second.get();
  Result<std::unique_ptr<ProfileContext>> context = ProfileContext::create(directory, *this, *this);
  if (!context) return fail(std::move(context.error()));
  return contexts_.emplace(directory, std::move(*context)).first->second.get();
}

Result<Window*> GtkShellApplication::create_window(WindowDescription window,
                                                   WebViewDescription web_view) {
  // The label is checked before the profile, so a refused window does not start an engine context.
  if (window.label.empty()) return fail("a window needs a label");
  if (windows_.contains(window.label)) {
    return fail("a window labelled `" + window.label + "` exists already");
  }
  Result<ProfileContext*> profile = profile_context(web_view.data_directory);
  if (!profile) return fail(std::move(profile.error()));
  // Copied now, because the description is moved into the window before the label is needed as the
  // key.
  std::string label = window.label;
  auto created =
      std::make_unique<GtkShellWindow>(*this, std::move(window), **profile, std::move(web_view));
  Window* result = created.get();
  windows_.emplace(std::move(label), std::move(created));
  return result;
}

// A destroyed window is not found, even while it still waits in closed_windows_ to be freed.
Window* GtkShellApplication::find_window(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// On the main thread the task runs before this returns, and so may overtake tasks that other
// threads have queued.
void GtkShellApplication::run_on_main_thread(std::function<void()> task) {
  if (is_main_thread()) {
    task();
    return;
  }
  queue_->post(std::move(task));
}

// A finished thread stays in tasks_ until shutdown, where each one is joined; a task that does not
// end therefore holds up the program's exit.
void GtkShellApplication::spawn(std::function<void()> task) {
  std::lock_guard lock(tasks_mutex_);
  tasks_.emplace_back(std::move(task));
}

void GtkShellApplication::end_background_tasks() {
  // The queue is closed already, so no task waits for this thread while it is joined.
  http_client_->stop();
  // Taken out under the lock but joined without it: a task calling spawn() would otherwise wait
  // for the mutex while this thread waits for the task.
  std::vector<std::thread> tasks;
  {
    std::lock_guard lock(tasks_mutex_);
    tasks.swap(tasks_);
  }
  for (std::thread& task : tasks) {
    if (task.joinable()) task.join();
  }
}

void GtkShellApplication::exit_cleanup() {
  // Once the loop has ended the work is dropped: run() has cleaned up already.
  (void)call_on_main_thread<void>(*this, [this]() -> Result<void> {
    close_everything();
    return {};
  });
}

Result<std::filesystem::path> GtkShellApplication::executable_path() const {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot determine the program's own path: " + error.message());
  return path;
}

Result<std::filesystem::path> GtkShellApplication::write_private_file(
    const std::filesystem::path& parent, std::string_view folder_prefix,
    std::string_view file_name, std::span<const unsigned char> bytes) {
  // The gtk:: is needed: the bare name would find this member function first and not the free one.
  return gtk::write_private_file(parent, folder_prefix, file_name, bytes);
}

Result<std::string> GtkShellApplication::default_application_for(std::string_view content_type) {
  return gtk::default_application_for(content_type);
}

std::vector<std::string> GtkShellApplication::command_line_arguments() const {
  // The kernel's copy: NUL-terminated arguments, the program first.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  // Empty arguments are kept, and the final NUL adds none: `app\0-v\0\0` gives `app`, `-v` and an
  // empty string, of which the next line drops `app`. An unreadable file gives an empty list.
  for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

ProgramStart GtkShellApplication::shell_execute(std::string_view, std::string_view) {
  return {kNoAssociation, {}};
}

Result<void> GtkShellApplication::open_file(const std::filesystem::path& file,
                                            std::string_view content_type) {
  return gtk::open_file_with_default_application(file, content_type);
}

// popups_ owns the pop-up; the caller gets only its view. The counter moves on with each one, so
// after `popup-3` comes `popup-4` even if the former has closed.
WebKitWebView* GtkShellApplication::open_popup(WebKitWebView* opener) {
  auto popup =
      std::make_unique<PopupWindow>(*this, opener, "popup-" + std::to_string(next_popup_++));
  WebKitWebView* view = popup->web_view();
  popups_.push_back(std::move(popup));
  return view;
}

void GtkShellApplication::window_destroyed(GtkShellWindow& window) {
  const auto it = windows_.find(window.label());
  // A second report for the same window, or one from a window whose label now belongs to another,
  // changes nothing.
  if (it == windows_.end() || it->second.get() != &window) return;
  // One idle callback frees everything parked before it runs: three windows closed in one turn of
  // the loop add a single source.
  if (closing_source_ == 0) {
    closing_source_ = g_idle_add(&GtkShellApplication::finish_closing, this);
  }
  closed_windows_.push_back(std::move(it->second));
  // The label is free for a new window from here on, before the old object is freed.
  windows_.erase(it);
  // The shell's windows are the application; its pop-ups are not.
  if (windows_.empty() && running_) gtk_main_quit();
}

void GtkShellApplication::popup_destroyed(PopupWindow& popup) {
  for (auto it = popups_.begin(); it != popups_.end(); ++it) {
    if (it->get() == &popup) {
      if (closing_source_ == 0) {
        closing_source_ = g_idle_add(&GtkShellApplication::finish_closing, this);
      }
      closed_popups_.push_back(std::move(*it));
      popups_.erase(it);
      // The erase has invalidated the iterator, so the loop must not go on.
      return;
    }
  }
}

void GtkShellApplication::identify(IpcRequest& request, WebKitWebView* web_view) const {
  // The web view tells the labels; a page has no say in them. An unknown view gets none and so
  // is admitted to nothing.
  for (const auto& [label, window] : windows_) {
    if (window->host().get() == web_view) {
      request.window_label = label;
      request.webview_label = window->host().label();
    }
  }
  for (const auto& popup : popups_) {
    if (popup->web_view() == web_view) {
      request.window_label = popup->label();
      request.webview_label = popup->label();
    }
  }
  // The URI is null while the view has loaded nothing; the field then keeps the value it came
  // with.
  if (const char* shown = webkit_web_view_get_uri(web_view)) request.top_level_url = shown;
}

IpcResponse GtkShellApplication::answer_ipc(IpcRequest request, WebKitWebView* web_view) {
  identify(request, web_view);
  return command_layer_.handle(request, *this);
}

bool GtkShellApplication::names_message_sender(WebKitWebView* web_view) const {
  // The engine delivers a pop-up's script messages to its opener's user content without saying
  // which page sent them. Until every pop-up of this view is gone (closed ones included, whose
  // pages end only when they are freed) a message may be the pop-up's.
  for (const auto* list : {&popups_, &closed_popups_}) {
    for (const auto& popup : *list) {
      if (popup->opener() == web_view) return false;
    }
  }
  return true;
}

// An empty result means that the sender could not be told and the command was not run, which
// differs from a response carrying an error.
std::optional<IpcResponse> GtkShellApplication::answer_ipc_message(std::string_view command,
                                                                   IpcRequest request,
                                                                   WebKitWebView* web_view) {
  if (!names_message_sender(web_view)) return std::nullopt;
  identify(request, web_view);
  return command_layer_.call(command, request, *this);
}

// Looks through shell windows only. For a pop-up it gives null, so start_document_link() returns
// an empty string and download_hook_for() null, upon which a download is cancelled.
const WebViewHost* GtkShellApplication::window_host(WebKitWebView* web_view) const {
  for (const auto& [label, window] : windows_) {
    if (window->host().get() == web_view) return &window->host();
  }
  return nullptr;
}

std::string GtkShellApplication::start_document_link(WebKitWebView* web_view,
                                                     std::string_view uri) const {
  const WebViewHost* host = window_host(web_view);
  return host != nullptr ? host->start_document_link(uri) : std::string();
}

const DownloadHook* GtkShellApplication::download_hook_for(WebKitWebView* web_view) {
  const WebViewHost* host = window_host(web_view);
  return host != nullptr ? &host->download_hook() : nullptr;
}

gboolean GtkShellApplication::finish_closing(gpointer self) {
  auto& app = *static_cast<GtkShellApplication*>(self);
  // Reset first, so that a window destroyed during the clearing below schedules a new callback.
  app.closing_source_ = 0;
  app.closed_popups_.clear();
  app.closed_windows_.clear();
  return G_SOURCE_REMOVE;
}

void GtkShellApplication::fail_running(std::string error) {
  // The first error is kept, since later ones are often only its consequences; run() returns it
  // once the loop has ended.
  if (!run_error_) run_error_ = std::move(error);
  if (running_) gtk_main_quit();
}

// Runs inside the loop, so the hook can create windows and gtk_main_quit() has a loop to end.
gboolean GtkShellApplication::run_setup(gpointer self) {
  auto& app = *static_cast<GtkShellApplication*>(self);
  app.setup_source_ = 0;
  if (app.setup_hook_) {
    if (Result<void> done = app.setup_hook_(app); !done) {
      app.setup_error_ = std::move(done.error());
      gtk_main_quit();
    }
  }
  return G_SOURCE_REMOVE;
}

Result<void> GtkShellApplication::run() {
  running_ = true;
  // High idle priority puts setup ahead of ordinary idle callbacks such as finish_closing().
  setup_source_ =
      g_idle_add_full(G_PRIORITY_HIGH_IDLE, &GtkShellApplication::run_setup, this, nullptr);
  gtk_main();
  // Cleared before the windows go, so that a window reporting its end does not call
  // gtk_main_quit() with no loop running.
  running_ = false;
  close_everything();
  end_background_tasks();
  // A setup error takes precedence over a running error when both are set.
  if (setup_error_) return fail("failed to set up the application: " + *setup_error_);
  if (run_error_) return fail(std::move(*run_error_));
  return {};
}

}  // namespace qv::platform::gtk
