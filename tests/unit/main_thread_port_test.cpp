#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/main_thread_call.h"

namespace qv {
namespace {

// A main thread's queue that the test drains or closes by hand.
class ManualPort final : public platform::MainThreadPort {
 public:
  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    tasks_.push_back(std::move(task));
    return true;
  }
  bool wait_for_end(std::chrono::milliseconds) override {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Runs (or, once closed, drops) what has been queued; true when there was something.
  bool drain_one() {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    if (!closed_) task();
    return true;
  }
  void close() {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

TEST(MainThreadPort, WorkRunsOnTheLoopAndItsResultComesBack) {
  ManualPort port;
  Result<int> result = fail("not yet");
  std::thread worker([&] {
    result = platform::call_on_main_thread<int>(port, []() -> Result<int> { return 7; });
  });
  while (!port.drain_one()) std::this_thread::yield();
  worker.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 7);
}

TEST(MainThreadPort, WorkDroppedByAnEndedLoopFailsInsteadOfWaitingForever) {
  for (const bool closed_before : {true, false}) {
    ManualPort port;
    if (closed_before) port.close();
    bool ran = false;
    Result<void> result;
    std::thread worker([&] {
      result = platform::call_on_main_thread<void>(port, [&]() -> Result<void> {
        ran = true;
        return {};
      });
    });
    // Otherwise the loop ends while the worker posts or waits: either way the work is dropped.
    if (!closed_before) port.close();
    worker.join();
    EXPECT_FALSE(ran) << closed_before;
    ASSERT_FALSE(result.has_value()) << closed_before;
    EXPECT_EQ(result.error(), platform::kEventLoopGone);
  }
}

}  // namespace
}  // namespace qv
