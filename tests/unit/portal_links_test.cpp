/*
 * Checks the way from an untrusted href to a navigation of the main window: the text is validated
 * and normalised, wrapped as a literal in a script, and evaluated in the page or loaded as a URL.
 * The pure text steps are tested with tables. The window step runs against a recording platform
 * that keeps its log, queue and preset outcomes in one object shared by its windows. Comparing
 * that one log also checks the order of calls. Posted work runs only when a test drains the queue,
 * which separates what happens on the calling thread from what happens on the main loop.
 */
#include "shell/navigation/portal_links.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace std::string_view_literals;

// The literals carry sv so that "/a\0b" keeps its four bytes; as a plain C string it would end at
// the zero and become the acceptable "/a". The dot-segment rows begin with one slash, yet
// normalise to two: "/a/..//evil.example" loses "a" with the "..", which leaves "//evil.example",
// and that names a host when resolved against a base.
TEST(NormalizePortalHref, RejectsAnythingButARootRelativePath) {
  const std::vector<std::string_view> rejected = {
      ""sv,
      "inbox"sv,
      "chat/1"sv,
      "//evil.example/x"sv,
      "///x"sv,
      "https://portal.quorvane.ru/chat"sv,
      "javascript:alert(1)"sv,
      "/a\\b"sv,
      "/\\evil.example"sv,
      "/a?b\\c"sv,
      "/a#\\"sv,
      "/a\tb"sv,
      "/a\nb"sv,
      "/a\rb"sv,
      "/a\0b"sv,
      "/a\x1f"sv,
      "/a\x7f"sv,
      "/a\xc2\x80"sv,      // U+0080
      "/a\xc2\x85"sv,      // U+0085, next line
      "/a\xc2\x9f"sv,      // U+009F
      "/a\xff"sv,          // ill-formed UTF-8
      "/a\xc2"sv,          // truncated sequence
      "/a\xed\xa0\x80"sv,  // encoded surrogate
      "/a\xc0\xaf"sv,      // overlong "/"
      // Dot segments that would leave a network-path reference to another host.
      "/.//evil.example"sv,
      "/%2e%2e//evil.example/x"sv,
      "/a/..//evil.example"sv,
      "/./%2E//evil.example?x#y"sv,
  };
  for (std::string_view text : rejected) {
    EXPECT_EQ(normalize_portal_href(text), std::nullopt) << testing::PrintToString(text);
  }
}

// Also used for the script test, where normal holds the expected JSON literal with its quotes.
// Both members are views, so rows must be built from text that outlives them, such as string
// literals.
struct NormalCase {
  std::string_view text;
  std::string_view normal;
};

// Covers what normalising changes and what it keeps. In "/a/../b?x=1#top" the ".." removes "a",
// giving "/b?x=1#top", while ".." at the root has nothing to remove. An empty query or fragment
// keeps its mark, slashes after "?" or "#" are left alone, and the malformed escape in "/%zz" is
// not an error.
TEST(NormalizePortalHref, ReturnsTheParsersNormalForm) {
  const std::vector<NormalCase> cases = {
      {"/", "/"},
      {"/chat", "/chat"},
      {"/a/../b?x=1#top", "/b?x=1#top"},
      {"/a b", "/a%20b"},
      {"/chat?", "/chat?"},
      {"/chat#", "/chat#"},
      {"/?#", "/?#"},
      {"/..", "/"},
      {"/../../etc/passwd", "/etc/passwd"},
      {"/%2e%2e/x", "/x"},
      {"/.%2E/x", "/x"},
      {"/a/./b/", "/a/b/"},
      {"/a?x='y' z", "/a?x=%27y%27%20z"},
      {"/a#b c", "/a#b%20c"},
      {"/@evil.example", "/@evil.example"},
      {"/:443", "/:443"},
      {"/a?b=//c#//d", "/a?b=//c#//d"},
      {"/\"><script>", "/%22%3E%3Cscript%3E"},
      {"/\xe2\x80\xa8", "/%E2%80%A8"},  // U+2028
      {"/\xc2\xa0", "/%C2%A0"},         // U+00A0, just past the C1 range
      {"/\xd0\xbf\xd1\x80\xd0\xb8", "/%D0%BF%D1%80%D0%B8"},
      {"/a?\xd1\x8f#\xd1\x8f", "/a?%D1%8F#%D1%8F"},
      {"/%zz", "/%zz"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> normal = normalize_portal_href(c.text);
    // Must stop the test here, because the next line dereferences the optional.
    ASSERT_TRUE(normal.has_value()) << testing::PrintToString(c.text);
    EXPECT_EQ(*normal, c.normal) << testing::PrintToString(c.text);
    // The new-window hook hands over a normal form, which is checked again on the way in.
    EXPECT_EQ(normalize_portal_href(*normal), normal) << c.normal;
  }
}

// The fixed text around the literal. The page's own navigate function is tried first, and its
// return skips the fallback; if it is missing or throws, control reaches location.assign, so the
// page moves either way.
constexpr std::string_view kScriptHead = "(function(){var h=";
constexpr std::string_view kScriptTail =
    ";try{if(window.__QUORVANE_NATIVE__&&typeof window.__QUORVANE_NATIVE__.navigate==='function')"
    "{window.__QUORVANE_NATIVE__.navigate(h);return;}}catch(e){}window.location.assign(h);})();";

TEST(NavigationScript, IsTheFixedTextAroundAJsonLiteral) {
  EXPECT_EQ(navigation_script("/chat?x=1#top"),
            std::string(kScriptHead) + "\"/chat?x=1#top\"" + std::string(kScriptTail));
}

// The inputs are deliberately not normal forms: escaping has to hold for whatever text arrives.
// Quotes, backslashes and control characters below 0x20 are escaped, while 0x7f, "</script>" and
// Cyrillic bytes pass through unchanged.
TEST(NavigationScript, EscapesTheLiteral) {
  const std::vector<NormalCase> cases = {
      {"/a\"b", R"("/a\"b")"},
      {"/a\\b", R"("/a\\b")"},
      {"/a\nb\tc", R"("/a\nb\tc")"},
      {"/\x01\x1f"sv, R"("/\u0001\u001f")"},
      {"/\x7f", "\"/\x7f\""},
      {"/</script>", R"("/</script>")"},
      {"/\xd1\x8f", "\"/\xd1\x8f\""},
      // Legal in JSON, but a line break inside a string literal for older script engines.
      {"/\xe2\x80\xa8\xe2\x80\xa9", R"("/\u2028\u2029")"},
      {"/'", R"("/'")"},
  };
  for (const auto& c : cases) {
    const std::string script = navigation_script(c.text);
    // Guards the subtraction below: for a script shorter than head and tail together the unsigned
    // length would wrap around.
    ASSERT_TRUE(script.starts_with(kScriptHead) && script.ends_with(kScriptTail));
    const std::string_view literal = std::string_view(script).substr(
        kScriptHead.size(), script.size() - kScriptHead.size() - kScriptTail.size());
    EXPECT_EQ(literal, c.normal) << testing::PrintToString(c.text);
  }
}

// A windowing platform that records what is asked of it. Posted tasks wait in a queue until the
// test drains it, as the main loop would run them.
class RecordingPlatform final : public platform::WindowDirectory {
 public:
  // Keeps no state but a reference to its platform, so the platform must outlive it and presets
  // changed between calls take effect at once.
  class Window final : public platform::WebViewWindow {
   public:
    explicit Window(RecordingPlatform& platform) : platform_(platform) {}
    Result<void> unminimize() override { return record("unminimize"); }
    Result<void> show() override { return record("show"); }
    Result<void> focus() override { return record("focus"); }
    // Calls done before returning, so a failed evaluation is reported while the queue is still
    // being drained and its message falls within the captured stderr.
    void evaluate_script(std::string script, std::function<void(Result<void>)> done) override {
      platform_.calls.push_back("evaluate " + script);
      done(platform_.eval_outcome);
    }
    std::optional<std::string> current_url() override { return platform_.shown; }
    Result<void> load_url(std::string_view url) override {
      platform_.calls.push_back("load " + std::string(url));
      return platform_.load_outcome;
    }

   private:
    // Logs before it fails, so a refused request still shows up in calls and tests can see that it
    // was attempted.
    Result<void> record(std::string call) {
      platform_.calls.push_back(call);
      if (platform_.failing_window_requests) return fail(call + " refused");
      return {};
    }
    RecordingPlatform& platform_;
  };

  // Logs at the time of posting, not when the task runs. There is no lock, so a test that posts
  // from another thread has to join it before reading calls or queue.
  void run_on_main_thread(std::function<void()> task) override {
    calls.push_back("post");
    queue.push_back(std::move(task));
  }
  // Hands out a pointer into the map, which stays valid when further windows are added; an unknown
  // label gives null.
  platform::WebViewWindow* find_window(std::string_view label) override {
    auto found = windows.find(std::string(label));
    return found == windows.end() ? nullptr : &found->second;
  }
  // Takes the task out of the queue before running it, so a task may post another one, which this
  // same loop then runs.
  void run_queued() {
    while (!queue.empty()) {
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }

  std::map<std::string, Window> windows;
  std::deque<std::function<void()>> queue;
  std::vector<std::string> calls;
  bool failing_window_requests = false;
  // Default-constructed outcomes mean success; a test assigns a failure to provoke the error path.
  Result<void> eval_outcome;
  Result<void> load_outcome;
  // What the main window's web view shows.
  std::optional<std::string> shown = "https://portal.quorvane.ru/inbox";
};

class NavigateMainWindow : public testing::Test {
 protected:
  // Builds the window in place with the platform as its constructor argument; a label that already
  // exists is left as it is.
  void add_window(const std::string& label) { platform_.windows.try_emplace(label, platform_); }

  // Runs navigate_main_window and the queued main-thread work; returns what reached stderr.
  std::string navigate(std::string_view href) {
    // Capture has to start before the call and last until the queue is empty, since a rejected
    // path is logged by the call itself and a failed evaluation or load during the drain.
    testing::internal::CaptureStderr();
    navigate_main_window(href, portal_, platform_);
    platform_.run_queued();
    return testing::internal::GetCapturedStderr();
  }

  Url portal_ = *Url::parse("https://portal.quorvane.ru/");
  RecordingPlatform platform_;
};

TEST_F(NavigateMainWindow, BringsTheWindowForwardThenEvaluatesTheNormalisedPath) {
  add_window("main");
  EXPECT_EQ(navigate("/a/../inbox?id=3#m"), "");
  const std::vector<std::string> expected = {"post", "unminimize", "show", "focus",
                                             "evaluate " + navigation_script("/inbox?id=3#m")};
  EXPECT_EQ(platform_.calls, expected);
}

// Not even a "post" is recorded, so the path is checked before any work is handed to the main
// thread.
TEST_F(NavigateMainWindow, RejectedPathIsLoggedAndTouchesNothing) {
  add_window("main");
  for (std::string_view href :
       {"//evil.example/"sv, "https://evil.example/"sv, "/a\\b"sv, ""sv, "/.//evil.example"sv}) {
    EXPECT_EQ(navigate(href), "quorvane-native: blocked unsafe notification href\n") << href;
  }
  EXPECT_TRUE(platform_.calls.empty());
}

// The task is posted all the same, and the window under another label is not used as a substitute.
TEST_F(NavigateMainWindow, WithoutAMainWindowNothingHappens) {
  add_window("settings");
  EXPECT_EQ(navigate("/chat"), "");
  EXPECT_EQ(platform_.calls, std::vector<std::string>{"post"});
}

// All three requests are refused here, yet each is still attempted, nothing is logged and the
// script is evaluated last.
TEST_F(NavigateMainWindow, FailedWindowRequestsDoNotStopTheNavigation) {
  add_window("main");
  platform_.failing_window_requests = true;
  EXPECT_EQ(navigate("/chat"), "");
  const std::vector<std::string> expected = {"post", "unminimize", "show", "focus",
                                             "evaluate " + navigation_script("/chat")};
  EXPECT_EQ(platform_.calls, expected);
}

TEST_F(NavigateMainWindow, FailedEvaluationIsLogged) {
  add_window("main");
  platform_.eval_outcome = fail("web view is gone");
  EXPECT_EQ(navigate("/chat"), "quorvane-native: navigate eval failed: web view is gone\n");
}

// A window counts as showing the portal only if scheme, host and port agree, so "http" in place of
// "https" is enough for a full load. An unknown or unparsable address is treated as another page
// too. The load takes the place of the evaluation, after the same three window requests.
TEST_F(NavigateMainWindow, AnotherPageInTheWindowIsReplacedByThePortalAtThePath) {
  add_window("main");
  struct Case {
    std::string portal;
    std::optional<std::string> shown;
    std::string loaded;
  };
  const std::vector<Case> cases = {
      {"https://portal.quorvane.ru/", "https://youtube.com/watch?v=1",
       "https://portal.quorvane.ru/b?x#y"},
      {"https://portal.quorvane.ru/", "https://oauth.yandex.ru/authorize",
       "https://portal.quorvane.ru/b?x#y"},
      {"https://portal.quorvane.ru/", "quorvane://localhost/index.html",
       "https://portal.quorvane.ru/b?x#y"},
      {"https://portal.quorvane.ru/", "about:blank", "https://portal.quorvane.ru/b?x#y"},
      // The portal's own blob document is no portal page: it has no router to ask.
      {"https://portal.quorvane.ru/", "blob:https://portal.quorvane.ru/1",
       "https://portal.quorvane.ru/b?x#y"},
      {"https://portal.quorvane.ru/", "http://portal.quorvane.ru/",
       "https://portal.quorvane.ru/b?x#y"},
      {"https://portal.quorvane.ru/", std::nullopt, "https://portal.quorvane.ru/b?x#y"},
      {"https://portal.quorvane.ru/", "not a url", "https://portal.quorvane.ru/b?x#y"},
      // The path replaces the portal's own path, as it would in a portal page.
      {"http://127.0.0.1:8765/app/", "https://youtube.com/", "http://127.0.0.1:8765/b?x#y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.value_or("(nothing)"));
    portal_ = *Url::parse(c.portal);
    platform_.shown = c.shown;
    // One platform serves all the rows, so the log of the previous row has to go first.
    platform_.calls.clear();
    EXPECT_EQ(navigate("/a/../b?x#y"), "");
    const std::vector<std::string> expected = {"post", "unminimize", "show", "focus",
                                               "load " + c.loaded};
    EXPECT_EQ(platform_.calls, expected);
  }
}

// Port 443 is the default for https, so writing it out does not make another origin; path, query
// and fragment play no part in the comparison.
TEST_F(NavigateMainWindow, PortalPagesOnAnyPathAreMovedThroughThePage) {
  add_window("main");
  for (const char* shown :
       {"https://portal.quorvane.ru/", "https://portal.quorvane.ru:443/x?y#z"}) {
    platform_.shown = shown;
    platform_.calls.clear();
    navigate("/chat");
    EXPECT_EQ(platform_.calls.back(), "evaluate " + navigation_script("/chat")) << shown;
  }
}

TEST_F(NavigateMainWindow, FailedLoadIsLogged) {
  add_window("main");
  platform_.shown = "https://youtube.com/";
  platform_.load_outcome = fail("window `main` is closed");
  EXPECT_EQ(navigate("/chat"), "quorvane-native: navigate load failed: window `main` is closed\n");
}

// The join makes the notifier's writes visible before calls is read. The five entries after the
// drain are the post, three window requests and the evaluation.
TEST_F(NavigateMainWindow, FromAnotherThreadTheWindowIsTouchedOnlyByTheMainLoop) {
  add_window("main");
  std::thread notifier([&] { navigate_main_window("/chat", portal_, platform_); });
  notifier.join();
  EXPECT_EQ(platform_.calls, std::vector<std::string>{"post"});
  platform_.run_queued();
  EXPECT_EQ(platform_.calls.size(), 5u);
  EXPECT_EQ(platform_.calls.back(), "evaluate " + navigation_script("/chat"));
}

}  // namespace
}  // namespace qv
