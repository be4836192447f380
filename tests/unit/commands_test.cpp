/*
 * Calls dispatch_command with a name and JSON arguments, then checks both the answer and what
 * reached the fake application. A result has two layers: an empty optional means the name is not a
 * command here, and inside it sits either the answer's JSON or an error text. call() keeps both
 * layers, while answer() removes the outer one for names that must be known. The fixture is built
 * anew for each test, so windows, recorded opens, notifications and the opener's rate limit start
 * fresh. Time is the fixture's now_, which the opener reads through a lambda and tests advance by
 * hand.
 */
#include "shell/commands/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "shell/notifications/badge.h"
#include "shell/navigation/external_opener.h"
#include "shell/notifications/notifications.h"
#include "shell/portal_url.h"
#include "test_process.h"

namespace qv {
namespace {

class CommandsTest : public ::testing::Test {
 protected:
  // Both labels passed to the dispatcher say "main", but no such window exists until a test adds
  // one to app_. The default args object is a temporary that lives until the end of the calling
  // expression, which covers the whole dispatch.
  std::optional<platform::CommandResult> call(
      std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    return dispatch_command(platform::CommandCall{name, args, "main", "main", app_}, opener_);
  }
  // The answer of a command the dispatcher must know.
  platform::CommandResult answer(std::string_view name,
                                 const nlohmann::json& args = nlohmann::json::object()) {
    std::optional<platform::CommandResult> result = call(name, args);
    EXPECT_TRUE(result.has_value()) << name << " not handled";
    // EXPECT_TRUE records the failure without leaving the function, so an unknown name must still
    // yield a result. An error value keeps an empty optional from being dereferenced.
    return result ? std::move(*result) : fail("not handled");
  }

  testing::FakeApplication app_;
  // The clock stands still unless a test moves it: only the burst of opens goes through.
  std::chrono::steady_clock::time_point now_{};
  // Declared after now_ because members are initialised in declaration order: the clock has a
  // value even if the constructor asks for the time. The lambda holds this, so it reads the
  // current now_ at each call and not a copy.
  ExternalOpener opener_{[this] { return now_; }};
};

TEST_F(CommandsTest, PortalUrlIsTheResolvedSerialisation) {
  // The answer is the normalised form: outer spaces go, scheme and host become lower-case, :443
  // disappears as the https default, and an empty path becomes "/".
  testing::set_environment_variable(kPortalUrlVariable, "  HTTPS://Staging.Example.COM:443  ");
  EXPECT_EQ(answer("portal_url"), nlohmann::json("https://staging.example.com/"));
  // Doubles as clean-up, since the process environment outlives the fixture. The changed answer
  // also shows that the command does not hold on to the first value.
  testing::set_environment_variable(kPortalUrlVariable, std::nullopt);
  EXPECT_EQ(answer("portal_url"), nlohmann::json(default_portal_url().text));
}

TEST_F(CommandsTest, OpenExternalHandsOnlyWebMailAndPhoneUrlsToTheSystem) {
  // A row sets exactly one of opened and failure. The loop branches on failure and otherwise
  // dereferences opened, so a row with neither would read an empty optional.
  struct Case {
    nlohmann::json url;
    std::optional<std::string> opened;  // what reaches the system handler
    std::optional<std::string> failure;
  };
  // This answer is for text that yields no usable URL, including a relative path and an https URL
  // without a host. The next one is for a well-formed URL whose scheme is not let through.
  const std::string bad_link = "Некорректная ссылка";
  const std::string wrong_kind = "Ссылку этого типа нельзя открыть из приложения";
  // The system gets the serialised URL and not the caller's text. In the first row the outer
  // blanks go, U+3000 among them, and the inner space becomes %20; in the third the default port
  // 80 is dropped while query and fragment stay.
  const std::vector<Case> cases = {
      {" \t https://example.com/a b\u3000", "https://example.com/a%20b", {}},
      {"HTTPS://EXAMPLE.com", "https://example.com/", {}},
      {"http://example.com:80/x?q#f", "http://example.com/x?q#f", {}},
      {"mailto:someone@example.com", "mailto:someone@example.com", {}},
      {"tel:+79000000000", "tel:+79000000000", {}},
      {"", {}, bad_link},
      {"   ", {}, bad_link},
      {"/docs", {}, bad_link},
      {"https:", {}, bad_link},
      {"https://", {}, bad_link},
      {"file:///etc/passwd", {}, wrong_kind},
      {"javascript:alert(1)", {}, wrong_kind},
      {"ws://example.com/", {}, wrong_kind},
      {"ftp://example.com/", {}, wrong_kind},
      {42, {}, "invalid args `url` for command `native_open_external`: expected a string"},
      {nullptr, {}, "invalid args `url` for command `native_open_external`: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.dump());
    // The fake is shared by all rows and its list would keep growing; cleared here, the
    // whole-vector comparison below proves that this row opened exactly one URL.
    app_.opener.opened.clear();
    now_ += EXTERNAL_OPEN_INTERVAL;  // a person's pace: the limit never comes into it
    const platform::CommandResult result = answer("native_open_external", {{"url", c.url}});
    if (c.failure) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.failure);
      EXPECT_TRUE(app_.opener.opened.empty());
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, nlohmann::json(nullptr));
      EXPECT_EQ(app_.opener.opened, std::vector<std::string>{*c.opened});
    }
  }
}

TEST_F(CommandsTest, OpenExternalHandsMailAndPhoneLinksOnCutDownAndRefusesNonNumbers) {
  // A mail link is rebuilt with a reduced set of parameters: attach is dropped and subject kept,
  // so the mail program is never told to attach a local file.
  EXPECT_EQ(answer("native_open_external", {{"url", "mailto:a@b.c?attach=/etc/passwd&subject=x"}}),
            nlohmann::json(nullptr));
  EXPECT_EQ(app_.opener.opened, std::vector<std::string>{"mailto:a@b.c?subject=x"});
  EXPECT_EQ(answer("native_open_external", {{"url", "tel:call-me"}}).error(),
            "Некорректная ссылка");
  // Still the one mail link from above: the refused tel link did not reach the system.
  EXPECT_EQ(app_.opener.opened.size(), 1u);
}

TEST_F(CommandsTest, OpenExternalBeyondTheWindowsLimitIsAnsweredAndOpensNothing) {
  // now_ does not move inside the loop, so these calls use up the burst and nothing is regained
  // between them.
  for (int i = 0; i < EXTERNAL_OPEN_BURST; ++i) {
    EXPECT_EQ(answer("native_open_external", {{"url", "https://example.com/" + std::to_string(i)}}),
              nlohmann::json(nullptr));
  }
  EXPECT_EQ(answer("native_open_external", {{"url", "https://example.com/over"}}).error(),
            "Не удалось открыть ссылку: слишком много ссылок подряд");
  EXPECT_EQ(app_.opener.opened.size(), static_cast<std::size_t>(EXTERNAL_OPEN_BURST));
  // One interval is enough to win back an open, so the refusal above is temporary.
  now_ += EXTERNAL_OPEN_INTERVAL;
  EXPECT_EQ(answer("native_open_external", {{"url", "https://example.com/later"}}),
            nlohmann::json(nullptr));
}

TEST_F(CommandsTest, OpenExternalPassesTheSystemsFailureOn) {
  app_.opener.error = "No application is registered as handling this file";
  const platform::CommandResult result =
      answer("native_open_external", {{"url", "https://example.com"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "Не удалось открыть ссылку: No application is registered as handling this file");
  // The fake's error is still set, yet the answer is about the arguments: they are checked before
  // the system is asked. An absent key also has its own message, unlike a null value, which counts
  // as a wrong type.
  EXPECT_EQ(answer("native_open_external").error(),
            "invalid args `url` for command `native_open_external`: missing required key `url`");
}

TEST_F(CommandsTest, SetBadgeDrawsTheCountOnTheMainWindow) {
  testing::FakeWindow& main = app_.add_window("main");
  struct Case {
    nlohmann::json count;
    std::optional<std::string> text;  // the badge drawn; nothing: no overlay
  };
  // Order matters, because the rows share one window: both zeros follow a drawn badge and so prove
  // that it is removed, not merely never drawn. Numbers are shown up to 99; from 100 to the
  // largest 32-bit value, 4294967295, the text is "99+".
  const std::vector<Case> cases = {
      {5, "5"},       {0, std::nullopt},    {1, "1"},          {99, "99"}, {100, "99+"},
      {99999, "99+"}, {4294967295u, "99+"}, {0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count.dump());
    EXPECT_EQ(answer("native_set_badge", {{"count", c.count}}), nlohmann::json(nullptr));
    if (c.text) {
      ASSERT_TRUE(main.overlay.has_value());
      EXPECT_EQ(*main.overlay, render_badge_image(*c.text));
    } else {
      EXPECT_FALSE(main.overlay.has_value());
    }
  }
}

TEST_F(CommandsTest, SetBadgeRefusesAnythingButAnUnsigned32BitInteger) {
  testing::FakeWindow& main = app_.add_window("main");
  // A badge is drawn first so that the loop can tell a refused call that leaves it alone from one
  // that clears or redraws it.
  ASSERT_TRUE(answer("native_set_badge", {{"count", 3}}));
  const std::string error =
      "invalid args `count` for command `native_set_badge`: expected an integer from 0 to "
      "4294967295";
  // The check is on the JSON type as well as the value: 5.0 is whole but stored as floating point,
  // so it is refused. 4294967296 is one above the largest accepted count.
  for (const nlohmann::json& count :
       {nlohmann::json(2.5), nlohmann::json(-1), nlohmann::json(5.0), nlohmann::json("5"),
        nlohmann::json(nullptr), nlohmann::json(4294967296u), nlohmann::json::array({1})}) {
    SCOPED_TRACE(count.dump());
    const platform::CommandResult result = answer("native_set_badge", {{"count", count}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error);
    EXPECT_EQ(main.overlay, render_badge_image("3"));
  }
  // Here the arguments as a whole are an array. That is answered like an object without the key.
  EXPECT_EQ(answer("native_set_badge", nlohmann::json::array()).error(),
            "invalid args `count` for command `native_set_badge`: missing required key `count`");
}

TEST_F(CommandsTest, BadgeGoesOnTheMainWindowWhicheverWindowCalls) {
  // This reference is used after the second add_window, so the fake application must keep its
  // windows in place as it gains more.
  testing::FakeWindow& main = app_.add_window("main");
  testing::FakeWindow& other = app_.add_window("other");
  const nlohmann::json args = {{"count", 2}};
  // Dispatched directly because call() always names "main" as the caller.
  ASSERT_TRUE(dispatch_command(
      platform::CommandCall{"native_set_badge", args, "other", "other", app_}, opener_));
  EXPECT_TRUE(main.overlay.has_value());
  EXPECT_FALSE(other.overlay.has_value());
}

TEST_F(CommandsTest, BadgeFailuresAreAnsweredAndChangeNothing) {
  // No window has been added yet, and both commands need the main one.
  EXPECT_EQ(answer("native_set_badge", {{"count", 1}}).error(), "main window missing");
  EXPECT_EQ(answer("native_clear_session").error(), "main window missing");

  testing::FakeWindow& main = app_.add_window("main");
  main.overlay_error = "taskbar unavailable";
  // The window's own error text comes back unchanged, without the prefix that a failed open gets.
  EXPECT_EQ(answer("native_set_badge", {{"count", 1}}).error(), "taskbar unavailable");
  EXPECT_FALSE(main.overlay.has_value());
}

TEST_F(CommandsTest, ClearSessionOnlyRemovesTheBadge) {
  testing::FakeWindow& main = app_.add_window("main");
  ASSERT_TRUE(answer("native_set_badge", {{"count", 7}}));
  EXPECT_EQ(answer("native_clear_session"), nlohmann::json(nullptr));
  EXPECT_FALSE(main.overlay.has_value());
  // Apart from the overlay, the command leaves no trace in the fakes checked here: no script runs
  // in the page and nothing is opened.
  EXPECT_TRUE(main.scripts().empty());
  EXPECT_TRUE(app_.opener.opened.empty());
}

TEST_F(CommandsTest, NotifyShowsThroughTheNotificationFacility) {
  const nlohmann::json payload = {{"kind", "message"},
                                  {"title", " Привет "},
                                  {"body", "<b>"},
                                  {"href", "/chat/1"},
                                  {"tag", "chat-1"}};
  EXPECT_EQ(answer("native_notify", {{"payload", payload}}), nlohmann::json(true));
  ASSERT_EQ(app_.notifications.shown.size(), 1u);
  const platform::NotificationRequest& shown = app_.notifications.shown[0];
  EXPECT_EQ(shown.title, "Привет");
  EXPECT_EQ(shown.body, "<b>");  // escaping is the facility's business
  // The tag is used twice: turned into an identifier for the notification, and kept as given in
  // extra next to href and kind.
  EXPECT_EQ(shown.identifier, notification_tag_id("chat-1"));
  EXPECT_EQ(shown.extra,
            nlohmann::json({{"href", "/chat/1"}, {"kind", "message"}, {"tag", "chat-1"}}));

  app_.notifications.error = "org.freedesktop.Notifications is not on the bus";
  EXPECT_EQ(answer("native_notify", {{"payload", payload}}).error(), *app_.notifications.error);
  // The facility's error from the previous step is still set, so the different answer shows that a
  // missing facility is noticed before any attempt to show.
  app_.has_notifier = false;
  EXPECT_EQ(answer("native_notify", {{"payload", payload}}).error(),
            "no notification facility is registered");
}

TEST_F(CommandsTest, NotifyAnswersBadPayloadsWithTheArgumentError) {
  EXPECT_EQ(answer("native_notify", {{"payload", "text"}}).error(),
            "invalid args `payload` for command `native_notify`: expected an object");
  EXPECT_EQ(answer("native_notify").error(),
            "invalid args `payload` for command `native_notify`: missing required key `payload`");
  // Only the path of the missing field is checked, not the full wording, so the error must name
  // the nested key and not just payload.
  EXPECT_NE(answer("native_notify", {{"payload", {{"title", "Hi"}, {"kind", "message"}}}})
                .error()
                .find("`payload.body`"),
            std::string::npos);
  EXPECT_TRUE(app_.notifications.shown.empty());
}

TEST_F(CommandsTest, NotificationPermissionIsAlwaysGranted) {
  // The second round shows that requesting permission does not alter what either command answers.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(answer("native_notification_permission"), nlohmann::json("granted"));
    EXPECT_EQ(answer("native_request_notification_permission"), nlohmann::json("granted"));
  }
  EXPECT_TRUE(app_.notifications.shown.empty());
}

TEST_F(CommandsTest, NamesOutsideTheTableAreNotHandled) {
  // Names must match exactly: a capital letter or a trailing space is enough to miss. The optional
  // is then empty, which differs from a known command that fails.
  for (std::string_view name :
       {"", "Portal_url", "native_set_badge ", "window.title", "opener.open_url", "native_quit"}) {
    EXPECT_FALSE(call(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace qv
