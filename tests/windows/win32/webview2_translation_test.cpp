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

// Checks the functions that prepare what the engine is given and interpret what it reports, with
// no window or engine running: startup arguments, scheme registrations, script wrapping, frame
// URLs, error texts and key presses. The tests share no state, and those with many cases loop over
// a table and name the failing row. ascii_wide widens one char at a time, which is right only for
// ASCII; a two-byte UTF-8 letter would become two wrong units.
std::wstring ascii_wide(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(WebView2Translation, BrowserArgumentsAreTheShellsOwn) {
  EXPECT_EQ(kBrowserArguments, L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                               L"--autoplay-policy=no-user-gesture-required");
}

TEST(WebView2Translation, OnlyTheLocalSchemeIsRegisteredSecureWithAHostAndOpenToEveryOrigin) {
  // Calls come on the engine's message channel: no scheme of the engine's takes them.
  const std::vector<SchemeRegistration> expected = {
      {ascii_wide(kLocalScheme), true, {L"*"}, true},
  };
  // Whole lists are compared, so an extra scheme fails as surely as a changed flag or origin.
  EXPECT_EQ(scheme_registrations(), expected);
  EXPECT_EQ(web_resource_filters(), std::vector<std::wstring>{ascii_wide(kLocalScheme) + L":*"});
}

TEST(WebView2Translation, DocumentStartScriptsGoAsOneInTheirOrderEachOnItsOwn) {
  // The first script ends in a line comment on purpose: joined without a line break, the text
  // after it would become part of that comment.
  const std::vector<std::string> scripts = {"first(); // ends in a comment", "second();",
                                            top_level_only("third();")};
  const std::string joined = document_start_script(scripts);
  const std::size_t first = joined.find("first();");
  // The line breaks on both sides are part of the search, so this script must stand on a line of
  // its own.
  const std::size_t second = joined.find("\nsecond();\n");
  const std::size_t third = joined.find("third();");
  // These three must stop the test: npos is the largest size_t, so a missing second or third
  // script could otherwise pass the order checks.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // One that throws is caught where it stands: the next still runs.
  EXPECT_EQ(document_start_script(std::vector<std::string>{"throw 1;"}),
            "try {\nthrow 1;\n} catch (_) {}\n");
  // No scripts give an empty text, not an empty try block.
  EXPECT_EQ(document_start_script({}), "");
}

TEST(WebView2Translation, TopLevelScriptsAreGuardedAndKeptWhole) {
  const std::string script = "(function () {\n  \"use strict\";\n  window.x = 1;\n})();";
  const std::string guarded = top_level_only(script);
  // rfind with position 0 can match only at the very start, so this is a "starts with" check.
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
  // The upper-case row shows that schemes are compared without regard to case. The "-ipc" row
  // begins with a barred name yet may load, so the whole scheme counts, not a prefix. Text that is
  // no URL is refused even without rules.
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
    EXPECT_EQ(frame_may_load(rules, c.url), c.with_rules) << c.url;
    // With no rules at all, every row that is a URL may load, including the barred schemes.
    EXPECT_EQ(frame_may_load(std::nullopt, c.url), c.without_rules) << c.url;
  }
}

TEST(WebView2Translation, EngineFailuresShowTheSystemsTextAndTheCode) {
  // HRESULT_FROM_WIN32 sets the failure bit and facility 7 above the Win32 code, so error 2
  // becomes 0x80070002.
  const std::string text = hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(text.ends_with(" (0x80070002)")) << text;
  // The system's wording depends on its language, so the test asks only that some text stands
  // before the code.
  EXPECT_GT(text.size(), std::string(" (0x80070002)").size()) << text;
  EXPECT_TRUE(hresult_text(E_ACCESSDENIED).ends_with("(0x80070005)"));
}

TEST(WebView2Translation, TheEngineActsOnlyOnItsKeysThatAreTheWindows) {
  struct Case {
    const char* what;
    UINT key;
    bool ctrl, shift, alt;
    bool engine_acts;
  };
  // Letter and digit keys have their upper-case ASCII value as virtual key code, hence 'R' and
  // '0'. Shift is not simply ignored: Ctrl+Shift+R acts like Ctrl+R, but Ctrl+Shift+P is refused
  // although Ctrl+P acts. AltGr arrives as Ctrl and Alt together, so that row must not be taken
  // for Ctrl+R.
  const std::vector<Case> cases = {
      {"F5", VK_F5, false, false, false, true},
      {"Ctrl+R", 'R', true, false, false, true},
      {"Ctrl+Shift+R", 'R', true, true, false, true},
      {"Ctrl+=", VK_OEM_PLUS, true, false, false, true},
      {"Ctrl+keypad +", VK_ADD, true, false, false, true},
      {"Ctrl+-", VK_OEM_MINUS, true, false, false, true},
      {"Ctrl+keypad -", VK_SUBTRACT, true, false, false, true},
      {"Ctrl+0", '0', true, false, false, true},
      {"Ctrl+keypad 0", VK_NUMPAD0, true, false, false, true},
      {"Ctrl+P", 'P', true, false, false, true},
      {"Ctrl+F", 'F', true, false, false, true},
      {"Alt+Left", VK_LEFT, false, false, true, true},
      {"Alt+Right", VK_RIGHT, false, false, true, true},
      {"Back key", VK_BROWSER_BACK, false, false, false, true},
      {"Refresh key", VK_BROWSER_REFRESH, false, false, false, true},
      // The engine's keys that are no part of the window.
      {"Ctrl+S saves the page", 'S', true, false, false, false},
      {"Ctrl+U shows the source", 'U', true, false, false, false},
      {"Ctrl+G finds the next", 'G', true, false, false, false},
      {"F3 finds the next", VK_F3, false, false, false, false},
      {"F7 caret browsing", VK_F7, false, false, false, false},
      {"Ctrl+Shift+P", 'P', true, true, false, false},
      {"AltGr+R", 'R', true, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine_may_act_on_key(key_press_of(c.key, c.ctrl, c.shift, c.alt, false)),
              c.engine_acts)
        << c.what;
  }
  // Only the last argument differs from the Ctrl+R row, which the engine may act on: holding the
  // Windows key is enough to refuse it.
  EXPECT_FALSE(engine_may_act_on_key(key_press_of('R', true, false, false, true))) << "Win+Ctrl+R";
}

}  // namespace
}  // namespace qv::platform::win32
