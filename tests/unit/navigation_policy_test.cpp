#include "shell/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "shell/host_tables.h"

namespace qv {
namespace {

constexpr std::string_view kPortal = "https://portal.quorvane.ru/";

Url parsed(std::string_view text) {
  std::optional<Url> url = Url::parse(text);
  if (!url) {
    ADD_FAILURE() << "does not parse: " << text;
    return *Url::parse("about:blank");
  }
  return *url;
}

struct PairCase {
  std::string_view a;
  std::string_view b;
  bool expected;
};

TEST(SameOrigin, ComparesSchemeHostAndEffectivePort) {
  const std::vector<PairCase> cases = {
      {"https://portal.quorvane.ru:443/chat", "https://portal.quorvane.ru/", true},
      {"https://portal.quorvane.ru/", "https://portal.quorvane.ru:443/", true},
      {"https://PORTAL.quorvane.ru/x", "https://portal.quorvane.ru/", true},
      {"http://portal.quorvane.ru/", "https://portal.quorvane.ru/", false},
      {"http://portal.quorvane.ru:443/", "https://portal.quorvane.ru/", false},
      {"https://www.portal.quorvane.ru/", "https://portal.quorvane.ru/", false},
      {"https://a.portal.quorvane.ru/", "https://portal.quorvane.ru/", false},
      {"http://127.0.0.1/", "http://127.0.0.1:8765/", false},
      {"http://127.0.0.1:8765/a?b#c", "http://127.0.0.1:8765/", true},
      {"http://h:80/", "http://h/", true},
      {"ws://h:80/", "ws://h/", true},
      {"wss://h:443/", "wss://h/", true},
      {"ftp://h:21/", "ftp://h/", true},
      {"ws://h/", "http://h/", false},
      // Schemes without a default port: two absent ports are equal, an explicit one is not.
      {"foo://h/a", "foo://h/b", true},
      {"foo://h:1/", "foo://h/", false},
      {"foo://h:1/", "foo://h:1/x", true},
      // No host on the first URL, or none on the second.
      {"mailto:a@portal.quorvane.ru", "mailto:a@portal.quorvane.ru", false},
      {"data:text/plain,x", "data:text/plain,x", false},
      {"https://h/", "foo:bar", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_same_origin(parsed(c.a), parsed(c.b)), c.expected) << c.a << " vs " << c.b;
  }
}

struct UrlCase {
  std::string_view url;
  bool expected;
};

TEST(HostTables, SignInHosts) {
  const std::vector<UrlCase> cases = {
      {"https://oauth.yandex.ru/authorize?client_id=x", true},
      {"https://passport.yandex.ru/auth", true},
      {"https://login.yandex.ru/info", true},
      {"https://id.yandex.ru/", true},
      {"https://auth.yandex.ru/", true},
      {"https://sso.passport.yandex.ru/push", true},
      {"http://passport.yandex.ru/", true},
      {"https://OAuth.Yandex.RU:8443/", true},
      {"https://a.b.oauth.yandex.ru/", true},
      {"https://x.passport.yandex.ru/", true},
      // The provider's domain and its other hosts are not sign-in pages.
      {"https://yandex.ru/", false},
      {"https://mail.yandex.ru/", false},
      {"https://x.login.yandex.ru/", false},
      {"https://x.id.yandex.ru/", false},
      // Look-alikes: the suffix includes its dot, the name must end there.
      {"https://evil-oauth.yandex.ru/", false},
      {"https://evilpassport.yandex.ru/", false},
      {"https://oauth.yandex.ru.evil.example/", false},
      {"https://oauth.yandex.com/", false},
      // Only web schemes.
      {"wss://oauth.yandex.ru/", false},
      {"ftp://oauth.yandex.ru/", false},
      {"foo://oauth.yandex.ru/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_sign_in_host(parsed(c.url)), c.expected) << c.url;
}

TEST(HostTables, VideoHosts) {
  const std::vector<UrlCase> cases = {
      {"https://youtube.com/watch?v=1", true},
      {"https://www.youtube.com/", true},
      {"https://m.youtube.com/", true},
      {"https://music.youtube.com/", true},
      {"https://youtu.be/abc", true},
      {"https://www.youtu.be/abc", true},
      {"https://m.youtu.be/abc", false},
      {"https://a.b.youtu.be/", false},
      {"https://youtube-nocookie.com/embed/1", true},
      {"https://www.youtube-nocookie.com/embed/1", true},
      {"https://x.youtube-nocookie.com/", true},
      {"https://rutube.ru/video/1", true},
      {"https://www.rutube.ru/", true},
      {"https://static.rutube.ru/", true},
      {"https://vk.com/video1", true},
      {"https://www.vk.com/", true},
      {"https://m.vk.com/", true},
      {"https://sun9.vk.com/", true},
      {"https://vkvideo.ru/", true},
      {"https://www.vkvideo.ru/", true},
      {"https://x.vkvideo.ru/", true},
      {"https://notyoutube.com/", false},
      {"https://youtube.com.evil.example/", false},
      {"https://vk.co/", false},
      {"https://vkvideo.com/", false},
      {"https://youtube/", false},
      // The host test folds ASCII case itself, whatever the parser kept.
      {"foo://WWW.YouTube.COM/x", true},
      {"mailto:someone@youtube.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_video_host(parsed(c.url)), c.expected) << c.url;
}

TEST(LocalContent, SchemesAndHosts) {
  const std::vector<UrlCase> cases = {
      {"quorvane://localhost/index.html", true},
      {"quorvane://localhost/assets/index-DSMBgKoT.js", true},
      {"quorvane://127.0.0.1/", true},
      {"quorvane://quorvane.localhost/", true},
      {"asset://localhost/x", true},
      {"asset://quorvane.localhost/x", true},
      {"quorvane://evil.example/", false},
      {"quorvane://localhost.evil.example/", false},
      {"quorvane://x.quorvane.localhost/", false},
      {"quorvane:index.html", false},
      {"quorvane:///index.html", false},
      {"http://localhost/", false},
      {"https://127.0.0.1/", false},
      {"file://localhost/etc/passwd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_content(parsed(c.url)), c.expected) << c.url;
}

struct NavigationCase {
  std::string_view portal;
  std::string_view url;
  NavigationDecision expected;
};

TEST(DecideNavigation, FollowsThePolicyOrder) {
  using enum NavigationDecision;
  constexpr std::string_view kLocalPortal = "http://127.0.0.1:8765/app/";
  const std::vector<NavigationCase> cases = {
      // The portal itself, with and without the default port spelled out.
      {kPortal, "https://portal.quorvane.ru/", Allow},
      {kPortal, "https://portal.quorvane.ru:443/chat?x#y", Allow},
      {kPortal, "http://portal.quorvane.ru/", OpenExternallyAndCancel},
      {kPortal, "https://cdn.portal.quorvane.ru/", OpenExternallyAndCancel},
      // A portal on a non-default port.
      {kLocalPortal, "http://127.0.0.1:8765/other", Allow},
      {kLocalPortal, "http://127.0.0.1/app/", OpenExternallyAndCancel},
      {kLocalPortal, "https://127.0.0.1:8765/app/", OpenExternallyAndCancel},
      // Documents without a network origin.
      {kPortal, "about:blank", Allow},
      {kPortal, "about:srcdoc", Allow},
      {kPortal, "data:text/html,<p>hi</p>", Allow},
      {kPortal, "blob:https://portal.quorvane.ru/5f0c1b8e-0000-4000-8000-000000000000", Allow},
      {kPortal, "blob:null/x", Allow},
      {kPortal, "file:///etc/passwd", Cancel},
      // The shell's own pages.
      {kPortal, "quorvane://localhost/index.html", Allow},
      {kPortal, "asset://localhost/index.html", Allow},
      {kPortal, "quorvane://evil.example/index.html", Cancel},
      {kPortal, "http://localhost/", OpenExternallyAndCancel},
      // Mail and telephone go to their applications.
      {kPortal, "mailto:support@quorvane.ru", OpenExternallyAndCancel},
      {kPortal, "tel:+78005553535", OpenExternallyAndCancel},
      // Sign-in provider.
      {kPortal, "https://oauth.yandex.ru/authorize?response_type=code", Allow},
      {kPortal, "http://passport.yandex.ru/", Allow},
      {kPortal, "https://mail.yandex.ru/", OpenExternallyAndCancel},
      // Video services, over web schemes only.
      {kPortal, "https://youtube.com/", Allow},
      {kPortal, "https://studio.youtube.com/", Allow},
      {kPortal, "https://youtu.be/dQw4w9WgXcQ", Allow},
      {kPortal, "https://www.youtu.be/dQw4w9WgXcQ", Allow},
      {kPortal, "https://m.youtu.be/dQw4w9WgXcQ", OpenExternallyAndCancel},
      {kPortal, "http://rutube.ru/", Allow},
      {kPortal, "https://m.vk.com/video", Allow},
      {kPortal, "https://vkvideo.ru/", Allow},
      {kPortal, "ws://youtube.com/", Cancel},
      {kPortal, "wss://www.youtube.com/", Cancel},
      // Everything else is refused without opening anything.
      {kPortal, "ftp://portal.quorvane.ru/", Cancel},
      {kPortal, "javascript:alert(1)", Cancel},
      {kPortal, "intent://scan/#Intent;scheme=zxing;end", Cancel},
      {kPortal, "vbscript:x", Cancel},
      {kPortal, "sms:+78005553535", Cancel},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(parsed(c.url), parsed(c.portal)), c.expected)
        << c.url << " with portal " << c.portal;
  }
}

TEST(DecideNavigation, PortalWithAnotherSchemeKeepsItsOwnOrigin) {
  // A portal the environment points at a non-web scheme still admits its own pages.
  const Url portal = parsed("foo://dev.example:9/");
  EXPECT_EQ(decide_navigation(parsed("foo://dev.example:9/x"), portal), NavigationDecision::Allow);
  EXPECT_EQ(decide_navigation(parsed("foo://dev.example/x"), portal), NavigationDecision::Cancel);
}

struct NewWindowCase {
  std::string_view portal;
  std::string_view url;
  NewWindowDecision expected;
};

TEST(DecideNewWindow, FollowsThePolicyOrder) {
  using enum NewWindowDecision::Kind;
  const std::vector<NewWindowCase> cases = {
      {kPortal, "https://oauth.yandex.ru/authorize?x=1", {AllowPopup, ""}},
      {kPortal, "https://x.passport.yandex.ru/", {AllowPopup, ""}},
      {kPortal, "https://mail.yandex.ru/", {OpenExternallyAndDeny, ""}},
      {kPortal, "https://x.login.yandex.ru/", {OpenExternallyAndDeny, ""}},
      // Same origin: the main window moves in place; empty query and fragment keep "?" and "#".
      {kPortal, "https://portal.quorvane.ru/chat/7?#", {NavigateMainWindow, "/chat/7?#"}},
      {kPortal,
       "https://portal.quorvane.ru:443/a/b?x=1&y#top",
       {NavigateMainWindow, "/a/b?x=1&y#top"}},
      {kPortal, "https://portal.quorvane.ru", {NavigateMainWindow, "/"}},
      {kPortal, "https://portal.quorvane.ru/#", {NavigateMainWindow, "/#"}},
      {kPortal, "https://portal.quorvane.ru/a b?c d", {NavigateMainWindow, "/a%20b?c%20d"}},
      {"foo://dev.example/", "foo://dev.example?q", {NavigateMainWindow, "/?q"}},
      // Handed over as it is; navigate_main_window refuses it.
      {kPortal, "https://portal.quorvane.ru//evil.example", {NavigateMainWindow, "//evil.example"}},
      // No exception for video hosts or documents without a network origin.
      {kPortal, "https://www.youtube.com/watch?v=1", {OpenExternallyAndDeny, ""}},
      {kPortal, "https://youtu.be/x", {OpenExternallyAndDeny, ""}},
      {kPortal, "http://portal.quorvane.ru/", {OpenExternallyAndDeny, ""}},
      {kPortal, "mailto:support@quorvane.ru", {OpenExternallyAndDeny, ""}},
      {kPortal, "tel:+78005553535", {OpenExternallyAndDeny, ""}},
      {kPortal, "about:blank", {Deny, ""}},
      {kPortal, "data:text/html,x", {Deny, ""}},
      {kPortal, "blob:https://portal.quorvane.ru/1", {Deny, ""}},
      {kPortal, "quorvane://localhost/index.html", {Deny, ""}},
      {kPortal, "file:///tmp/x", {Deny, ""}},
      {kPortal, "ws://youtube.com/", {Deny, ""}},
  };
  for (const auto& c : cases) {
    // Asked for by a page of the portal itself.
    const NewWindowDecision got = decide_new_window(parsed(c.url), parsed(c.portal), parsed(c.portal));
    EXPECT_EQ(got.kind, c.expected.kind) << c.url;
    EXPECT_EQ(got.href, c.expected.href) << c.url;
  }
}

struct InitiatorCase {
  std::string_view url;
  std::optional<std::string_view> initiator;  // as the engine reports it; nothing: unknown
  NewWindowDecision::Kind expected;
};

TEST(DecideNewWindow, OnlyThePortalsOwnDocumentsMoveTheMainWindow) {
  using enum NewWindowDecision::Kind;
  constexpr std::string_view kSettings = "https://portal.quorvane.ru/settings?revoke=all";
  const std::vector<InitiatorCase> cases = {
      {kSettings, "https://portal.quorvane.ru/inbox?x=1", NavigateMainWindow},
      {kSettings, "https://portal.quorvane.ru/", NavigateMainWindow},  // origin only
      {kSettings, "https://portal.quorvane.ru:443/", NavigateMainWindow},
      // A third party's frame inside a portal page, with its URL or its origin.
      {kSettings, "https://other.test/widget.html", Deny},
      {kSettings, "https://other.test/", Deny},
      // No referrer: rel=noreferrer, referrerpolicy=no-referrer, window.open(..., "noreferrer").
      {kSettings, std::nullopt, Deny},
      // Near the portal, but other origins.
      {kSettings, "http://portal.quorvane.ru/", Deny},
      {kSettings, "https://app.portal.quorvane.ru/", Deny},
      {kSettings, "https://portal.quorvane.ru:8443/", Deny},
      // Documents without a network origin of their own.
      {kSettings, "blob:https://portal.quorvane.ru/1", Deny},
      {kSettings, "about:blank", Deny},
      {kSettings, "quorvane://localhost/index.html", Deny},
      // Whoever asks: other sites still go to the system handler, sign-in still pops up.
      {"https://other.test/x", "https://other.test/", OpenExternallyAndDeny},
      {"https://other.test/x", std::nullopt, OpenExternallyAndDeny},
      {"mailto:a@other.test", "https://other.test/", OpenExternallyAndDeny},
      {"https://oauth.yandex.ru/authorize", "https://other.test/", AllowPopup},
      {"about:blank", "https://portal.quorvane.ru/", Deny},
  };
  const Url portal = parsed(kPortal);
  for (const auto& c : cases) {
    const std::optional<Url> initiator = c.initiator ? Url::parse(*c.initiator) : std::nullopt;
    ASSERT_EQ(initiator.has_value(), c.initiator.has_value()) << *c.initiator;
    EXPECT_EQ(decide_new_window(parsed(c.url), initiator, portal).kind, c.expected)
        << c.url << " asked for by " << c.initiator.value_or("(unknown)");
  }
}

struct TitleCase {
  std::string_view url;
  LoadEvent event;
  bool expected;
};

TEST(RestoreTitle, OnlyAfterFinishedPortalOrSignInLoads) {
  using enum LoadEvent;
  const std::vector<TitleCase> cases = {
      {"https://portal.quorvane.ru/chat", Finished, true},
      {"https://portal.quorvane.ru:443/", Finished, true},
      {"https://passport.yandex.ru/auth", Finished, true},
      {"https://portal.quorvane.ru/chat", Started, false},
      {"https://passport.yandex.ru/auth", Started, false},
      {"https://www.youtube.com/watch?v=1", Finished, false},
      {"quorvane://localhost/index.html", Finished, false},
      {"about:blank", Finished, false},
      {"http://portal.quorvane.ru/", Finished, false},
  };
  const Url portal = parsed(kPortal);
  for (const auto& c : cases) {
    EXPECT_EQ(should_restore_title_after_load(parsed(c.url), portal, c.event), c.expected) << c.url;
  }
}

TEST(ExternalOpenFailure, WritesOneDiagnosticLine) {
  testing::internal::CaptureStderr();
  log_external_open_failure("No application is registered for tel");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quorvane-native: failed to open external URL: No application is registered for tel\n");
}

}  // namespace
}  // namespace qv
