#include "platform/gtk/toolkit_delegate.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <fstream>
#include <utility>

#include "platform/gtk/disk_room.h"
#include "platform/gtk/icons.h"
#include "platform/gtk/message_dialogs.h"
#include "platform/gtk/notifier.h"
#include "platform/gtk/popup_window.h"
#include "platform/gtk/private_file.h"
#include "platform/gtk/system_services.h"
#include "platform/gtk/url_opener.h"
#include "platform/gtk/web_view_host.h"
#include "platform/gtk/window.h"
#include "platform/page_scripts.h"

namespace qv::platform::gtk {
namespace {

constexpr int kPrivateDirectoryMode = 0700;

}  // namespace

GtkToolkitDelegate::GtkToolkitDelegate(Key, const ShellConfig& config)
    : wakeup_([this] { core_->drain_main_thread(); }),
      http_client_(std::make_shared<CurlHttpClient>()) {
  if (config.default_window_icon) {
    default_icon_ = to_pixbuf(*config.default_window_icon);
    // Every window without an icon of its own shows this one.
    if (default_icon_) gtk_window_set_default_icon(default_icon_.get());
  }
}

Result<std::unique_ptr<GtkToolkitDelegate>> GtkToolkitDelegate::create(const ShellConfig& config) {
  // Calls go as script messages through the relay in the engine's private script world.
  const std::optional<std::string_view> relay_script = find_page_script(kIpcRelayScriptKey);
  if (!relay_script) return fail("the IPC relay script is missing from the program");
  const std::optional<std::string_view> guard_script = find_page_script(kNavigationGuardScriptKey);
  if (!guard_script) return fail("the navigation guard script is missing from the program");
  const std::optional<std::string_view> links_script = find_page_script(kNewWindowLinksScriptKey);
  if (!links_script) return fail("the new-window link script is missing from the program");
  const std::optional<std::string_view> keys_script = find_page_script(kWindowKeysScriptKey);
  if (!keys_script) return fail("the window keys script is missing from the program");

  auto toolkit = std::make_unique<GtkToolkitDelegate>(Key{}, config);
  toolkit->ipc_relay_script_ = *relay_script;
  toolkit->navigation_guard_script_ = *guard_script;
  toolkit->new_window_links_script_ = *links_script;
  toolkit->window_keys_script_ = *keys_script;
  return toolkit;
}

GtkToolkitDelegate::~GtkToolkitDelegate() {
  close_engine_windows();
  release_window_resources();
}

void GtkToolkitDelegate::close_engine_windows() {
  closed_popups_.clear();
  popups_.clear();
}

std::unique_ptr<UrlOpener> GtkToolkitDelegate::make_url_opener() {
  return std::make_unique<GioUrlOpener>();
}

Result<std::unique_ptr<Notifier>> GtkToolkitDelegate::make_notifier(const ShellConfig& config) {
  return std::unique_ptr<Notifier>(std::make_unique<DbusNotifier>(
      config.product_name, config.identifier, config.default_window_icon));
}

std::unique_ptr<MessageDialogs> GtkToolkitDelegate::make_message_dialogs(Application& app) {
  return std::make_unique<GtkMessageDialogs>(app);
}

Result<std::filesystem::path> GtkToolkitDelegate::app_data_directory(
    std::string_view identifier) const {
  const char* data_home = g_get_user_data_dir();
  if (data_home == nullptr || *data_home == '\0') {
    return fail("the user's data directory is unknown");
  }
  return std::filesystem::path(data_home) / identifier;
}

Result<void> GtkToolkitDelegate::create_directory(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (g_mkdir_with_parents(text.c_str(), kPrivateDirectoryMode) != 0) {
    const int error = errno;
    return fail("cannot create directory " + text + ": " + g_strerror(error));
  }
  // The engine writes its files later and quietly; an unusable folder has to show now.
  if (g_access(text.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    return fail("cannot write to directory " + text + ": " + g_strerror(error));
  }
  if (short_of_room(text)) return fail(no_room_text(text));
  return {};
}

Result<ProfileContext*> GtkToolkitDelegate::profile_context(
    const std::filesystem::path& directory) {
  if (const auto it = contexts_.find(directory); it != contexts_.end()) return it->second.get();
  Result<std::unique_ptr<ProfileContext>> context = ProfileContext::create(directory, *this, *this);
  if (!context) return fail(std::move(context.error()));
  return contexts_.emplace(directory, std::move(*context)).first->second.get();
}

Result<std::unique_ptr<Window>> GtkToolkitDelegate::create_window(WindowDescription window,
                                                                  WebViewDescription web_view) {
  Result<ProfileContext*> profile = profile_context(web_view.data_directory);
  if (!profile) return fail(std::move(profile.error()));
  return std::unique_ptr<Window>(
      std::make_unique<GtkToplevelWindow>(*this, std::move(window), **profile, std::move(web_view)));
}

Result<std::filesystem::path> GtkToolkitDelegate::executable_path() const {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("cannot determine the program's own path: " + error.message());
  return path;
}

Result<std::filesystem::path> GtkToolkitDelegate::write_private_file(
    const std::filesystem::path& parent, std::string_view folder_prefix,
    std::string_view file_name, std::span<const unsigned char> bytes) {
  return gtk::write_private_file(parent, folder_prefix, file_name, bytes);
}

Result<std::string> GtkToolkitDelegate::default_application_for(std::string_view content_type) {
  return gtk::default_application_for(content_type);
}

std::vector<std::string> GtkToolkitDelegate::command_line_arguments() const {
  // The kernel's copy: NUL-terminated arguments, the program first.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

ProgramStart GtkToolkitDelegate::shell_execute(std::string_view, std::string_view) {
  return {kNoAssociation, {}};
}

Result<void> GtkToolkitDelegate::open_file(const std::filesystem::path& file,
                                           std::string_view content_type) {
  return gtk::open_file_with_default_application(file, content_type);
}

WebKitWebView* GtkToolkitDelegate::open_popup(WebKitWebView* opener) {
  auto popup =
      std::make_unique<PopupWindow>(*this, opener, "popup-" + std::to_string(next_popup_++));
  WebKitWebView* view = popup->web_view();
  popups_.push_back(std::move(popup));
  return view;
}

void GtkToolkitDelegate::popup_destroyed(PopupWindow& popup) {
  for (auto it = popups_.begin(); it != popups_.end(); ++it) {
    if (it->get() == &popup) {
      closed_popups_.push_back(std::move(*it));
      popups_.erase(it);
      if (!finish_closing_posted_) {
        finish_closing_posted_ = core_->main_thread_port()->post([this] {
          finish_closing_posted_ = false;
          closed_popups_.clear();
        });
      }
      return;
    }
  }
}

bool GtkToolkitDelegate::names_message_sender(WebKitWebView* web_view) const {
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

std::string GtkToolkitDelegate::start_document_link(WebKitWebView* web_view,
                                                    std::string_view uri) const {
  const WebViewHost* host = WebViewHost::of(web_view);
  return host != nullptr ? host->start_document_link(uri) : std::string();
}

const DownloadHook* GtkToolkitDelegate::download_hook_for(WebKitWebView* web_view) {
  const WebViewHost* host = WebViewHost::of(web_view);
  return host != nullptr ? &host->download_hook() : nullptr;
}

}  // namespace qv::platform::gtk
