// The limit on how many desktop notifications the page may show: at most NOTIFY_RATE_LIMIT
// within any NOTIFY_RATE_WINDOW, counted on a monotonic clock for the whole process.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace qv {

inline constexpr std::size_t NOTIFY_RATE_LIMIT = 30;
inline constexpr std::chrono::seconds NOTIFY_RATE_WINDOW{60};

class NotifyRateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Counts on the steady clock.
  NotifyRateLimiter();
  // Counts on `clock`, which must be monotonic and callable from any thread.
  explicit NotifyRateLimiter(Clock clock);

  NotifyRateLimiter(const NotifyRateLimiter&) = delete;
  NotifyRateLimiter& operator=(const NotifyRateLimiter&) = delete;

  // Records this call and answers true, or answers false and records nothing when
  // NOTIFY_RATE_LIMIT recorded calls are at most NOTIFY_RATE_WINDOW old. Any thread.
  bool try_admit();

 private:
  Clock clock_;
  std::mutex mutex_;
  std::deque<std::chrono::steady_clock::time_point> admitted_;  // oldest first
};

// The one limiter of the process, created on first use.
NotifyRateLimiter& notify_rate_limiter();

}  // namespace qv
