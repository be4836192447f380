// The one way the shell reaches the system handler: every open, whichever path asks for it (a
// navigation of the main window, a new-window request, the native_open_external command),
// passes here, is cut down to what the link means and counts against one limit per window.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/url.h"
#include "shell/notifications/token_bucket.h"

namespace qv {

namespace platform {
class UrlOpener;
}

// Per window: a person opens a few links in quick succession at most and then one now and
// then, so five at once and one a second after that is never in a person's way; a page opening
// links in a loop is held to one a second instead of as many as it can make.
inline constexpr int EXTERNAL_OPEN_BURST = 5;
inline constexpr std::chrono::seconds EXTERNAL_OPEN_INTERVAL{1};

struct ExternalOpenFailure {
  enum class Kind {
    NotOpenable,  // not a link the system handler gets (external_link_text refused it)
    TooMany,      // over the window's limit: dropped
    Failed,       // the system handler failed; `text` is its error
  };
  Kind kind;
  std::string text;

  bool operator==(const ExternalOpenFailure&) const = default;
};

class ExternalOpener {
 public:
  using Clock = TokenBucket::Clock;

  // Counts on the steady clock.
  ExternalOpener();
  // Counts on `clock`, which must be monotonic and callable from any thread.
  explicit ExternalOpener(Clock clock);

  ExternalOpener(const ExternalOpener&) = delete;
  ExternalOpener& operator=(const ExternalOpener&) = delete;

  // Hands what the system handler may have of `url` (external_link_text) to `opener` (the
  // application's URL opener; null when none is registered), unless the window labelled `window_label` has used up its limit: then nothing
  // is opened and one line is logged for the first open dropped after one that went through.
  // A link that is not openable uses none of the limit. Any thread.
  std::expected<void, ExternalOpenFailure> open(platform::UrlOpener* opener,
                                                std::string_view window_label, const Url& url);

 private:
  struct WindowLimit {
    TokenBucket bucket;
    bool dropping = false;  // the last open was dropped (so the line has been written)
  };

  // Takes a token of the window's bucket; false when there is none. Logs as described above.
  bool admit(std::string_view window_label);

  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, WindowLimit, std::less<>> windows_;
};

}  // namespace qv
