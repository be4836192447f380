// The platform's portable parts: facility page scripts, main-thread calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "facility_commands.h"
#include "fake_platform.h"
#include "platform/facility.h"
#include "platform/main_thread_call.h"
#include "platform/page_scripts.h"

namespace qv::platform {
namespace {

// The facilities' scripts reach the native side only through the IPC entry point, which the
// application installs before them in every frame.
TEST(FacilityTest, EveryPageScriptIsCompiledInAndCallsThroughTheEntryPoint) {
  const std::optional<std::string_view> entry_point = find_page_script(kIpcScriptKey);
  ASSERT_TRUE(entry_point);
  EXPECT_THAT(std::string(*entry_point), ::testing::HasSubstr("\"__QUORVANE_IPC__\""));
  std::vector<std::string> scripts;
  for (FacilityKind kind : testing::kAllFacilityKinds) {
    ASSERT_TRUE(append_facility_page_scripts(kind, scripts));
  }
  ASSERT_FALSE(scripts.empty());
  for (const std::string& script : scripts) {
    EXPECT_THAT(script, ::testing::HasSubstr("window.__QUORVANE_IPC__.invoke"));
  }
  EXPECT_FALSE(find_page_script("/missing.js"));
}

TEST(MainThreadCallTest, WaitsForTheMainThreadsAnswer) {
  testing::FakeThreads app;
  app.main_thread_elsewhere = true;
  Result<int> answer = fail("not answered");
  std::thread caller(
      [&] { answer = call_on_main_thread<int>(app, []() -> Result<int> { return 42; }); });
  // The test's thread plays the main loop: it runs what was queued.
  std::function<void()> task;
  while (!(task = app.take_queued())) std::this_thread::yield();
  task();
  caller.join();
  EXPECT_EQ(answer, 42);
}

TEST(MainThreadCallTest, WorkDroppedByAnEndedLoopFailsInsteadOfHanging) {
  testing::FakeThreads app;
  app.main_thread_elsewhere = true;
  Result<int> answer = 0;
  std::thread caller(
      [&] { answer = call_on_main_thread<int>(app, []() -> Result<int> { return 42; }); });
  // The loop ends without running it.
  std::function<void()> task;
  while (!(task = app.take_queued())) std::this_thread::yield();
  task = nullptr;
  caller.join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kEventLoopGone);
}

}  // namespace
}  // namespace qv::platform
