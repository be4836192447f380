// The web view that fills a window: what it is created with, the hooks through which it asks the
// shell about navigations, new windows and page loads, and what the shell may ask of it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "platform/document_rules.h"

namespace qv::platform {

class Window;

enum class NavigationVerdict { kProceed, kCancel };

// The navigation hook's answer. `after_cancel` runs once the cancel has been carried out (for
// example to hand the URL to the system handler); it never runs for kProceed.
struct NavigationResponse {
  NavigationVerdict verdict = NavigationVerdict::kProceed;
  std::function<void()> after_cancel;
};

enum class NewWindowVerdict { kOpenPopup, kDeny };

// The new-window hook's answer. `after_deny` runs once the request has been denied.
struct NewWindowResponse {
  NewWindowVerdict verdict = NewWindowVerdict::kDeny;
  std::function<void()> after_deny;
};

enum class PageLoadEvent { kStarted, kFinished };

enum class DownloadVerdict { kSave, kCancel };

// The download hook's answer. For kSave, `file_name` turns the name the server or the page
// suggested into the name to save under (no folder); the platform saves into the user's download
// folder under that name, or with " (1)", " (2)", ... before its last suffix when the name is
// taken (numbered_file_name), never over an existing file, and never executable.
struct DownloadResponse {
  DownloadVerdict verdict = DownloadVerdict::kCancel;
  std::function<std::string(std::string_view suggested)> file_name;
};

// Who asked for a new window or a download, as the engine reports it: the requesting document's
// URL, or its origin alone (the referrer its referrer policy lets out). Absent when the engine
// does not say: a document that sends no referrer, and blob: and data: downloads.
using Initiator = std::optional<Url>;

// Asked about navigations of the top-level document only, with the target URL parsed; a URL that
// does not parse is refused without asking. Asking has no effect of its own (only `after_cancel`
// acts), so a backend may ask again about the same URL. Main thread.
using NavigationHook = std::function<NavigationResponse(const Url& url)>;
// Asked when page content (of any frame) requests a new top-level window. Main thread.
using NewWindowHook = std::function<NewWindowResponse(const Url& url, const Initiator& initiator)>;
// Asked when page content of this web view, in any of its frames, starts a download; a URL that
// does not parse is cancelled without asking, and so is every download of a web view without
// this hook (pop-ups included). Main thread.
using DownloadHook = std::function<DownloadResponse(const Url& url, const Initiator& initiator)>;
// Told when a load of the top-level document starts and when it finishes. Main thread.
using PageLoadHook = std::function<void(Window& window, const Url& url, PageLoadEvent event)>;

// How the process that runs a web view's pages failed, as far as the engine tells.
enum class WebProcessFailure {
  kCrashed,         // it ended by a fault, or was ended from outside without the engine saying so
  kKilled,          // ended from outside (a signal, the task manager), where the engine says so
  kOutOfMemory,     // ended for the memory it used, by the engine or the system
  kUnresponsive,    // still there, but its pages no longer answer
  kEndedOnRequest,  // ended because the application asked the engine to
};

// Told when the process that runs the top-level document's page has failed: until something is
// loaded again the web view shows nothing (or the engine's own error picture), and loading
// (WebView::load_url) brings a fresh process. The web view's URLs stay as they were, so
// current_url() still names the page that was shown. Main thread.
using WebProcessFailureHook = std::function<void(Window& window, WebProcessFailure failure)>;

struct WebViewDescription {
  std::string start_url;
  // Cookies, storage and cache live here and outlive the process.
  std::filesystem::path data_directory;
  // Run at document start in top-level documents, after the platform's own page scripts.
  std::vector<std::string> top_level_document_scripts;
  NavigationHook navigation_hook;
  NewWindowHook new_window_hook;
  PageLoadHook page_load_hook;
  // When set, the engine enforces these before any request leaves: a top-level load they do not
  // admit is stopped and then put to the navigation hook as a refused load, whose `after_cancel`
  // runs as usual. The rules must admit exactly what the hook lets proceed; the hook still judges
  // every top-level response as a second line. The start URL loads once they are in force.
  std::optional<DocumentRules> document_rules;
  DownloadHook download_hook;
  // Host names the first pages will reach: looked up as soon as the web view is made, while the
  // engine is still starting its processes and the first page is loading.
  std::vector<std::string> hosts_to_look_up;
  // Origins (serialised, http or https) the start page will fetch from: where the engine can, it
  // connects to them (TCP and TLS) while the start page loads, so that the first request finds
  // the connection made. Others are ignored.
  std::vector<std::string> origins_to_connect;
  // Without it a failed process leaves the web view as the engine leaves it.
  WebProcessFailureHook web_process_failure_hook;
};

class WebView {
 public:
  virtual ~WebView() = default;

  // The label by which command permissions know the web view.
  virtual std::string_view label() const = 0;
  // Starts evaluating `script` in the top-level document; `done` gets the outcome later, on the
  // main thread, or a failure at once when the window has closed. Main thread.
  virtual void evaluate_script(std::string script, std::function<void(Result<void>)> done) = 0;
  // The URL of the top-level document (of the one being loaded, once a load has started);
  // nothing before the first load or once the window has closed. Main thread.
  virtual std::optional<std::string> current_url() const = 0;
  // Starts loading `url` as the top-level document, under the same rules and hooks as a page's
  // own navigation. Fails once the window has closed. Main thread.
  virtual Result<void> load_url(std::string_view url) = 0;
};

}  // namespace qv::platform
