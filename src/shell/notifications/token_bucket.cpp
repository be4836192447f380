#include "shell/notifications/token_bucket.h"

#include <algorithm>
#include <utility>

namespace qv {

TokenBucket::TokenBucket(int burst, std::chrono::steady_clock::duration interval, Clock clock)
    : interval_(interval),
      tolerance_(interval * (std::max(burst, 1) - 1)),
      clock_(std::move(clock)),
      full_at_(clock_()) {}

bool TokenBucket::try_take() {
  const auto now = clock_();
  const auto from = std::max(full_at_, now);
  if (from - now > tolerance_) return false;
  full_at_ = from + interval_;
  return true;
}

}  // namespace qv
