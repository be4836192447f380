// What the WebView2 binding hands the engine and reads back from it, checked as a Windows program
// without any WebView2 runtime.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/web_constants.h"
#include "platform/win32/webview2_translation.h"

namespace qv::platform::win32 {
namespace {

// Pins down the plain values and decisions behind the WebView2 binding: browser arguments, scheme
// registrations, request origins, script guarding, frame loading and error texts. Each test calls
// the function or reads the constant directly, so no window or engine is started. Rules with many
// cases sit in tables, and a failing row names itself. ascii_wide() widens the shared scheme names
// one character at a time, which is right only for ASCII.
std::wstring ascii_wide(std::string_view text) { return {text.begin(), text.end()}; }

TEST(WebView2Translation, BrowserArgumentsAreTheShellsOwn) {
  // The two literals join into one string; the space ending the first keeps the switches apart.
  EXPECT_EQ(kBrowserArguments,
            L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            L"--autoplay-policy=no-user-gesture-required");
}

TEST(WebView2Translation, BothSchemesAreSecureWithAHostAndOpenToEveryOrigin) {
  const std::vector<SchemeRegistration> expected = {
      {ascii_wide(kLocalScheme), true, {L"*"}, true},
      {ascii_wide(kIpcScheme), true, {L"*"}, true},
  };
  EXPECT_EQ(scheme_registrations(), expected);
  // A filter is the scheme's name followed by ":*", in the same order as the registrations.
  EXPECT_EQ(web_resource_filters(),
            (std::vector<std::wstring>{ascii_wide(kLocalScheme) + L":*",
                                       ascii_wide(kIpcScheme) + L":*"}));
}

TEST(WebView2Translation, OriginIsTheOneTheEngineSet) {
  struct Case {
    const char* name;
    HeaderList headers;
    std::optional<std::string> origin;
  };
  const std::vector<Case> cases = {
      {"none", {{"Accept", "*/*"}}, std::nullopt},
      {"exact name", {{"Origin", "https://portal.example"}}, "https://portal.example"},
      {"any case", {{"oRIGIN", "quorvane://localhost"}}, "quorvane://localhost"},
      {"opaque", {{"Origin", "null"}}, "null"},
      {"among others",
       {{"Content-Type", "application/json"}, {"Origin", "https://a.example"}, {"X-A", "b"}},
       "https://a.example"},
      {"two: nobody", {{"Origin", "https://a.example"}, {"origin", "https://b.example"}},
       std::nullopt},
      {"look-alike names", {{"X-Origin", "https://a.example"}, {"Origin2", "x"}}, std::nullopt},
      {"a body field is no header", {{"Content-Type", "text/plain"}}, std::nullopt},
  };
  // Names match whole and in any case, so "Origin" beside "origin" counts as two and yields no
  // origin rather than the first. The text "null" is an origin like any other and is not the same
  // as having none.
  for (const Case& c : cases) EXPECT_EQ(engine_origin(c.headers), c.origin) << c.name;
}

TEST(WebView2Translation, TopLevelScriptsAreGuardedAndKeptWhole) {
  const std::string script = "(function () {\n  \"use strict\";\n  window.x = 1;\n})();";
  const std::string guarded = top_level_only(script);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(guarded.rfind("if (window === window.top) {\n", 0), 0u);
  EXPECT_NE(guarded.find(script), std::string::npos);
  // A script ending in a line comment still closes the guard on a line of its own.
  EXPECT_EQ(top_level_only("x(); // end"), "if (window === window.top) {\nx(); // end\n}\n");
}

TEST(WebView2Translation, FramesLoadAnythingButTheUnframeableSchemes) {
  DocumentRules rules;
  rules.unframeable_schemes = {"quorvane", "file"};
  struct Case {
    const char* url;
    bool with_rules;
    bool without_rules;
  };
  const std::vector<Case> cases = {
      {"https://portal.example/frame", true, true},
      {"quorvane://localhost/index.html", false, true},
      {"QUORVANE://localhost/", false, true},
      {"file:///C:/secret.txt", false, true},
      {"quorvane-ipc://localhost/x", true, true},
      {"about:blank", true, true},
      {"not a url", false, false},
  };
  for (const Case& c : cases) {
    // The whole scheme is compared, ignoring case: "QUORVANE" is refused, while "quorvane-ipc"
    // passes although it begins with a listed name.
    EXPECT_EQ(frame_may_load(rules, c.url), c.with_rules) << c.url;
    // Without rules no scheme is barred, yet text that does not parse as a URL is still refused.
    EXPECT_EQ(frame_may_load(std::nullopt, c.url), c.without_rules) << c.url;
  }
}

TEST(WebView2Translation, EngineFailuresShowTheSystemsTextAndTheCode) {
  // ERROR_FILE_NOT_FOUND is 2; the macro adds the failure bit and the Win32 facility 7, giving
  // 0x80070002.
  const std::string text = hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(text.ends_with(" (0x80070002)")) << text;
  // Being longer than the suffix proves that some system text precedes the code, without fixing
  // its wording, which depends on the system's language.
  EXPECT_GT(text.size(), std::string(" (0x80070002)").size()) << text;
  EXPECT_TRUE(hresult_text(E_ACCESSDENIED).ends_with("(0x80070005)"));
}

}  // namespace
}  // namespace qv::platform::win32
