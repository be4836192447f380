#include "shell/navigation/page_recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

using platform::WebProcessFailure;
using std::chrono::seconds;
using Duration = std::chrono::steady_clock::duration;

constexpr std::string_view kStart = "quorvane://localhost/index.html";
constexpr std::string_view kInbox = "https://portal.example.com/inbox";
constexpr std::string_view kRetryUrl = "quorvane://localhost/page-stopped/retry?";

Url parsed(std::string_view text) {
  std::optional<Url> url = Url::parse(text);
  EXPECT_TRUE(url) << text;
  return url ? *url : *Url::parse("about:blank");
}

TEST(DecideRecovery, BringsThePageBackOnceThenSaysSoThenStops) {
  struct Case {
    WebProcessFailure failure;
    Recovery last;
    std::optional<Duration> since_back;
    RecoveryStep expected;
  };
  constexpr auto F = WebProcessFailure::kCrashed;
  const std::vector<Case> cases = {
      // A first failure, of any kind the engine reports, brings the page back.
      {WebProcessFailure::kCrashed, Recovery::kNone, std::nullopt, RecoveryStep::kReload},
      {WebProcessFailure::kKilled, Recovery::kNone, std::nullopt, RecoveryStep::kReload},
      {WebProcessFailure::kOutOfMemory, Recovery::kNone, std::nullopt, RecoveryStep::kReload},
      {WebProcessFailure::kUnresponsive, Recovery::kNone, std::nullopt, RecoveryStep::kReload},
      // The program's own request is no failure, whatever came before.
      {WebProcessFailure::kEndedOnRequest, Recovery::kNone, std::nullopt, RecoveryStep::kNothing},
      {WebProcessFailure::kEndedOnRequest, Recovery::kReloaded, seconds(600),
       RecoveryStep::kNothing},
      // After a reload: failing before the page is back, or soon after, shows the page-stopped
      // page; after a while of use the failure is a new one.
      {F, Recovery::kReloaded, std::nullopt, RecoveryStep::kShowPageStopped},
      {F, Recovery::kReloaded, seconds(0), RecoveryStep::kShowPageStopped},
      {F, Recovery::kReloaded, kSoonAfterRecovery - seconds(1), RecoveryStep::kShowPageStopped},
      {F, Recovery::kReloaded, kSoonAfterRecovery, RecoveryStep::kReload},
      {WebProcessFailure::kOutOfMemory, Recovery::kReloaded, seconds(3600), RecoveryStep::kReload},
      // A retry that fails before its page is back is where the reload was.
      {F, Recovery::kRetried, std::nullopt, RecoveryStep::kShowPageStopped},
      {F, Recovery::kRetried, seconds(5), RecoveryStep::kShowPageStopped},
      // The page-stopped page's own process: never again soon, so no loop even there.
      {F, Recovery::kPageStoppedShown, std::nullopt, RecoveryStep::kNothing},
      {F, Recovery::kPageStoppedShown, seconds(1), RecoveryStep::kNothing},
      {F, Recovery::kPageStoppedShown, kSoonAfterRecovery, RecoveryStep::kReload},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_recovery(c.failure, c.last, c.since_back), c.expected)
        << "failure " << static_cast<int>(c.failure) << ", last " << static_cast<int>(c.last)
        << ", since back "
        << (c.since_back
                ? std::to_string(std::chrono::duration_cast<seconds>(*c.since_back).count())
                : "-");
  }
}

// What happens to one web view, event by event, on a clock the test moves.
struct Event {
  enum Kind { kFail, kStarted, kFinished } kind;
  std::string_view url;                           // shown (kFail; empty: nothing shown) or loaded
  int at = 0;                                     // seconds
  PageRecovery::Step expected_step{};             // kFail
  std::optional<std::string> expected_instead{};  // kStarted
  WebProcessFailure failure = WebProcessFailure::kCrashed;
};

void play(std::string_view name, const std::vector<Event>& events) {
  SCOPED_TRACE(name);
  PageRecovery recovery{std::string(kStart)};
  const PageRecovery::TimePoint zero{};
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    const PageRecovery::TimePoint now = zero + seconds(e.at);
    switch (e.kind) {
      case Event::kFail: {
        const std::optional<std::string> shown =
            e.url.empty() ? std::nullopt : std::optional(std::string(e.url));
        EXPECT_EQ(recovery.on_process_failed(e.failure, shown, now), e.expected_step)
            << "event " << i;
        break;
      }
      case Event::kStarted:
        EXPECT_EQ(recovery.on_load_started(parsed(e.url)), e.expected_instead) << "event " << i;
        break;
      case Event::kFinished:
        recovery.on_load_finished(parsed(e.url), now);
        break;
    }
  }
}

PageRecovery::Step reload(std::string_view url) {
  return {RecoveryStep::kReload, std::string(url)};
}
const PageRecovery::Step kShowStopped{RecoveryStep::kShowPageStopped, page_stopped_url()};
const PageRecovery::Step kLeave{};

TEST(PageRecovery, Scenarios) {
  const std::string stopped = page_stopped_url();
  // The day: killed, back; killed again at once, the page says so; the button brings
  // the inbox back, and from then on a failure gets its reload again.
  play("kill, kill, retry",
       {
           {Event::kFail, kInbox, 100, reload(kInbox)},
           {Event::kStarted, kInbox, 101},
           {Event::kFinished, kInbox, 102},
           {Event::kFail, kInbox, 103, kShowStopped},
           {Event::kStarted, stopped, 103},
           {Event::kFinished, stopped, 103},
           {Event::kStarted, kRetryUrl, 200, {}, std::string(kInbox)},
           // The retry's own load, given up for the inbox, ends before the inbox starts.
           {Event::kFinished, stopped, 200},
           {Event::kStarted, kInbox, 200},
           {Event::kFinished, kInbox, 201},
           {Event::kFail, kInbox, 202, reload(kInbox)},
       });
  play("a page that dies while it loads never loops, however slow",
       {
           {Event::kFail, kInbox, 0, reload(kInbox)},
           {Event::kStarted, kInbox, 1},
           {Event::kFail, kInbox, 1000, kShowStopped},
       });
  play("a retry that fails again before it is back shows the page again",
       {
           {Event::kFail, kInbox, 0, reload(kInbox)},
           {Event::kStarted, kInbox, 0},
           {Event::kFinished, kInbox, 1},
           {Event::kFail, kInbox, 2, kShowStopped},
           {Event::kStarted, stopped, 2},
           {Event::kFinished, stopped, 2},
           {Event::kStarted, kRetryUrl, 10, {}, std::string(kInbox)},
           {Event::kStarted, kInbox, 10},
           {Event::kFail, kInbox, 11, kShowStopped},
       });
  play("a page that lived a while after coming back is brought back again",
       {
           {Event::kFail, kInbox, 0, reload(kInbox)},
           {Event::kStarted, kInbox, 0},
           {Event::kFinished, kInbox, 5},
           {Event::kFail, "https://portal.example.com/chat", 5 + 60,
            reload("https://portal.example.com/chat")},
           {Event::kStarted, "https://portal.example.com/chat", 66},
           {Event::kFinished, "https://portal.example.com/chat", 66},
           // Where the window had moved on to is what the page-stopped page brings back.
           {Event::kFail, "https://portal.example.com/chat?x", 70, kShowStopped},
           {Event::kStarted, stopped, 70},
           {Event::kStarted, kRetryUrl, 80, {}, "https://portal.example.com/chat?x"},
       });
  play("a finish of the load the recovery replaced does not count as the page back",
       {
           {Event::kFail, kInbox, 0, reload(kInbox)},
           {Event::kFinished, kInbox, 0},
           {Event::kStarted, kInbox, 100},
           {Event::kFail, kInbox, 200, kShowStopped},
       });
  play("the page-stopped page's own process: shown again after a while, never soon",
       {
           {Event::kFail, kInbox, 0, reload(kInbox)},
           {Event::kStarted, kInbox, 0},
           {Event::kFail, kInbox, 1, kShowStopped},
           {Event::kStarted, stopped, 1},
           {Event::kFail, stopped, 2, kLeave},
           {Event::kFinished, stopped, 3},
           {Event::kFail, stopped, 3 + 60, reload(stopped)},
           {Event::kStarted, stopped, 63},
           {Event::kFinished, stopped, 63},
           // What it stands for is still the inbox.
           {Event::kStarted, kRetryUrl, 70, {}, std::string(kInbox)},
       });
  play("leaving the page-stopped page another way is as good as a retry",
       {
           {Event::kFail, kInbox, 0, reload(kInbox)},
           {Event::kStarted, kInbox, 0},
           {Event::kFail, kInbox, 1, kShowStopped},
           {Event::kStarted, stopped, 1},
           {Event::kFinished, stopped, 1},
           {Event::kStarted, "https://portal.example.com/notice", 30},
           {Event::kFinished, "https://portal.example.com/notice", 31},
           {Event::kFail, "https://portal.example.com/notice", 32,
            reload("https://portal.example.com/notice")},
       });
  play("nothing shown yet: the start page", {
                                                {Event::kFail, "", 0, reload(kStart)},
                                            });
  play("the program's own request changes nothing",
       {
           {Event::kFail, kInbox, 0, reload(kInbox)},
           {Event::kStarted, kInbox, 0},
           {Event::kFinished, kInbox, 0},
           {Event::kFail, kInbox, 1, kLeave, {}, WebProcessFailure::kEndedOnRequest},
           {Event::kFail, kInbox, 2, kShowStopped},
       });
}

// The button brings back only what this window showed: whoever opens the page-stopped page
// (with whatever in its address) or its retry path, outside a recovery, gets the start page the
// local content serves there, and the page decides nothing.
TEST(PageRecovery, RetryIsOnlyTheWindowsOwn) {
  const std::vector<std::string_view> retries = {
      kRetryUrl, "quorvane://localhost/page-stopped/retry?back=https://evil.example/",
      "quorvane://localhost/page-stopped/retry#https://evil.example/"};
  for (std::string_view retry : retries) {
    SCOPED_TRACE(retry);
    PageRecovery fresh{std::string(kStart)};
    EXPECT_EQ(fresh.on_load_started(parsed(retry)), std::nullopt);

    PageRecovery reloaded{std::string(kStart)};
    (void)reloaded.on_process_failed(WebProcessFailure::kCrashed, std::string(kInbox), {});
    EXPECT_EQ(reloaded.on_load_started(parsed(retry)), std::nullopt);
  }
  // Other hosts, ports and schemes are not the built-in retry.
  for (std::string_view other :
       {"quorvane://localhost:1/page-stopped/retry", "quorvane://evil/page-stopped/retry",
        "https://localhost/page-stopped/retry", "quorvane://localhost/page-stopped/retry/x"}) {
    SCOPED_TRACE(other);
    PageRecovery recovery{std::string(kStart)};
    (void)recovery.on_process_failed(WebProcessFailure::kCrashed, std::string(kInbox), {});
    (void)recovery.on_load_started(parsed(kInbox));
    EXPECT_EQ(recovery.on_process_failed(WebProcessFailure::kCrashed, std::string(kInbox), {}),
              kShowStopped);
    EXPECT_EQ(recovery.on_load_started(parsed(other)), std::nullopt);
    EXPECT_EQ(recovery.on_load_started(parsed(kRetryUrl)), std::string(kInbox));
  }
  // An address given to the page-stopped page is not what it brings back: the window showed
  // it, and it stands for what the window showed before it.
  PageRecovery recovery{std::string(kStart)};
  (void)recovery.on_process_failed(WebProcessFailure::kCrashed, std::string(kInbox), {});
  (void)recovery.on_load_started(parsed(kInbox));
  (void)recovery.on_process_failed(WebProcessFailure::kCrashed, std::string(kInbox), {});
  (void)recovery.on_load_started(parsed(page_stopped_url()));
  EXPECT_EQ(recovery.on_process_failed(
                WebProcessFailure::kCrashed,
                "quorvane://localhost/page-stopped.html?back=https://evil.example/", {}),
            kLeave);
  EXPECT_EQ(recovery.on_load_started(parsed(kRetryUrl)), std::string(kInbox));
}

}  // namespace
}  // namespace qv
