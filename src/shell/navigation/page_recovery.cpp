#include "shell/navigation/page_recovery.h"

#include <utility>

#include "platform/local_content.h"

namespace qv {
namespace {

using platform::WebProcessFailure;

bool is_local_page(const Url& url, std::string_view path) {
  return platform::is_local_content_origin(url) && url.path() == path;
}

bool is_page_stopped(const Url& url) {
  return is_local_page(url, kPageStoppedPath);
}
bool is_retry(const Url& url) {
  return is_local_page(url, kPageStoppedRetryPath);
}

bool is_page_stopped(std::string_view url) {
  const std::optional<Url> parsed = Url::parse(url);
  return parsed && is_page_stopped(*parsed);
}

std::string_view failure_text(WebProcessFailure failure) {
  switch (failure) {
    case WebProcessFailure::kCrashed:
      return "crashed";
    case WebProcessFailure::kKilled:
      return "was killed";
    case WebProcessFailure::kOutOfMemory:
      return "ran out of memory";
    case WebProcessFailure::kUnresponsive:
      return "stopped answering";
    case WebProcessFailure::kEndedOnRequest:
      return "was ended on request";
  }
  return "failed";
}

}  // namespace

RecoveryStep decide_recovery(WebProcessFailure failure, Recovery last,
                             std::optional<std::chrono::steady_clock::duration> since_back) {
  // The program asked for it: nothing failed.
  if (failure == WebProcessFailure::kEndedOnRequest) return RecoveryStep::kNothing;
  if (last == Recovery::kNone) return RecoveryStep::kReload;
  // Back, and lived long enough to have been of use: this failure is a new one.
  if (since_back && *since_back >= kSoonAfterRecovery) return RecoveryStep::kReload;
  // Even the built-in page does not keep its process: showing it again would fail again.
  if (last == Recovery::kPageStoppedShown) return RecoveryStep::kNothing;
  return RecoveryStep::kShowPageStopped;
}

PageRecovery::PageRecovery(std::string start_url) : start_url_(std::move(start_url)) {}

PageRecovery::Step PageRecovery::on_process_failed(WebProcessFailure failure,
                                                   std::optional<std::string> shown,
                                                   TimePoint now) {
  const std::optional<std::chrono::steady_clock::duration> since_back =
      back_at_ ? std::optional(now - *back_at_) : std::nullopt;
  const RecoveryStep step = decide_recovery(failure, last_, since_back);
  std::string page = shown ? std::move(*shown) : start_url_;
  // Bringing the page-stopped page back brings it back as it is, with the page it stands for.
  const bool page_stopped_shown = is_page_stopped(page);
  switch (step) {
    case RecoveryStep::kNothing:
      return {};
    case RecoveryStep::kReload:
      if (page_stopped_shown) {
        recovered(Recovery::kPageStoppedShown);
        return {step, page_stopped_url()};
      }
      back_to_ = page;
      recovered(Recovery::kReloaded);
      return {step, std::move(page)};
    case RecoveryStep::kShowPageStopped:
      if (!page_stopped_shown) back_to_ = std::move(page);
      recovered(Recovery::kPageStoppedShown);
      return {step, page_stopped_url()};
  }
  return {};
}

std::optional<std::string> PageRecovery::on_load_started(const Url& url) {
  if (last_ == Recovery::kNone) return std::nullopt;
  if (is_retry(url) && last_ == Recovery::kPageStoppedShown && !back_to_.empty()) {
    recovered(Recovery::kRetried);
    return back_to_;
  }
  load_started_ = true;
  return std::nullopt;
}

void PageRecovery::on_load_finished(const Url& url, TimePoint now) {
  if (last_ == Recovery::kNone || !load_started_) return;
  const bool built_in = is_page_stopped(url) || is_retry(url);
  switch (last_) {
    case Recovery::kNone:
      break;
    case Recovery::kReloaded:
      if (!back_at_) back_at_ = now;
      break;
    case Recovery::kPageStoppedShown:
      if (!built_in) {
        // The window went on to another page (a notification's link, say): that page is the
        // user's own choice, as a retry is.
        forget();
      } else if (!back_at_) {
        back_at_ = now;
      }
      break;
    case Recovery::kRetried:
      // Back at the user's word: from here on a failure is a first one again.
      if (!built_in) forget();
      break;
  }
}

void PageRecovery::recovered(Recovery what) {
  last_ = what;
  load_started_ = false;
  back_at_.reset();
}

void PageRecovery::forget() {
  recovered(Recovery::kNone);
  back_to_.clear();
}

std::string page_recovery_line(WebProcessFailure failure, RecoveryStep step) {
  std::string line = "quorvane-native: the page's web process ";
  line += failure_text(failure);
  switch (step) {
    case RecoveryStep::kReload:
      line += "; loading the page again";
      break;
    case RecoveryStep::kShowPageStopped:
      line += " again soon after the page came back; showing the page-stopped page";
      break;
    case RecoveryStep::kNothing:
      line += failure == WebProcessFailure::kEndedOnRequest
                  ? "; nothing to bring back"
                  : " under the page-stopped page soon after it came; left as it is";
      break;
  }
  return line;
}

}  // namespace qv
