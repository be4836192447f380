/*
 * Follows a notification from request to tap, using fakes for the notifier and the windows. A
 * request passes through native_notify and show_notification into notifier_, and the recorded copy
 * is handed back through act() to see what the main window does. Listening has to be set up before
 * act() is called.
 */
#include "shell/notifications/notification_facility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "shell/navigation/portal_links.h"

namespace qv {
namespace {

class NotificationFacilityTest : public ::testing::Test {
 protected:
  // Shows a notification for `href` through the facility, as native_notify does.
  const platform::NotificationRequest& shown(const std::string& href) {
    // A new limiter for each call, so earlier notifications cannot cause a refusal.
    NotifyRateLimiter limiter;
    const Result<bool> answer =
        native_notify({"message", "Новое сообщение", "", href, "chat-1"}, limiter,
                      [this](const Notification& n) { return show_notification(&notifier_, n); });
    EXPECT_EQ(answer, true);
    // Refers to the entry inside notifier_.shown, so do not hold it across another call.
    return notifier_.shown.back();
  }

  testing::FakeNotifier notifier_;
  testing::FakeWindows windows_;
};

TEST_F(NotificationFacilityTest, ATapBringsTheMinimisedMainWindowToTheLink) {
  testing::FakeWindow& main = windows_.add_window("main");
  main.minimized = true;
  main.show_url("https://portal.example.com/inbox");
  listen_for_notification_actions(&notifier_, windows_, *Url::parse("https://portal.example.com/"));
  const platform::NotificationRequest& request = shown(" /chat/1?x#y ");

  // If one of these were taken for a tap, the main window would already have a script.
  for (const char* other : {"default", "reply", "Tap", ""}) notifier_.act(other, request);
  EXPECT_TRUE(main.scripts().empty());
  EXPECT_TRUE(main.minimized);

  notifier_.act(platform::kTapAction, request);
  // The spaces around the link are gone, and exactly one script has run.
  EXPECT_EQ(main.scripts(), std::vector<std::string>{navigation_script("/chat/1?x#y")});
  EXPECT_FALSE(main.minimized);
  EXPECT_TRUE(main.focused);
}

TEST_F(NotificationFacilityTest, WithoutAFacilityShowingFailsAndListeningDoesNothing) {
  listen_for_notification_actions(nullptr, windows_, *Url::parse("https://portal.example.com/"));
  EXPECT_EQ(show_notification(nullptr, Notification{"t", "", std::nullopt, {}}),
            Result<void>(fail("no notification facility is registered")));
}

}  // namespace
}  // namespace qv
