#include "shell/notifications/notify_rate_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

class NotifyRateLimiterTest : public ::testing::Test {
 protected:
  // How many of `calls` calls at the current time are admitted.
  int admitted(int calls) {
    int count = 0;
    for (int i = 0; i < calls; ++i) count += limiter_.try_admit() ? 1 : 0;
    return count;
  }

  Time now_{std::chrono::steady_clock::duration(1'000'000'000'000)};
  NotifyRateLimiter limiter_{[this] { return now_; }};
};

TEST_F(NotifyRateLimiterTest, AdmitsThirtyWithinTheWindowAndNoMore) {
  EXPECT_EQ(admitted(30), 30);
  EXPECT_EQ(admitted(5), 0);
  now_ += 59s;
  EXPECT_EQ(admitted(1), 0);
}

TEST_F(NotifyRateLimiterTest, ACallExactlyOneWindowOldStillCounts) {
  const Time first = now_;
  EXPECT_EQ(admitted(30), 30);
  now_ = first + NOTIFY_RATE_WINDOW;
  EXPECT_EQ(admitted(1), 0);
  now_ = first + NOTIFY_RATE_WINDOW + 1ns;
  EXPECT_EQ(admitted(31), 30);
}

TEST_F(NotifyRateLimiterTest, OnlyTheCallsOlderThanTheWindowExpire) {
  const Time first = now_;
  for (int i = 0; i < 30; ++i) {
    now_ = first + i * 1s;
    ASSERT_EQ(admitted(1), 1) << i;
  }
  // The first two have left the window, the third is exactly one window old.
  now_ = first + 2s + NOTIFY_RATE_WINDOW;
  EXPECT_EQ(admitted(3), 2);
}

TEST_F(NotifyRateLimiterTest, RefusedCallsAreNotRecorded) {
  const Time first = now_;
  EXPECT_EQ(admitted(30), 30);
  now_ = first + 50s;
  EXPECT_EQ(admitted(100), 0);
  // Had the refusals been recorded, they would still fill the window now.
  now_ = first + NOTIFY_RATE_WINDOW + 1ns;
  EXPECT_EQ(admitted(31), 30);
}

TEST_F(NotifyRateLimiterTest, ThreadsTogetherGetExactlyTheLimit) {
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 200;
  std::atomic<int> total{0};
  // All start at once, so that the calls overlap. (Not std::latch: in GCC 12's library its wait
  // can miss the wake-up where there is no futex, as on Windows.)
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, start] {
      start.wait();
      int mine = 0;
      for (int i = 0; i < kCallsEach; ++i) mine += limiter_.try_admit() ? 1 : 0;
      total += mine;
    });
  }
  go.set_value();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(total.load(), 30);
}

TEST(NotifyRateLimiter, TheProcessHasOneLimiter) {
  EXPECT_EQ(&notify_rate_limiter(), &notify_rate_limiter());
}

}  // namespace
}  // namespace qv
