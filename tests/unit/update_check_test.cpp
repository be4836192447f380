/*
 * Feeds a ReleaseSearch the outcome of one endpoint after another and checks what it makes of
 * them. response() returns true once the search is over, and finish() then gives an error, an
 * empty optional for no update, or the release found. The last test pins the wording of the update
 * dialog and the log prefix.
 */
#include "shell/update/update_check.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/update/update_texts.h"

namespace qv {
namespace {

constexpr char kValid[] =
    R"({"version":"0.2.0","url":"https://u.example/a.exe","signature":"c2ln"})";

TEST(ReleaseSearch, AValidManifestEndsTheSearch) {
  ReleaseSearch search;
  EXPECT_TRUE(search.response(200, kValid));
  EXPECT_TRUE(search.done());
  const auto result = search.finish();
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version.to_string(), "0.2.0");
}

TEST(ReleaseSearch, NoEndpointAnsweredGivesTheFixedText) {
  ReleaseSearch search;
  EXPECT_FALSE(search.response(404, "not found"));
  // The body is a valid manifest, so the status alone must cause the refusal. 199 and 300 are the
  // nearest codes on either side of the accepted 200 to 299.
  EXPECT_FALSE(search.response(500, kValid));  // a failure status is skipped, body unread
  EXPECT_FALSE(search.response(199, kValid));
  EXPECT_FALSE(search.response(300, kValid));
  const auto result = search.finish();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Could not fetch a valid release JSON from the remote");
  // A search that was never given a response ends with the same text.
  EXPECT_EQ(ReleaseSearch().finish().error(), kNoValidRelease);
}

TEST(ReleaseSearch, Status204MeansNoUpdateAtOnce) {
  ReleaseSearch search;
  search.transport_failed("connection refused");
  // The answer 204 outweighs the transport error remembered just before.
  EXPECT_TRUE(search.response(204, ""));
  const auto result = search.finish();
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
}

TEST(ReleaseSearch, TheLastErrorIsTheChecksError) {
  ReleaseSearch search;
  search.transport_failed("connection refused");
  EXPECT_FALSE(search.response(404, ""));  // remembers nothing
  EXPECT_EQ(search.finish().error(), "connection refused");

  // finish() does not close a search that has found nothing: it goes on here, and each newer error
  // replaces the one before.
  EXPECT_FALSE(search.response(200, "{not json"));
  EXPECT_EQ(search.finish().error(), "the release manifest is not valid JSON");
  EXPECT_FALSE(search.response(201, R"({"version":"0.2.0"})"));
  EXPECT_EQ(search.finish().error(), kManifestUrlMissing);
  search.transport_failed("tls failure");
  EXPECT_EQ(search.finish().error(), "tls failure");

  // A valid manifest clears it.
  EXPECT_TRUE(search.response(299, kValid));
  EXPECT_TRUE(search.finish().has_value());
  // Nothing after the end changes the result.
  search.transport_failed("late");
  // The body is broken JSON, yet the result is true because the search had already ended with the
  // manifest above.
  EXPECT_TRUE(search.response(200, "{"));
  EXPECT_TRUE(search.finish().has_value());
}

TEST(UpdateDialog, ShowsTheNewVersionFirst) {
  EXPECT_EQ(update_dialog_text("0.2.0", "0.1.9"),
            "Доступна версия 0.2.0 (сейчас установлена 0.1.9).\n\nОбновить приложение сейчас? "
            "После установки оно перезапустится.");
  EXPECT_STREQ(kUpdateDialogTitle, "Обновление Кворвейн");
  EXPECT_STREQ(kUpdateConfirmButton, "Обновить");
  EXPECT_STREQ(kUpdateDeclineButton, "Позже");
  EXPECT_STREQ(kUpdaterLogPrefix, "quorvane-native: updater: ");
}

}  // namespace
}  // namespace qv
