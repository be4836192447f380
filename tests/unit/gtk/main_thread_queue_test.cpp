// The main thread's queue on the real GLib main loop (the default main context of this thread;
// no display needed), woken as the GTK backend wakes it: work from other threads runs there, and
// once the loop has ended nothing of the queue stays on the loop and nothing posted later runs.
#include "platform/main_thread_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/gtk/main_thread_wakeup.h"
#include "platform/main_thread_call.h"

namespace qv::platform::gtk {
namespace {

// Runs the default main context until nothing is ready to dispatch.
void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

class MainThreadQueueTest : public ::testing::Test {
 protected:
  // Each test starts and ends with an empty main loop.
  void SetUp() override { run_pending(); }
  void TearDown() override {
    EXPECT_FALSE(g_main_context_pending(nullptr)) << "a source was left on the main loop";
    run_pending();
  }

  // The application's end: the queue closes and its wake-up leaves the loop.
  void close() {
    queue->close();
    wakeup.stop();
  }

  std::shared_ptr<MainThreadQueue> queue =
      std::make_shared<MainThreadQueue>([this] { return wakeup.wake(); });
  MainThreadWakeup wakeup{[this] { queue->drain(); }};
};

TEST_F(MainThreadQueueTest, WorkFromAnotherThreadRunsOnTheLoopInOrder) {
  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue->post([&ran, i] { ran.push_back(i); }));
  });
  worker.join();
  EXPECT_TRUE(ran.empty());
  run_pending();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  close();
}

TEST_F(MainThreadQueueTest, ClosingTakesTheQueueOffTheLoopAndDropsItsWork) {
  const std::weak_ptr<MainThreadQueue> seen = queue;
  auto token = std::make_shared<int>(0);
  bool ran = false;
  ASSERT_TRUE(queue->post([&ran, token] { ran = true; }));
  close();
  // Nothing of the queue waits on the loop any more: no source, and no reference to the queue.
  EXPECT_FALSE(g_main_context_pending(nullptr));
  EXPECT_EQ(token.use_count(), 1) << "the dropped task is still held";
  queue.reset();
  EXPECT_TRUE(seen.expired()) << "the loop still holds the closed queue";
  run_pending();
  EXPECT_FALSE(ran);
}

TEST_F(MainThreadQueueTest, WorkPostedAfterTheEndIsDroppedAndItsWaiterToldSo) {
  close();
  auto token = std::make_shared<int>(0);
  EXPECT_FALSE(queue->post([token] {}));
  EXPECT_EQ(token.use_count(), 1);

  // A background task that waits for the main thread after the end gets a failure at once.
  std::shared_ptr<MainThreadPort> port = queue;
  Result<int> result = 0;
  std::thread worker(
      [&] { result = call_on_main_thread<int>(*port, []() -> Result<int> { return 1; }); });
  worker.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kEventLoopGone);
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

TEST_F(MainThreadQueueTest, AWaitingTaskIsReleasedWhenTheLoopEndsBeforeItsWorkRuns) {
  bool ran = false;
  Result<void> result;
  std::thread worker([&] {
    result = call_on_main_thread<void>(*queue, [&ran]() -> Result<void> {
      ran = true;
      return {};
    });
  });
  // The worker's work reaches the loop, which ends before running it.
  while (!g_main_context_pending(nullptr)) std::this_thread::yield();
  close();
  worker.join();
  EXPECT_FALSE(ran);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), kEventLoopGone);
}

TEST_F(MainThreadQueueTest, ABackgroundWaitEndsWithTheLoop) {
  EXPECT_FALSE(queue->wait_for_end(std::chrono::milliseconds(0)));
  bool ended = false;
  // Far longer than the test may take: only the loop's end lets the worker go.
  std::thread worker([&] { ended = queue->wait_for_end(std::chrono::hours(1)); });
  close();
  worker.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(queue->wait_for_end(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace qv::platform::gtk
