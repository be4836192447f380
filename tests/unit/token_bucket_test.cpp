/*
 * Drives a TokenBucket with a clock the tests move by hand, so refills are checked to the
 * millisecond without sleeping. The fixture's bucket holds 5 tokens and gains one a second; the
 * last test builds its own with room for one.
 */
#include "shell/notifications/token_bucket.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qv {
namespace {

using namespace std::chrono_literals;

class TokenBucketTest : public ::testing::Test {
 protected:
  int taken(int tries) {
    int count = 0;
    for (int i = 0; i < tries; ++i) count += bucket_.try_take() ? 1 : 0;
    return count;
  }

  // Declared before bucket_, since members are initialised in this order and the bucket's clock
  // reads it.
  std::chrono::steady_clock::time_point now_{std::chrono::steady_clock::duration(1'000'000'000)};
  TokenBucket bucket_{5, 1s, [this] { return now_; }};
};

TEST_F(TokenBucketTest, StartsFullThenRefillsOneAnInterval) {
  EXPECT_EQ(taken(20), 5);
  now_ += 999ms;
  EXPECT_EQ(taken(5), 0);
  now_ += 1ms;
  EXPECT_EQ(taken(5), 1);
  now_ += 3s;
  EXPECT_EQ(taken(5), 3);
}

TEST_F(TokenBucketTest, RefillsNoFurtherThanFull) {
  EXPECT_EQ(taken(2), 2);
  now_ += 1h;
  EXPECT_EQ(taken(20), 5);
}

TEST_F(TokenBucketTest, AdmitsAtMostTheBurstPlusOneAnIntervalOverAnyStretch) {
  // Tries every 100 ms for a minute: 5 at once, then one a second.
  int count = 0;
  // Tick 0 takes 3 tokens and tick 1 the other 2. The last tick falls at 60.0 s, just in time for
  // the 60th refill.
  for (int tick = 0; tick <= 600; ++tick) {
    count += taken(3);
    now_ += 100ms;
  }
  EXPECT_EQ(count, 5 + 60);
}

TEST_F(TokenBucketTest, ADroppedTryCostsNothing) {
  EXPECT_EQ(taken(5), 5);
  // A hundred refused tries neither run up a debt nor put off the next refill.
  EXPECT_EQ(taken(100), 0);
  now_ += 1s;
  EXPECT_EQ(taken(1), 1);
}

TEST(TokenBucket, ABurstOfOneIsOneAnInterval) {
  std::chrono::steady_clock::time_point now{};
  TokenBucket bucket(1, 2s, [&] { return now; });
  EXPECT_TRUE(bucket.try_take());
  EXPECT_FALSE(bucket.try_take());
  now += 1s;
  EXPECT_FALSE(bucket.try_take());
  now += 1s;
  EXPECT_TRUE(bucket.try_take());
}

}  // namespace
}  // namespace qv
