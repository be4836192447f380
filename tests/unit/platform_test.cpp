// The platform's portable parts: facility descriptions, update settings, main-thread calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "fake_platform.h"
#include "platform/facility.h"
#include "platform/main_thread_call.h"
#include "platform/page_scripts.h"
#include "platform/update_facility.h"

namespace qv::platform {
namespace {

constexpr FacilityKind kKinds[] = {FacilityKind::kUrlOpener, FacilityKind::kNotification,
                                   FacilityKind::kUpdate, FacilityKind::kMessageDialog,
                                   FacilityKind::kProcess};

TEST(FacilityTest, EachKindNamesItsOwnCommands) {
  const std::vector<std::vector<std::string_view>> expected{
      {"opener.open_url"},
      {"notification.notify", "notification.request_permission", "notification.permission_state"},
      {"updater.check", "updater.install"},
      {"dialog.message", "dialog.confirm"},
      {"process.exit", "process.restart"},
  };
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    const FacilityTraits& traits = facility_traits(kKinds[i]);
    EXPECT_EQ(traits.kind, kKinds[i]);
    EXPECT_EQ(std::vector<std::string_view>(traits.command_names.begin(), traits.command_names.end()),
              expected[i]);
  }
}

TEST(FacilityTest, EveryPageScriptIsCompiledIn) {
  EXPECT_TRUE(find_page_script(kIpcScriptKey));
  for (FacilityKind kind : kKinds) {
    for (std::string_view key : facility_traits(kind).page_scripts) {
      EXPECT_TRUE(find_page_script(key)) << key;
    }
  }
  EXPECT_FALSE(find_page_script("/missing.js"));
}

TEST(UpdateFacilityTest, TakesTheShellsSettings) {
  const AppConfig config = load_shell_config(std::nullopt);
  const Result<UpdateFacility> facility = UpdateFacility::create(config.updater);
  ASSERT_TRUE(facility) << facility.error();
  EXPECT_EQ(facility->settings(), config.updater);
}

TEST(UpdateFacilityTest, RefusesSettingsThatDoNotFitNamingTheSetting) {
  const std::vector<std::pair<nlohmann::json, std::string>> cases = {
      {nlohmann::json::array(), "`updater`"},
      {{{"endpoints", "https://example.com/"}}, "`endpoints`"},
      {{{"endpoints", {"not a url"}}}, "`endpoints`"},
      {{{"pubkey", 5}}, "`pubkey`"},
      {{{"windows", {{"installMode", "loud"}}}}, "`windows.installMode`"},
      {{{"windows", "passive"}}, "`windows`"},
  };
  for (const auto& [settings, named] : cases) {
    const Result<UpdateFacility> facility = UpdateFacility::create(settings);
    ASSERT_FALSE(facility) << settings.dump();
    EXPECT_THAT(facility.error(), ::testing::HasSubstr(named));
  }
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
