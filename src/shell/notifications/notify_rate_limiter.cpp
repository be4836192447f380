#include "shell/notifications/notify_rate_limiter.h"

#include <utility>

namespace qv {

NotifyRateLimiter::NotifyRateLimiter()
    : NotifyRateLimiter([] { return std::chrono::steady_clock::now(); }) {}

NotifyRateLimiter::NotifyRateLimiter(Clock clock) : clock_(std::move(clock)) {}

bool NotifyRateLimiter::try_admit() {
  const std::lock_guard lock(mutex_);
  // Read under the lock so that the record stays in arrival order across threads.
  const auto now = clock_();
  // A call exactly one window old still counts; only an older one has left the window.
  while (!admitted_.empty() && now - admitted_.front() > NOTIFY_RATE_WINDOW) {
    admitted_.pop_front();
  }
  if (admitted_.size() >= NOTIFY_RATE_LIMIT) return false;
  admitted_.push_back(now);
  return true;
}

NotifyRateLimiter& notify_rate_limiter() {
  static NotifyRateLimiter limiter;
  return limiter;
}

}  // namespace qv
