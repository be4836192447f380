/*
 * Exercises the bookkeeping between the identifiers the system gives and the caller's own optional
 * ones. A call to shown records a pair with its extra data, replaces finds the system identifier
 * for an own one, extra returns the data, and closed drops the entry. The number of entries is
 * bounded, so the oldest goes when none is reported closed.
 */
#include "platform/notification_ids.h"

#include <gtest/gtest.h>

#include <optional>

namespace qv::platform {
namespace {

using nlohmann::json;

// Copies the stored data so that an unknown identifier compares as an empty optional instead of a
// null pointer being dereferenced.
std::optional<json> extra_of(const NotificationIds& ids, std::uint32_t system_id) {
  const json* extra = ids.extra(system_id);
  return extra != nullptr ? std::optional<json>(*extra) : std::nullopt;
}

TEST(NotificationIds, ANotificationWithTheSameIdentifierReplacesTheOneTheSystemShowed) {
  NotificationIds ids;
  EXPECT_EQ(ids.replaces(7), 0u);  // never an identifier the system did not give
  ids.shown(41, 7, {{"href", "/a"}});
  EXPECT_EQ(ids.replaces(7), 41u);
  EXPECT_EQ(ids.replaces(8), 0u);
  EXPECT_EQ(ids.replaces(std::nullopt), 0u);

  ids.shown(41, 7, {{"href", "/b"}});  // the system replaced it in place
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(extra_of(ids, 41), json({{"href", "/b"}}));

  ids.shown(42, std::nullopt, {{"href", "/c"}});
  EXPECT_EQ(ids.replaces(std::nullopt), 0u);
  EXPECT_EQ(extra_of(ids, 42), json({{"href", "/c"}}));
  EXPECT_EQ(ids.extra(43), nullptr);
}

TEST(NotificationIds, AClosedNotificationIsForgottenAndReplacesNothing) {
  NotificationIds ids;
  ids.shown(5, 7, {{"href", "/a"}});
  ids.closed(5);
  EXPECT_EQ(ids.replaces(7), 0u);
  EXPECT_EQ(ids.extra(5), nullptr);
  EXPECT_EQ(ids.size(), 0u);
  ids.closed(5);  // reported twice, or for someone else's notification
  ids.closed(99);
  EXPECT_EQ(ids.size(), 0u);
}

TEST(NotificationIds, ASystemThatDoesNotReplaceKeepsBothClickable) {
  NotificationIds ids;
  ids.shown(5, 7, {{"href", "/old"}});
  // The system gave 6 although 5 has the same own identifier 7, so both entries stay: replaces
  // follows the latest, while 5 keeps its data for a click.
  ids.shown(6, 7, {{"href", "/new"}});
  EXPECT_EQ(ids.replaces(7), 6u);
  EXPECT_EQ(extra_of(ids, 5), json({{"href", "/old"}}));
  ids.closed(5);  // the older one going does not unhook the newer one
  EXPECT_EQ(ids.replaces(7), 6u);
  ids.closed(6);
  EXPECT_EQ(ids.replaces(7), 0u);
}

TEST(NotificationIds, AnIdentifierTheSystemGivesAgainBelongsToTheNewNotificationOnly) {
  NotificationIds ids;
  ids.shown(5, 7, {{"href", "/a"}});
  ids.shown(5, 8, {{"href", "/b"}});  // closed without a word, then reused
  // The link from 7 to 5 must go with the old entry; otherwise the next notification under 7 would
  // replace the one now shown under 8.
  EXPECT_EQ(ids.replaces(7), 0u);
  EXPECT_EQ(ids.replaces(8), 5u);
  EXPECT_EQ(extra_of(ids, 5), json({{"href", "/b"}}));
}

TEST(NotificationIds, ZeroIsNoNotification) {
  NotificationIds ids;
  // Zero is also what replaces answers for no match, so it cannot stand for an entry.
  ids.shown(0, 7, json::object());
  EXPECT_EQ(ids.size(), 0u);
  EXPECT_EQ(ids.replaces(7), 0u);
}

TEST(NotificationIds, TheOldestShownGoesFirstWhenTheSystemNeverClosesAny) {
  NotificationIds ids(3);
  ids.shown(1, 10, {{"n", 1}});
  ids.shown(2, 20, {{"n", 2}});
  ids.shown(3, std::nullopt, {{"n", 3}});
  ids.shown(1, 10, {{"n", 11}});  // shown anew: now the youngest
  // The order is now 2, 3, 1, so with a capacity of 3 the new entry pushes out 2, and its
  // identifier 20 goes with it.
  ids.shown(4, std::nullopt, {{"n", 4}});
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.extra(2), nullptr);
  EXPECT_EQ(ids.replaces(20), 0u);
  EXPECT_EQ(extra_of(ids, 1), json({{"n", 11}}));
  EXPECT_EQ(ids.replaces(10), 1u);

  NotificationIds many;
  for (std::uint32_t id = 1; id <= 10 * NotificationIds::kDefaultCapacity; ++id) {
    many.shown(id, static_cast<std::int32_t>(id % 7), json::object());
  }
  EXPECT_EQ(many.size(), NotificationIds::kDefaultCapacity);
}

}  // namespace
}  // namespace qv::platform
