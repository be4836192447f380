/*
 * Pins down the path of a page's notification request, from the JSON payload to the link that a
 * click on it opens. The expected order is kind, link, rate limiter, title; only then does a
 * Notification, trimmed and cut, reach the callback that stands for the desktop facility. That
 * order shows in which error wins and in whether the call has spent one of the limiter's
 * admissions. The fixture gives its tests a limiter on a clock that moves only when a test moves
 * it, and a list of what the callback received. The remaining tests cover the JSON reader, the
 * command wrapper and the action handler.
 */
#include "shell/notifications/notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "fake_platform.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// These three texts are compared whole with the answers, so a change of wording in the checks has
// to be made here too.
const std::string kBadKind = "Недопустимый тип уведомления";
const std::string kBadHref = "Некорректная ссылка уведомления";
const std::string kEmptyTitle = "Пустой заголовок уведомления";

// Counts pieces, not bytes: repeated("я", 200) is 200 code points but 400 bytes of UTF-8.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The calls the limiter still admits now, which spends them.
std::size_t free_calls(NotifyRateLimiter& limiter) {
  // The loop ends at the first refusal, so the limiter's clock has to stand still meanwhile.
  // Nothing is given back: a second count at the same time would be 0.
  std::size_t count = 0;
  while (limiter.try_admit()) ++count;
  return count;
}

// Leaves the tag unset; tests that need one assign it afterwards.
NativeNotifyPayload payload(std::string kind, std::string title, std::string body,
                            std::string href) {
  return {std::move(kind), std::move(title), std::move(body), std::move(href), std::nullopt};
}

// Passes each check as it stands, so a test can spoil or change one field and know that the
// difference comes from that field.
NativeNotifyPayload valid_payload() {
  return payload("message", "Новое сообщение", "Привет", "/chat/1");
}

// The limiter and the list last for one test, since gtest builds a new fixture for each; loops
// inside a test share them and clear shown_ themselves.
class NativeNotifyTest : public ::testing::Test {
 protected:
  Result<bool> notify(const NativeNotifyPayload& payload) {
    return native_notify(payload, limiter_, [this](const Notification& notification) {
      // Recorded before the failure is answered, so shown_ counts attempts, including those the
      // facility turned down.
      shown_.push_back(notification);
      if (facility_error_) return Result<void>(fail(*facility_error_));
      return Result<void>();
    });
  }

  // Declared before limiter_ because members are initialised in this order and the limiter's clock
  // reads now_ through this.
  std::chrono::steady_clock::time_point now_{};
  NotifyRateLimiter limiter_{[this] { return now_; }};
  std::vector<Notification> shown_;
  // While set, each attempt to show fails with this text.
  std::optional<std::string> facility_error_;
};

TEST_F(NativeNotifyTest, ChecksInOrderAndCountsOnlyCallsPastTheLinkCheck) {
  struct Case {
    const char* name;
    NativeNotifyPayload payload;
    Result<bool> answer;
    // Whether the call is expected to have used up one admission: false when the kind or the link
    // is refused, true from the title check on.
    bool counted;
  };
  // U+3000 is the ideographic space, so a trim that knows only ASCII would leave a title that is
  // not empty.
  const std::string spaces = " \t\u3000 ";
  // Rows with two faults fix the order of the checks: "alert" with a foreign link must be answered
  // with the kind's error, and a blank title with the link "inbox" with the link's.
  const std::vector<Case> cases = {
      {"bad kind before bad link", payload("alert", "t", "b", "https://evil.example/"),
       fail(kBadKind), false},
      {"capitalised kind", payload("Mention", "t", "b", "/inbox"), fail(kBadKind), false},
      {"empty kind", payload("", "t", "b", "/inbox"), fail(kBadKind), false},
      {"bad link before empty title", payload("inbox", spaces, "b", "inbox"), fail(kBadHref),
       false},
      {"link with a backslash", payload("inbox", "t", "b", "/a\\b"), fail(kBadHref), false},
      {"link to another host", payload("inbox", "t", "b", "//evil.example/"), fail(kBadHref),
       false},
      {"blank link", payload("inbox", "t", "b", "  "), fail(kBadHref), false},
      {"title of white space", payload("inbox", spaces, "b", "/inbox"), fail(kEmptyTitle), true},
      {"empty title", payload("inbox", "", "b", "/inbox"), fail(kEmptyTitle), true},
      {"shown", valid_payload(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new limiter for each row, as the count at the end would otherwise include the admissions
    // spent by the rows before.
    NotifyRateLimiter limiter([this] { return now_; });
    std::vector<Notification> shown;
    const Result<bool> answer = native_notify(c.payload, limiter, [&](const Notification& n) {
      shown.push_back(n);
      return Result<void>();
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shown.size(), c.answer.has_value() ? 1u : 0u);
    // With a limit of 30, a counted call leaves 29 and one refused earlier leaves 30.
    EXPECT_EQ(free_calls(limiter), NOTIFY_RATE_LIMIT - (c.counted ? 1 : 0));
  }
}

TEST_F(NativeNotifyTest, HandsTheFacilityTheTrimmedKindAndNormalisedLink) {
  ASSERT_EQ(notify(payload(" mention ", " Упоминание ", "", " /inbox ")), true);
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].title, "Упоминание");
  EXPECT_EQ(shown_[0].body, "");
  EXPECT_EQ(shown_[0].numeric_id, std::nullopt);
  // Comparing the whole object also proves that no "tag" key is added when the payload has no tag.
  EXPECT_EQ(shown_[0].extra, json({{"href", "/inbox"}, {"kind", "mention"}}));

  // The dot segments collapse ("/a/../b c" becomes "/b c"), the space is escaped, and query and
  // fragment stay. This is the second notification in the same list, hence index 1 below.
  ASSERT_EQ(notify(payload("inbox", "t", "b", "/a/../b c?x=1#top")), true);
  EXPECT_EQ(shown_[1].extra["href"], "/b%20c?x=1#top");
}

// The limits are 120 code points for the title and 240 for the body. Trimming comes first and is
// not repeated after the cut, so a cut may leave white space at the end.
TEST_F(NativeNotifyTest, CutsTitleAndBodyInCodePointsWithoutTrimmingAgain) {
  struct Case {
    const char* name;
    std::string title;
    std::string body;
    std::string shown_title;
    std::string shown_body;
  };
  // A cut by bytes would fail the first row: 240 emoji take 960 bytes. In the last row the 120th
  // code point of the title is the space before "tail", and it stays.
  const std::vector<Case> cases = {
      {"Cyrillic and emoji", repeated("я", 200), repeated("😀", 300), repeated("я", 120),
       repeated("😀", 240)},
      {"exactly at the limits", repeated("ж", 120), repeated("ж", 240), repeated("ж", 120),
       repeated("ж", 240)},
      {"trimmed before the cut", "  " + repeated("a", 121), "\u3000" + repeated("b", 241),
       repeated("a", 120), repeated("b", 240)},
      {"white space left at the cut", repeated("a", 119) + " tail",
       repeated("б", 239) + "\u3000tail", repeated("a", 119) + " ", repeated("б", 239) + "\u3000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is emptied for each row but the limiter is not; four rows stay well below its limit
    // of 30.
    shown_.clear();
    NativeNotifyPayload payload = valid_payload();
    payload.title = c.title;
    payload.body = c.body;
    ASSERT_EQ(notify(payload), true);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, c.shown_title);
    EXPECT_EQ(shown_[0].body, c.shown_body);
  }
}

TEST_F(NativeNotifyTest, ATagGivesANumericIdentifierAndATagExtra) {
  struct Case {
    std::optional<std::string> tag;
    std::optional<std::int32_t> id;
  };
  // A tag that is blank after trimming counts as no tag. The identifier is a hash of the trimmed
  // UTF-8 bytes, so " chat-1" with a no-break space after it gets the same number as "chat-1".
  const std::vector<Case> cases = {
      {"chat-1", 0x6E1EE9F9},
      {" chat-1\u00A0", 0x6E1EE9F9},  // trimmed first
      {"a", 0x640C292C},              // FNV-1a "a" is 0xE40C292C: the top bit is cleared
      {"тег", 0x772EBBE0},            // hashed as UTF-8
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tag));
    shown_.clear();
    NativeNotifyPayload payload = valid_payload();
    payload.tag = c.tag;
    ASSERT_EQ(notify(payload), true);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].numeric_id, c.id);
    json extra = {{"href", "/chat/1"}, {"kind", "message"}};
    // Reading *c.tag is valid here because the rows with an expected identifier are ones with a
    // tag. Without an identifier the key must be absent, not null.
    if (c.id) extra["tag"] = std::string(trim_white_space(*c.tag));
    EXPECT_EQ(shown_[0].extra, extra);
  }
}

TEST(NotificationTagId, IsStableAndNeverNegative) {
  EXPECT_EQ(notification_tag_id("chat-1"), notification_tag_id("chat-1"));
  EXPECT_NE(notification_tag_id("chat-1"), notification_tag_id("chat-2"));
  // Two equal calls would still agree if the hash were replaced; the fixed number is what catches
  // such a change.
  EXPECT_EQ(notification_tag_id("x"), 0x7D0C5087);  // 0xFD0C5087 with the top bit cleared
}

TEST_F(NativeNotifyTest, ThirtyAWindowThenFalseWithNothingShown) {
  // The calls come at 0 ms, 100 ms and so on up to 2900 ms, so the first one is also the first to
  // leave the window.
  const auto first = now_;
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(notify(valid_payload()), true) << i;
    now_ += 100ms;
  }
  EXPECT_EQ(notify(valid_payload()), false);
  // The first call is now exactly one window old and still counts, so the limiter is full. One
  // nanosecond later it has expired while the other 29 remain, which frees one place.
  now_ = first + NOTIFY_RATE_WINDOW;
  EXPECT_EQ(notify(valid_payload()), false);
  // The two refused calls did not reach the callback.
  EXPECT_EQ(shown_.size(), 30u);
  now_ = first + NOTIFY_RATE_WINDOW + 1ns;
  EXPECT_EQ(notify(valid_payload()), true);
  EXPECT_EQ(shown_.size(), 31u);
}

TEST_F(NativeNotifyTest, ARateLimitedCallIsAnsweredBeforeTheTitleIsLookedAt) {
  // Spends the limit on the limiter directly, so that the notify call below is the first to pass
  // through the checks.
  for (std::size_t i = 0; i < NOTIFY_RATE_LIMIT; ++i) ASSERT_TRUE(limiter_.try_admit());
  NativeNotifyPayload payload = valid_payload();
  payload.title = "";
  // An answer of false, not the empty title error, shows that the limiter is asked first.
  EXPECT_EQ(notify(payload), false);
}

TEST_F(NativeNotifyTest, AFacilityFailureIsAnsweredWithItsTextAndStillCounts) {
  facility_error_ = "org.freedesktop.Notifications is not available";
  EXPECT_EQ(notify(valid_payload()), Result<bool>(fail(*facility_error_)));
  // One attempt was made and not repeated after the failure.
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(free_calls(limiter_), NOTIFY_RATE_LIMIT - 1);
}

TEST(ReadNativeNotifyPayload, ReadsTheFourTextsAndAnOptionalTag) {
  // "icon" is not a known key and has the wrong type for a text; it must be ignored, not refused.
  const json full = {{"kind", " mention "}, {"title", "T"}, {"body", ""},
                     {"href", " /inbox "},  {"tag", " t "}, {"icon", 5}};
  const Result<NativeNotifyPayload> read = read_native_notify_payload(full);
  ASSERT_TRUE(read.has_value()) << read.error();
  // Untouched: trimming belongs to the checks, in their order.
  EXPECT_EQ(read->kind, " mention ");
  EXPECT_EQ(read->title, "T");
  EXPECT_EQ(read->body, "");
  EXPECT_EQ(read->href, " /inbox ");
  EXPECT_EQ(read->tag, " t ");

  json without_tag = full;
  without_tag.erase("tag");
  json null_tag = full;
  null_tag["tag"] = nullptr;
  // A missing tag and a null one mean the same. For the four required texts null is an error, as
  // the next test shows for "kind".
  for (const json& payload : {without_tag, null_tag}) {
    const Result<NativeNotifyPayload> no_tag = read_native_notify_payload(payload);
    ASSERT_TRUE(no_tag.has_value()) << no_tag.error();
    EXPECT_EQ(no_tag->tag, std::nullopt);
  }
}

TEST(ReadNativeNotifyPayload, NamesTheArgumentThatIsMissingOrMistyped) {
  const json valid = {{"kind", "message"}, {"title", "t"}, {"body", "b"}, {"href", "/"}};
  struct Case {
    json payload;
    std::string_view named;
  };
  auto with = [&](std::string_view key, json value) {
    json payload = valid;
    payload[std::string(key)] = std::move(value);
    return payload;
  };
  auto without = [&](std::string_view key) {
    json payload = valid;
    payload.erase(std::string(key));
    return payload;
  };
  // The first three rows are not objects, so the payload itself is named, even where an array
  // holds a valid one. The others spoil one field of a valid object.
  const std::vector<Case> cases = {
      {json::array({valid}), "`payload`"},
      {"message", "`payload`"},
      {nullptr, "`payload`"},
      {without("kind"), "`payload.kind`"},
      {without("title"), "`payload.title`"},
      {without("body"), "`payload.body`"},
      {without("href"), "`payload.href`"},
      {with("title", 5), "`payload.title`"},
      {with("href", json::object({{"path", "/"}})), "`payload.href`"},
      {with("kind", nullptr), "`payload.kind`"},
      {with("body", json::array()), "`payload.body`"},
      {with("tag", 1), "`payload.tag`"},
      {with("tag", false), "`payload.tag`"},
  };
  for (const Case& c : cases) {
    const Result<NativeNotifyPayload> read = read_native_notify_payload(c.payload);
    ASSERT_FALSE(read.has_value()) << c.payload;
    // The backticks belong to the match: an error about `payload.kind` does not contain `payload`
    // with its closing backtick, so naming the wrong level fails.
    EXPECT_NE(read.error().find(c.named), std::string::npos) << read.error();
    EXPECT_NE(read.error().find("native_notify"), std::string::npos) << read.error();
  }
}

TEST(NativeNotifyCommand, AnswersTheCommandLayersWay) {
  testing::FakeApplication app;
  std::vector<Notification> shown;
  const ShowNotification show = [&](const Notification& n) {
    shown.push_back(n);
    return Result<void>();
  };
  // Builds the call as the command layer hands it over: the arguments are an object with the
  // payload under the key "payload".
  auto call = [&](const json& args) {
    return native_notify(platform::CommandCall{"native_notify", args, "main", "main", app}, show);
  };

  const platform::CommandResult missing = call(json::object());
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("`payload`"), std::string::npos) << missing.error();

  const platform::CommandResult bad_kind =
      call({{"payload", {{"kind", "x"}, {"title", "t"}, {"body", "b"}, {"href", "/"}}}});
  EXPECT_EQ(bad_kind, platform::CommandResult(fail(kBadKind)));
  // Neither the call without a payload nor the one with a bad kind got as far as showing anything.
  EXPECT_TRUE(shown.empty());

  const platform::CommandResult ok =
      call({{"payload", {{"kind", "inbox"}, {"title", "t"}, {"body", "b"}, {"href", "/"}}}});
  EXPECT_EQ(ok, platform::CommandResult(json(true)));
  EXPECT_EQ(shown.size(), 1u);
}

TEST(OnNotificationAction, NavigatesOnlyForATapWithATextHref) {
  struct Case {
    const char* name;
    NotificationActionEvent event;
    std::optional<std::string> navigated;
  };
  const json extra = {{"href", "/chat/1?x#y"}, {"kind", "message"}, {"tag", "chat-1"}};
  // The action must be exactly "tap", with an object as extra and a string under "href"; in the
  // other rows nothing happens, and no error is reported.
  const std::vector<Case> cases = {
      {"tap", {"tap", extra}, "/chat/1?x#y"},
      {"tap, only the link", {"tap", json{{"href", "/"}}}, "/"},
      {"other action", {"default", extra}, std::nullopt},
      {"typed reply", {"reply", extra}, std::nullopt},
      {"capitalised tap", {"Tap", extra}, std::nullopt},
      {"empty action", {"", extra}, std::nullopt},
      {"tap without data", {"tap", std::nullopt}, std::nullopt},
      {"tap, extra not a map", {"tap", json("/chat/1")}, std::nullopt},
      {"tap without href", {"tap", json{{"kind", "message"}}}, std::nullopt},
      {"tap, href a number", {"tap", json{{"href", 1}}}, std::nullopt},
      {"tap, href null", {"tap", json{{"href", nullptr}}}, std::nullopt},
      {"tap, href a map", {"tap", json{{"href", {{"path", "/"}}}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A list rather than a single value, so that navigating twice for one tap would fail as well.
    std::vector<std::string> navigated;
    on_notification_action(c.event, [&](std::string_view href) { navigated.emplace_back(href); });
    if (c.navigated) {
      EXPECT_EQ(navigated, std::vector<std::string>{*c.navigated});
    } else {
      EXPECT_TRUE(navigated.empty());
    }
  }
}

// Joins both halves: the extra made by native_notify is what the action handler reads, so a key
// renamed on one side only breaks this test. The link arrives trimmed and without its dot segment.
TEST_F(NativeNotifyTest, AClickOnAShownNotificationNavigatesToItsLink) {
  ASSERT_EQ(notify(payload("message", "t", "", " /a/./b ")), true);
  std::vector<std::string> navigated;
  on_notification_action({"tap", shown_.at(0).extra},
                         [&](std::string_view href) { navigated.emplace_back(href); });
  EXPECT_EQ(navigated, std::vector<std::string>{"/a/b"});
}

}  // namespace
}  // namespace qv
