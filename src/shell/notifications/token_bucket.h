// A token bucket: up to `burst` events at once, then one every `interval`, on a monotonic clock.
// Kept as the time at which the bucket would be full again (the "theoretical arrival time"), so
// it needs no floating point and no timer: an event is admitted when that time is at most
// (burst - 1) intervals ahead of now.
#pragma once

#include <chrono>
#include <functional>

namespace qv {

class TokenBucket {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Starts full. `burst` is at least 1; `clock` must be monotonic.
  TokenBucket(int burst, std::chrono::steady_clock::duration interval, Clock clock);

  // Takes a token and answers true, or answers false and changes nothing when none is left.
  // Over any stretch of time t, at most burst + t / interval calls are admitted. Not locked.
  bool try_take();

 private:
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::duration tolerance_;  // (burst - 1) intervals
  Clock clock_;
  std::chrono::steady_clock::time_point full_at_;
};

}  // namespace qv
