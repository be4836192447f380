/*
 * Drives ExternalOpener with a fake system opener that records links and a clock the tests move by
 * hand, so the limit per window is checked without real waiting. The fixture parses each link and
 * opens it for a named window; a counting helper repeats that to use up a window's limit. Tests
 * then compare the returned result with what reached the fake.
 */
#include "shell/navigation/external_opener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace qv {
namespace {

constexpr std::string_view kDroppedLine =
    "quorvane-native: too many links opened outside the window; dropped until the limit "
    "refills\n";

class ExternalOpenerTest : public ::testing::Test {
 protected:
  // The parse result is dereferenced unchecked, so `url` must be text that Url::parse accepts.
  std::expected<void, ExternalOpenFailure> open(std::string_view window, std::string_view url) {
    return opener_.open(&system_opener_, window, *Url::parse(url));
  }
  // Opens `count` links in `window` at the current time; returns how many went through.
  int opened(std::string_view window, int count) {
    int went = 0;
    for (int i = 0; i < count; ++i)
      went += open(window, "https://example.com/" + std::to_string(i)) ? 1 : 0;
    return went;
  }

  testing::FakeUrlOpener system_opener_;
  std::chrono::steady_clock::time_point now_{};
  // The clock reads now_ through `this` at each call, so moving now_ takes effect at once; now_ is
  // declared first and is therefore ready before opener_ is built.
  ExternalOpener opener_{[this] { return now_; }};
};

TEST_F(ExternalOpenerTest, HandsOnWhatTheLinkMeans) {
  ASSERT_TRUE(open("main", "mailto:a@b.c?attach=/etc/passwd&subject=x"));
  ASSERT_TRUE(open("main", "tel:+7 900 123-45-67;phone-context=x"));
  EXPECT_EQ(system_opener_.opened,
            (std::vector<std::string>{"mailto:a@b.c?subject=x", "tel:+79001234567"}));
}

TEST_F(ExternalOpenerTest, EachWindowHasItsOwnLimit) {
  EXPECT_EQ(opened("main", EXTERNAL_OPEN_BURST + 3), EXTERNAL_OPEN_BURST);
  EXPECT_EQ(opened("other", EXTERNAL_OPEN_BURST + 3), EXTERNAL_OPEN_BURST);
  now_ += EXTERNAL_OPEN_INTERVAL;
  // One interval gives back one link: of three tries one goes through, which makes the total two
  // bursts plus one.
  EXPECT_EQ(opened("main", 3), 1);
  EXPECT_EQ(system_opener_.opened.size(), static_cast<std::size_t>(2 * EXTERNAL_OPEN_BURST + 1));
}

TEST_F(ExternalOpenerTest, ADropIsAnsweredAndLoggedOnceARun) {
  ASSERT_EQ(opened("main", EXTERNAL_OPEN_BURST), EXTERNAL_OPEN_BURST);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(open("main", "https://example.com/over"),
              std::unexpected(ExternalOpenFailure{ExternalOpenFailure::Kind::TooMany, {}}));
  }
  now_ += EXTERNAL_OPEN_INTERVAL;
  ASSERT_TRUE(open("main", "https://example.com/later"));
  // The link that went through ended the first run of drops, so this drop starts a second one:
  // four drops, two log lines.
  EXPECT_FALSE(open("main", "https://example.com/over-again"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string(kDroppedLine) + std::string(kDroppedLine));
}

TEST_F(ExternalOpenerTest, RefusedLinksUseNoneOfTheLimitAndOpenNothing) {
  // If refusals counted, these rounds would use up the limit and the full burst below would fail.
  for (int i = 0; i < 2 * EXTERNAL_OPEN_BURST; ++i) {
    for (std::string_view url : {"tel:call-me", "file:///etc/passwd", "javascript:x"}) {
      EXPECT_EQ(open("main", url),
                std::unexpected(ExternalOpenFailure{ExternalOpenFailure::Kind::NotOpenable, {}}));
    }
  }
  EXPECT_TRUE(system_opener_.opened.empty());
  EXPECT_EQ(opened("main", EXTERNAL_OPEN_BURST), EXTERNAL_OPEN_BURST);
}

TEST_F(ExternalOpenerTest, TheSystemsFailureIsPassedOn) {
  system_opener_.error = "no application for tel";
  EXPECT_EQ(open("main", "tel:+79001234567"),
            std::unexpected(
                ExternalOpenFailure{ExternalOpenFailure::Kind::Failed, "no application for tel"}));
}

}  // namespace
}  // namespace qv
