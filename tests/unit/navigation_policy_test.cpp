/*
 * Checks how the shell sorts URLs: which ones the main window may load, which go to an outside
 * application, which open a popup and which are refused. Most tests walk a table of URL strings,
 * turn each into a Url with parsed() and compare one policy function's answer with the expected
 * value. The first tests cover the building blocks (same origin, host tables, local content), and
 * the later ones cover the decisions that combine them. One test also compares the document rules
 * built for the web view with decide_navigation, so the two descriptions of the policy cannot
 * drift apart on the listed URLs.
 */
#include "shell/navigation/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "platform/content_rule_list.h"
#include "rule_list_matcher.h"
#include "shell/navigation/host_tables.h"

namespace qv {
namespace {

// Written without a port, so rows that spell out ":443" pass just when the default port of https
// is filled in before comparing.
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
  // EXPECT_EQ lets the loop continue after a mismatch, so one run lists every failing row, and the
  // streamed pair tells which row it was.
  for (const auto& c : cases) {
    EXPECT_EQ(is_same_origin(parsed(c.a), parsed(c.b)), c.expected) << c.a << " vs " << c.b;
  }
}

// One URL and a yes/no answer, shared by the tables for sign-in hosts, video hosts and local
// content.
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

// Both halves must match: a shell scheme (quorvane or asset) and one of the exact local host
// names. A local host under http, https or file is not enough, nor is the quorvane scheme with a
// foreign host, a longer name that starts or ends with a local one, or no host name at all.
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
  // The explicit port must take part in the comparison, and the "/app/" path must not: "/other" on
  // port 8765 is still the portal, while "/app/" on the default port 80 is not.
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
      // Documents without a network origin: blobs only of the portal's or the shell's making, no
      // data documents at all.
      {kPortal, "about:blank", Allow},
      {kPortal, "about:srcdoc", Allow},
      {kPortal, "data:text/html,<p>hi</p>", Cancel},
      {kPortal, "blob:https://portal.quorvane.ru/5f0c1b8e-0000-4000-8000-000000000000", Allow},
      {kPortal, "blob:quorvane://localhost/5f0c1b8e-0000-4000-8000-000000000000", Allow},
      {kPortal, "blob:https://other.example/5f0c1b8e-0000-4000-8000-000000000000", Cancel},
      {kPortal, "blob:https://portal.quorvane.ru.other.example/1", Cancel},
      {kPortal, "blob:http://portal.quorvane.ru/1", Cancel},
      {kPortal, "blob:https://portal.quorvane.ru:443/1", Cancel},  // not as the engine writes it
      {kPortal, "blob:https://portal.quorvane.ru", Cancel},
      {kPortal, "blob:null/x", Cancel},
      {kLocalPortal, "blob:http://127.0.0.1:8765/1", Allow},
      {kLocalPortal, "blob:http://127.0.0.1/1", Cancel},
      {kPortal, "file:///etc/passwd", Cancel},
      // The shell's own pages.
      {kPortal, "quorvane://localhost/index.html", Allow},
      {kPortal, "asset://localhost/index.html", Allow},
      {kPortal, "quorvane://evil.example/index.html", Cancel},
      {kPortal, "http://localhost/", OpenExternallyAndCancel},
      // Mail and telephone go to their applications.
      {kPortal, "mailto:support@quorvane.ru", OpenExternallyAndCancel},
      {kPortal, "tel:+78005553535", OpenExternallyAndCancel},
      // Sign-in provider, over https only.
      {kPortal, "https://oauth.yandex.ru/authorize?response_type=code", Allow},
      {kPortal, "http://passport.yandex.ru/", OpenExternallyAndCancel},
      {kPortal, "https://mail.yandex.ru/", OpenExternallyAndCancel},
      // Video services, over https only.
      {kPortal, "https://youtube.com/", Allow},
      {kPortal, "https://studio.youtube.com/", Allow},
      {kPortal, "https://youtu.be/dQw4w9WgXcQ", Allow},
      {kPortal, "https://www.youtu.be/dQw4w9WgXcQ", Allow},
      {kPortal, "https://m.youtu.be/dQw4w9WgXcQ", OpenExternallyAndCancel},
      {kPortal, "http://rutube.ru/", OpenExternallyAndCancel},
      {kPortal, "http://m.youtube.com/", OpenExternallyAndCancel},
      {kPortal, "https://m.vk.com/video", Allow},
      {kPortal, "https://vkvideo.ru/", Allow},
      {kPortal, "ws://youtube.com/", Cancel},
      {kPortal, "wss://www.youtube.com/", Cancel},
      // A host's name in the user part is not the host.
      {kPortal, "https://youtube.com@evil.example/", OpenExternallyAndCancel},
      {kPortal, "https://x.youtube.com:pw@evil.example/", OpenExternallyAndCancel},
      {kPortal, "https://portal.quorvane.ru@evil.example/", OpenExternallyAndCancel},
      {kPortal, "https://user@youtube.com/", Allow},
      // Everything else is refused without opening anything.
      {kPortal, "ftp://portal.quorvane.ru/", Cancel},
      {kPortal, "javascript:alert(1)", Cancel},
      {kPortal, "intent://scan/#Intent;scheme=zxing;end", Cancel},
      {kPortal, "vbscript:x", Cancel},
      {kPortal, "sms:+78005553535", Cancel},
  };
  for (const auto& c : cases) {
    // The table lists the portal first, but the function takes the URL first. Both arguments are
    // Urls, so a swap would compile and would show up just as wrong decisions.
    EXPECT_EQ(decide_navigation(parsed(c.url), parsed(c.portal)), c.expected)
        << c.url << " with portal " << c.portal;
  }
}

TEST(DecideNavigation, PortalWithAnotherSchemeKeepsItsOwnOrigin) {
  // A portal the environment points at a non-web scheme still admits its own pages.
  const Url portal = parsed("foo://dev.example:9/");
  EXPECT_EQ(decide_navigation(parsed("foo://dev.example:9/x"), portal), NavigationDecision::Allow);
  // The foo scheme has no default port, so a missing port does not equal 9 and the origins differ.
  // The URL is then neither http nor https, which is why the answer is Cancel and not
  // OpenExternallyAndCancel.
  EXPECT_EQ(decide_navigation(parsed("foo://dev.example/x"), portal), NavigationDecision::Cancel);
}

// The rules the web view enforces before a request leaves must admit exactly the top-level
// documents decide_navigation allows: more would let a refused request out, less would stop a
// page the shell keeps inside. Read here as ECMAScript expressions over the URL's serialisation.
TEST(MainWindowDocumentRules, AdmitExactlyWhatTheNavigationPolicyAllows) {
  // The portals differ in the characters an expression must take literally. The dots and the
  // brackets of "[::1]" have a meaning of their own in ECMAScript expressions: unescaped, the
  // brackets would form a character class and match a single character instead of the address. The
  // foo portal covers an origin outside the web schemes.
  const std::vector<std::string_view> portals = {kPortal, "http://127.0.0.1:8765/app/",
                                                 "https://[::1]:8443/", "foo://dev.example:9/",
                                                 "https://xn--80ak6aa92e.example/"};
  const std::vector<std::string_view> urls = {
      "https://portal.quorvane.ru/",
      "https://portal.quorvane.ru:443/chat?x#y",
      "https://portal.quorvane.ru:8443/",
      "http://portal.quorvane.ru/",
      "https://portal.quorvane.ru.evil.example/",
      "https://evil.example/portal.quorvane.ru/",
      "https://cdn.portal.quorvane.ru/",
      "https://user:pw@portal.quorvane.ru/",
      "https://portal.quorvane.ru@evil.example/",
      "https://portal.quorvane.ru:pw@evil.example/",
      "http://127.0.0.1:8765/app/x",
      "http://127.0.0.1:8765",
      "http://127.0.0.1/app/",
      "http://127.0.0.1:18765/",
      "https://127.0.0.1:8765/",
      "https://[::1]:8443/x",
      "https://[::1]/",
      "https://[::2]:8443/",
      "foo://dev.example:9/x",
      "foo://dev.example:9",
      "foo://dev.example:9?q",
      "foo://dev.example/",
      "foo://dev.example:99/",
      "https://xn--80ak6aa92e.example/",
      "https://пример.example/",
      "about:blank",
      "about:srcdoc",
      "data:text/html,x",
      "javascript:alert(1)",
      "blob:https://portal.quorvane.ru/1",
      "blob:https://portal.quorvane.ru",
      "blob:https://portal.quorvane.ru:443/1",
      "blob:https://evil.example/1",
      "blob:null/1",
      "blob:quorvane://localhost/1",
      "blob:quorvane://localhost",
      "blob:quorvane://localhost:5?x",
      "blob:quorvane://evil/1",
      "blob:http://127.0.0.1:8765/1",
      "blob:foo://dev.example:9/1",
      "blob:https://u@portal.quorvane.ru/1",
      "blob:https://[::1]:8443/1",
      "quorvane://localhost/index.html",
      "quorvane://localhost",
      "quorvane://localhost:1/",
      "quorvane://127.0.0.1/",
      "quorvane://quorvane.localhost/x",
      "quorvane://LOCALHOST/",
      "quorvane://localhost.evil/",
      "quorvane://x.quorvane.localhost/",
      "asset://localhost/x",
      "asset://localhost#x",
      "quorvane:index.html",
      "quorvane:///index.html",
      "http://localhost/",
      "file:///etc/passwd",
      "file://localhost/etc/passwd",
      "https://oauth.yandex.ru/authorize",
      "http://oauth.yandex.ru/",
      "https://a.b.oauth.yandex.ru/",
      "https://sso.passport.yandex.ru:8443/",
      "https://x.login.yandex.ru/",
      "https://yandex.ru/",
      "https://evil-oauth.yandex.ru/",
      "https://oauth.yandex.ru.evil.example/",
      "https://youtube.com/",
      "https://www.youtube.com/watch?v=1",
      "https://.youtube.com/",
      "https://a!b.youtube.com/",
      "https://a_b.youtube.com/",
      "https://music.youtube.com:8443/",
      "https://youtu.be/x",
      "https://m.youtu.be/x",
      "https://notyoutube.com/",
      "https://youtube.com@evil.example/",
      "https://x.youtube.com:pw@evil.example/",
      "https://user@youtube.com/",
      "https://user:pw@x.youtube.com/",
      "http://youtube.com/",
      "ws://youtube.com/",
      "wss://youtube.com/",
      "https://rutube.ru/",
      "https://static.rutube.ru/",
      "https://vk.com/",
      "https://sun9.vk.com/",
      "https://vkvideo.ru/",
      "https://x.vkvideo.ru/",
      "https://YOUTUBE.com/",
      "mailto:a@portal.quorvane.ru",
      "tel:+78005553535",
      "https://evil.example/https://youtube.com/",
      "https://evil.example/?https://youtube.com/",
  };
  for (std::string_view portal_text : portals) {
    const Url portal = parsed(portal_text);
    // The rules depend on the portal alone, so they are built once per portal and then applied to
    // the whole URL list.
    const platform::DocumentRules rules = main_window_document_rules(portal);
    // The same rules are read in two ways: here through the content rule list made from them, and
    // further down directly by admits_top_level_document. Both readings have to give the same
    // answer for each URL.
    const testing::RuleListMatcher matcher(platform::content_rule_list(rules));
    for (std::string_view text : urls) {
      const Url url = parsed(text);
      // OpenExternallyAndCancel counts as not allowed, just like Cancel, because in both cases the
      // web view itself must not load the document.
      const bool allowed = decide_navigation(url, portal) == NavigationDecision::Allow;
      // The expressions are matched against href(), not against the table's text, since the parser
      // may write a URL differently: a space in a path, for instance, comes out as "%20".
      EXPECT_EQ(matcher.admits(url.href(), "top-document"), allowed)
          << url.href() << " with portal " << portal_text;
      // Read directly, as an engine asked per load reads them.
      EXPECT_EQ(platform::admits_top_level_document(rules, url.href()), allowed)
          << "read directly: " << url.href() << " with portal " << portal_text;
    }
    // The built-in pages stay out of every frame, of the portal's pages too.
    EXPECT_FALSE(matcher.admits("quorvane://localhost/index.html", "child-document"));
    // Guards against a rule that is too wide: refusing all child documents would satisfy the check
    // above but would also stop the portal's own frames.
    EXPECT_TRUE(matcher.admits(portal.href(), "child-document"));
  }
}

// The expected value holds a kind and an href; the href is filled in for NavigateMainWindow and
// stays empty for the other kinds.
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
      {kPortal, "http://oauth.yandex.ru/authorize?x=1", {OpenExternallyAndDeny, ""}},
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
    const NewWindowDecision got =
        decide_new_window(parsed(c.url), parsed(c.portal), parsed(c.portal));
    EXPECT_EQ(got.kind, c.expected.kind) << c.url;
    // Checked for every kind, so a decision that does not move the main window must leave href
    // empty.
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
  // A target on the portal's own origin, so the rows that use it differ in the initiator alone.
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
    // Parsed here and not with parsed(), because that helper always returns a Url and could not
    // pass on an unknown initiator.
    const std::optional<Url> initiator = c.initiator ? Url::parse(*c.initiator) : std::nullopt;
    // Without this check, an initiator string that fails to parse would turn into "unknown" and a
    // Deny row would pass for the wrong reason. Reading *c.initiator in the message is valid: the
    // two sides can differ just when the row does hold a string. A failure here ends the test, so
    // later rows are not run.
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

// Two conditions must hold together: the load has finished, and the page is on the portal's origin
// or a sign-in host. Being allowed in the main window is not enough, as the YouTube and quorvane
// rows show: decide_navigation allows such pages, yet the title is left alone.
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
  ::testing::internal::CaptureStderr();
  // The capture has to be running before this call, and GetCapturedStderr ends it and returns the
  // text. The comparison is exact, so the prefix, the reason and the single closing newline are
  // all fixed.
  log_external_open_failure("No application is registered for tel");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "quorvane-native: failed to open external URL: No application is registered for tel\n");
}

}  // namespace
}  // namespace qv
