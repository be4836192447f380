/*
 * Builds and owns what the windows share: the page scripts, the default icon, one ProfileContext
 * per data folder, and the pop-ups. create() gathers the scripts, attach() must then supply the
 * core before anything here uses it, and create_window() finds or makes the profile its window
 * needs. A destroyed pop-up moves from popups_ to closed_popups_ and is freed by a task posted to
 * the main thread; names_message_sender() reads both lists.
 */
#include "platform/gtk/toolkit_delegate.h"

#include <utility>

#include "platform/gtk/icons.h"
#include "platform/gtk/message_dialogs.h"
#include "platform/gtk/notifier.h"
#include "platform/gtk/popup_window.h"
#include "platform/gtk/url_opener.h"
#include "platform/gtk/web_view_host.h"
#include "platform/gtk/window.h"
#include "platform/page_scripts.h"

namespace qv::platform::gtk {

// The wake-up callback reads core_ only when it runs, so it can be set up here, before attach();
// no wake-up may be delivered earlier than that.
GtkToolkitDelegate::GtkToolkitDelegate(Key, const AppConfig& config)
    : wakeup_([this] { core_->drain_main_thread(); }) {
  if (config.default_window_icon) {
    default_icon_ = to_pixbuf(*config.default_window_icon);
    // Every window without an icon of its own shows this one.
    if (default_icon_) gtk_window_set_default_icon(default_icon_.get());
  }
}

Result<std::unique_ptr<GtkToolkitDelegate>> GtkToolkitDelegate::create(const AppConfig& config) {
  // Calls go as script messages through the relay in the engine's private script world.
  const std::optional<std::string_view> relay_script = find_page_script(kIpcRelayScriptKey);
  // Each lookup fails before the toolkit is made, so a toolkit from create() has all four scripts.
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

// Pop-ups go first, then the profile contexts, which were made with this object as their IpcHost
// and DownloadRouter and so must not outlive it.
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

Result<std::unique_ptr<Notifier>> GtkToolkitDelegate::make_notifier(const AppConfig& config) {
  return std::unique_ptr<Notifier>(std::make_unique<DbusNotifier>(
      config.product_name, config.identifier, config.default_window_icon));
}

std::unique_ptr<MessageDialogs> GtkToolkitDelegate::make_message_dialogs(Threads& threads) {
  return std::make_unique<GtkMessageDialogs>(threads);
}

Result<ProfileContext*> GtkToolkitDelegate::profile_context(
    const std::filesystem::path& directory) {
  // The key is the path as given: /data/a and /data/b/../a get a context each.
  if (const auto it = contexts_.find(directory); it != contexts_.end()) return it->second.get();
  Result<std::unique_ptr<ProfileContext>> context = ProfileContext::create(directory, *this, *this);
  // A failure is not stored, so the next window for this folder tries again.
  if (!context) return fail(std::move(context.error()));
  return contexts_.emplace(directory, std::move(*context)).first->second.get();
}

Result<std::unique_ptr<Window>> GtkToolkitDelegate::create_window(WindowDescription window,
                                                                  WebViewDescription web_view) {
  // Looked up before `web_view` is moved from. The window gets a reference to a context that
  // contexts_ owns, so it has to be gone before release_window_resources().
  Result<ProfileContext*> profile = profile_context(web_view.data_directory);
  if (!profile) return fail(std::move(profile.error()));
  return std::unique_ptr<Window>(std::make_unique<GtkToplevelWindow>(
      *this, std::move(window), **profile, std::move(web_view)));
}

WebKitWebView* GtkToolkitDelegate::open_popup(WebKitWebView* opener) {
  // Labels run popup-1, popup-2 and so on; closing a pop-up does not free its number.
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
      // One task serves all pop-ups closed before it runs: the first posts it, a second only joins
      // the list, and both are freed together. If the post is refused, the flag stays false and
      // the next closing tries again.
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

// Null for a view without a WebViewHost.
const DownloadHook* GtkToolkitDelegate::download_hook_for(WebKitWebView* web_view) {
  const WebViewHost* host = WebViewHost::of(web_view);
  return host != nullptr ? &host->download_hook() : nullptr;
}

}  // namespace qv::platform::gtk
