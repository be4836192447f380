/*
 * Creates the web view's profile directory and builds the main window with the hooks that govern
 * its web view. The navigation, new-window and download hooks each put a URL to a decision
 * function and turn the answer into a verdict. Where a link has to open elsewhere, the hook
 * returns that work as an action next to the verdict instead of doing it itself. The
 * process-failure and page-load hooks share one PageRecovery, so a failure seen by one can be
 * followed through the later loads seen by the other.
 */
#include "shell/main_window.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/application.h"
#include "platform/web_constants.h"
#include "shell/config.h"
#include "shell/navigation/downloads.h"
#include "shell/navigation/external_opener.h"
#include "shell/navigation/navigation_policy.h"
#include "shell/navigation/page_recovery.h"
#include "shell/navigation/portal_links.h"
#include "shell/web_content.h"

namespace qv {
namespace {

using platform::DownloadResponse;
using platform::DownloadVerdict;
using platform::NavigationResponse;
using platform::NavigationVerdict;
using platform::NewWindowResponse;
using platform::NewWindowVerdict;

// Starts the system's application for the URL, within the main window's limit, and does not
// wait for it; a failure is only logged, since the navigation or window request is refused
// either way (a drop has been logged by the opener).
void open_with_system_handler(platform::Application& app, ExternalOpener& opener, const Url& url) {
  // The label selects the limit that is charged, so cancelled navigations and denied new windows
  // draw on the same allowance.
  const auto opened = opener.open(app.url_opener(), kMainWindowLabel, url);
  if (opened) return;
  switch (opened.error().kind) {
    case ExternalOpenFailure::Kind::NotOpenable:
      log_external_open_failure("not a link the system handler may have");
      break;
    case ExternalOpenFailure::Kind::TooMany:
      break;
    case ExternalOpenFailure::Kind::Failed:
      log_external_open_failure(opened.error().text);
      break;
  }
}

platform::NavigationHook navigation_hook(platform::Application& app, ExternalOpener& opener,
                                         PortalUrl portal) {
  // The closure is kept after this function returns: it owns its portal URL, but holds the
  // application and the opener by reference, so both have to outlive it.
  return [&app, &opener, portal = std::move(portal)](const Url& url) -> NavigationResponse {
    switch (decide_navigation(url, portal.url)) {
      case NavigationDecision::Allow:
        return {NavigationVerdict::kProceed, {}};
      case NavigationDecision::OpenExternallyAndCancel:
        // The URL is captured by value because the parameter is only a reference, which the action
        // must not depend on once the hook has returned.
        return {NavigationVerdict::kCancel,
                [&app, &opener, url] { open_with_system_handler(app, opener, url); }};
      case NavigationDecision::Cancel:
        break;
    }
    return {NavigationVerdict::kCancel, {}};
  };
}

platform::NewWindowHook new_window_hook(platform::Application& app, ExternalOpener& opener,
                                        PortalUrl portal) {
  return [&app, &opener, portal = std::move(portal)](
             const Url& url, const platform::Initiator& initiator) -> NewWindowResponse {
    NewWindowDecision decision = decide_new_window(url, initiator, portal.url);
    switch (decision.kind) {
      case NewWindowDecision::Kind::AllowPopup:
        return {NewWindowVerdict::kOpenPopup, {}};
      case NewWindowDecision::Kind::NavigateMainWindow:
        // No second window is made: the request is denied and the action sends the main window to
        // the address instead. The action takes the address out of the local decision and copies
        // the portal URL, so it needs nothing from this call or from the hook itself.
        return {NewWindowVerdict::kDeny,
                [&app, href = std::move(decision.href), target = portal.url] {
                  navigate_main_window(href, target, app.windows());
                }};
      case NewWindowDecision::Kind::OpenExternallyAndDeny:
        return {NewWindowVerdict::kDeny,
                [&app, &opener, url] { open_with_system_handler(app, opener, url); }};
      case NewWindowDecision::Kind::Deny:
        break;
    }
    return {NewWindowVerdict::kDeny, {}};
  };
}

platform::DownloadHook download_hook(PortalUrl portal) {
  return [portal = std::move(portal)](const Url& url,
                                      const platform::Initiator& initiator) -> DownloadResponse {
    // Every decision other than Save gives the default response, which carries no naming function.
    if (decide_download(url, initiator, portal.url) != DownloadDecision::Save) return {};
    return {DownloadVerdict::kSave, &safe_download_file_name};
  };
}

// Takes the line by value so that the newline can be added and the whole written in one call, by
// length rather than up to a null character.
void write_line(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Under the same rules and hooks as any navigation of the window.
void load(platform::Window& window, const std::string& url) {
  if (const Result<void> loaded = window.web_view().load_url(url); !loaded) {
    write_line("quorvane-native: the page cannot be loaded again: " + loaded.error());
  }
}

platform::WebProcessFailureHook web_process_failure_hook(std::shared_ptr<PageRecovery> recovery) {
  return [recovery = std::move(recovery)](platform::Window& window,
                                          platform::WebProcessFailure failure) {
    // The current time is passed in with the failure, from the same steady clock that the
    // page-load hook uses when a load finishes, so the two times can be compared.
    const PageRecovery::Step step = recovery->on_process_failed(
        failure, window.web_view().current_url(), std::chrono::steady_clock::now());
    // Logged before the load, so a line about a failed reload comes after the failure it belongs
    // to. An empty URL in the step means that there is nothing to load.
    write_line(page_recovery_line(failure, step.step));
    if (!step.url.empty()) load(window, step.url);
  };
}

platform::PageLoadHook page_load_hook(std::string title, PortalUrl portal,
                                      std::shared_ptr<PageRecovery> recovery) {
  return [title = std::move(title), portal = std::move(portal), recovery = std::move(recovery)](
             platform::Window& window, const Url& url, platform::PageLoadEvent event) {
    // Anything that is not kFinished counts as a start.
    const LoadEvent load_event =
        event == platform::PageLoadEvent::kFinished ? LoadEvent::Finished : LoadEvent::Started;
    if (load_event == LoadEvent::Started) {
      // The page-stopped page's button: the page it stands for instead.
      if (const std::optional<std::string> back = recovery->on_load_started(url)) {
        load(window, *back);
      }
    } else {
      recovery->on_load_finished(url, std::chrono::steady_clock::now());
    }
    // Portal and sign-in pages would otherwise leave their own document title on the window.
    if (should_restore_title_after_load(url, portal.url, load_event)) {
      (void)window.set_title(title);
    }
  };
}

}  // namespace

Result<std::filesystem::path> prepare_profile_directory(platform::SystemServices& system) {
  Result<std::filesystem::path> data_directory = system.app_data_directory();
  // The system's error is passed on unchanged, and no directory is created.
  if (!data_directory) return fail(std::move(data_directory.error()));
  std::filesystem::path profile = *data_directory / kProfileFolderName;
  if (auto created = system.create_directory(profile); !created) return fail(created.error());
  return profile;
}

Result<platform::Window*> create_main_window(platform::Application& app, ExternalOpener& opener,
                                             const std::filesystem::path& profile_directory,
                                             PortalUrl navigation_portal,
                                             PortalUrl new_window_portal,
                                             PortalUrl page_load_portal) {
  // One string serves both as the window's first title and as the one the page-load hook puts
  // back, so the two cannot differ.
  const std::string title = window_title(app.config());

  platform::WindowDescription window{std::string(kMainWindowLabel), title, kMainWindowSize,
                                     kMainWindowMinSize};
  platform::WebViewDescription web_view;
  // The loader page comes first, always: it finds and probes the portal, then hands over.
  web_view.start_url = std::string(platform::kLocalOrigin) + "/index.html";
  web_view.data_directory = profile_directory;
  web_view.top_level_document_scripts.emplace_back(bridge_script());
  // The loader probes the portal, then goes there.
  if (const std::optional<Host>& host = navigation_portal.url.host();
      host && host->kind == HostKind::Domain) {
    web_view.hosts_to_look_up.push_back(host->text);
  }
  // This and the document rules read navigation_portal, so they must stay above the navigation
  // hook, which moves it away.
  web_view.origins_to_connect.push_back(navigation_portal.url.origin());
  // Refused top-level navigations are stopped by the engine before their request leaves.
  web_view.document_rules = main_window_document_rules(navigation_portal.url);
  // A copy of the new-window hook's portal URL: both judge what page content asks for.
  web_view.download_hook = download_hook(new_window_portal);
  // From here on navigation_portal is moved from. The next line does the same to
  // new_window_portal, which is why the download hook takes its copy first.
  web_view.navigation_hook = navigation_hook(app, opener, std::move(navigation_portal));
  web_view.new_window_hook = new_window_hook(app, opener, std::move(new_window_portal));
  // A failed page process brings the page back, once by itself (page_recovery.h).
  auto recovery = std::make_shared<PageRecovery>(web_view.start_url);
  // Passed as a copy of the shared pointer, since the page-load hook below takes the last one by
  // move. Both closures then keep the same object alive.
  web_view.web_process_failure_hook = web_process_failure_hook(recovery);
  web_view.page_load_hook = page_load_hook(title, std::move(page_load_portal), std::move(recovery));
  // A failure to create the window goes to the caller as it is.
  return app.windows().create_window(std::move(window), std::move(web_view));
}

}  // namespace qv
