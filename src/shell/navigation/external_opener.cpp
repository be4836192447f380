/*
 * Opens links through the system's URL opener, with a limit for each window label. A link is first
 * reduced to its permitted text, then charged to the window's bucket, and only then handed over.
 * The lock covers the bucket step alone, so a slow opener does not hold up other threads.
 */
#include "shell/navigation/external_opener.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "platform/url_opener.h"
#include "shell/navigation/external_links.h"

namespace qv {
namespace {

void log_dropped() {
  static constexpr std::string_view kLine =
      "quorvane-native: too many links opened outside the window; dropped until the limit "
      "refills\n";
  std::fwrite(kLine.data(), 1, kLine.size(), stderr);
}

}  // namespace

ExternalOpener::ExternalOpener()
    : ExternalOpener([] { return std::chrono::steady_clock::now(); }) {}

ExternalOpener::ExternalOpener(Clock clock) : clock_(std::move(clock)) {}

bool ExternalOpener::admit(std::string_view window_label) {
  const std::lock_guard lock(mutex_);
  auto it = windows_.find(window_label);
  if (it == windows_.end()) {
    // A label's bucket is made on its first openable link and is kept as long as the opener.
    it = windows_
             .emplace(std::string(window_label),
                      WindowLimit{TokenBucket(EXTERNAL_OPEN_BURST, EXTERNAL_OPEN_INTERVAL, clock_)})
             .first;
  }
  WindowLimit& limit = it->second;
  if (limit.bucket.try_take()) {
    // Ends the run of drops, so the next one is logged again. With six opens at one instant, five
    // pass, the sixth logs the line, and a seventh would be dropped silently.
    limit.dropping = false;
    return true;
  }
  // One line for a run of drops: a page looping as fast as it can must not fill the log too.
  if (!limit.dropping) log_dropped();
  limit.dropping = true;
  return false;
}

std::expected<void, ExternalOpenFailure> ExternalOpener::open(platform::UrlOpener* opener,
                                                              std::string_view window_label,
                                                              const Url& url) {
  const std::optional<std::string> text = external_link_text(url);
  if (!text)
    return std::unexpected(ExternalOpenFailure{ExternalOpenFailure::Kind::NotOpenable, {}});
  if (!admit(window_label)) {
    return std::unexpected(ExternalOpenFailure{ExternalOpenFailure::Kind::TooMany, {}});
  }
  // The token is already spent here, so a missing or failing opener still uses up the limit.
  if (opener == nullptr) {
    return std::unexpected(
        ExternalOpenFailure{ExternalOpenFailure::Kind::Failed, "no URL opener is registered"});
  }
  if (Result<void> opened = opener->open_url(*text); !opened) {
    return std::unexpected(
        ExternalOpenFailure{ExternalOpenFailure::Kind::Failed, std::move(opened.error())});
  }
  return {};
}

}  // namespace qv
