// What the main window does when the process that runs its page fails (crashes, is killed by
// the system for its memory, stops answering): as a browser does, it brings the page back once
// by itself, and when the page fails again soon after, it shows a built-in page that says so,
// whose button brings the page back at the user's word. Nothing here can reload in a loop: a
// page comes back by itself only after it has loaded and then lived for a while.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "platform/web_constants.h"
#include "platform/web_view.h"

namespace qv {

// "Soon": a page that fails again within this time of having loaded after a recovery, or
// before it has loaded at all, is taken to fail by itself (a script, a leak, something it
// loads), and another reload would only fail again. A minute covers a page that dies at once
// or while it starts up; a page that gets a minute of use before it dies again is brought back
// again, at most once for each such minute of use.
inline constexpr std::chrono::seconds kSoonAfterRecovery{60};

// The built-in page that says the page stopped working, and where its button goes. The button
// carries no address: what it brings back is what this window itself showed, kept here. When
// nothing is kept (someone else opened the page), the retry path finds the start page, as any
// unknown path of the local content does, and the portal is found from there.
inline constexpr std::string_view kPageStoppedPath = "/page-stopped.html";
inline constexpr std::string_view kPageStoppedRetryPath = "/page-stopped/retry";

inline std::string page_stopped_url() {
  return std::string(platform::kLocalOrigin) + std::string(kPageStoppedPath);
}

// What the last recovery did.
enum class Recovery {
  kNone,              // nothing yet, or the page is back for good
  kReloaded,          // the page that was shown, loaded again by itself
  kPageStoppedShown,  // the built-in page that says it stopped working
  kRetried,           // the page again, at the user's word
};

enum class RecoveryStep {
  kReload,           // load the page that was shown again
  kShowPageStopped,  // show the built-in page that says it stopped working
  kNothing,          // leave the window as it is
};

// The rule. `since_back` is the time since the page the last recovery loaded finished loading,
// nothing when it has not (yet); it is not looked at when `last` is kNone.
RecoveryStep decide_recovery(platform::WebProcessFailure failure, Recovery last,
                             std::optional<std::chrono::steady_clock::duration> since_back);

// The rule with what it remembers, for one web view. Every time is passed in (monotonic).
class PageRecovery {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // `start_url` is loaded when the window showed nothing yet.
  explicit PageRecovery(std::string start_url);

  struct Step {
    RecoveryStep step = RecoveryStep::kNothing;
    std::string url;  // what to load; empty for kNothing

    bool operator==(const Step&) const = default;
  };

  // The process failed while the window showed `shown` (current_url(): nothing when it showed
  // nothing yet).
  Step on_process_failed(platform::WebProcessFailure failure, std::optional<std::string> shown,
                         TimePoint now);
  // A top-level load of `url` started. For the retry of the page-stopped page that this window
  // showed: the URL to load instead, the page that was shown.
  std::optional<std::string> on_load_started(const Url& url);
  // A top-level load of `url` finished (whether or not the network answered: the process lived).
  void on_load_finished(const Url& url, TimePoint now);

  Recovery last() const { return last_; }

 private:
  void recovered(Recovery what);
  void forget();

  std::string start_url_;
  Recovery last_ = Recovery::kNone;
  // The page the page-stopped page's button brings back.
  std::string back_to_;
  // Whether the load the last recovery made has been seen starting: a finish before that is an
  // older load's, given up for the recovery's.
  bool load_started_ = false;
  // When the page the last recovery loaded finished loading.
  std::optional<TimePoint> back_at_;
};

// The diagnostic line for a failure and the step taken.
std::string page_recovery_line(platform::WebProcessFailure failure, RecoveryStep step);

}  // namespace qv
