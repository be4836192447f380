// Arbitrary bytes through the portal link check, the navigation script builder, the navigation
// policy, the document rules the web view enforces for it and the local callers' frame check,
// with the invariants the shell relies on checked on every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/url.h"
#include "platform/content_rule_list.h"
#include "platform/local_content.h"
#include "rule_list_matcher.h"
#include "shell/navigation_policy.h"
#include "shell/portal_links.h"

namespace {

constexpr std::string_view kScriptHead = "(function(){var h=";
constexpr std::string_view kScriptTail =
    ";try{if(window.__QUORVANE_NATIVE__&&typeof window.__QUORVANE_NATIVE__.navigate==='function')"
    "{window.__QUORVANE_NATIVE__.navigate(h);return;}}catch(e){}window.location.assign(h);})();";

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::size_t count_of(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

std::string_view literal_of(std::string_view script) {
  require(script.starts_with(kScriptHead) && script.ends_with(kScriptTail), "script frame");
  return script.substr(kScriptHead.size(), script.size() - kScriptHead.size() - kScriptTail.size());
}

void check_portal_href(std::string_view input) {
  const std::optional<std::string> normal = qv::normalize_portal_href(input);
  if (!normal) return;
  require(normal->starts_with('/') && !normal->starts_with("//"), "normal form is root-relative");
  // Everything outside printable ASCII is percent-encoded, so no control character, quote or
  // backslash reaches the page script.
  for (char c : *normal) {
    require(c > 0x20 && c < 0x7F && c != '"' && c != '\\', "normal form is printable ASCII");
  }
  require(qv::normalize_portal_href(*normal) == normal, "normal form re-normalises to itself");
  const std::string script = qv::navigation_script(*normal);
  const std::string quoted = "\"" + *normal + "\"";
  require(literal_of(script) == quoted, "literal is the quoted href");
  require(count_of(script, quoted) == 1, "literal appears once");
}

void check_script_literal(std::string_view input) {
  if (!qv::is_valid_utf8(input)) return;
  const std::string script = qv::navigation_script(input);
  const std::string_view literal = literal_of(script);
  for (char c : literal) require(static_cast<unsigned char>(c) >= 0x20, "no raw control character");
  require(literal.find("\xE2\x80\xA8") == std::string_view::npos &&
              literal.find("\xE2\x80\xA9") == std::string_view::npos,
          "no raw line or paragraph separator");
  const auto decoded = nlohmann::json::parse(literal, nullptr, false);
  require(decoded.is_string() && decoded.get<std::string>() == input, "literal decodes to input");
}

bool is_external_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

// The engine matches the rules against its own serialisation of the URL; ours stands in for it.
void check_document_rules(const qv::Url& url, const qv::Url& portal,
                          const qv::testing::RuleListMatcher& rules) {
  const bool allowed = qv::decide_navigation(url, portal) == qv::NavigationDecision::Allow;
  require(rules.admits(url.href(), "top-document") == allowed,
          "document rules admit exactly what the policy allows");
  if (url.scheme() == "quorvane") {
    require(!rules.admits(url.href(), "child-document"), "built-in pages never in a frame");
  }
}

void check_framed_local_caller(std::string_view input) {
  static const qv::Url kLocal = *qv::Url::parse("quorvane://localhost");
  const bool framed = qv::platform::is_framed_local_caller(kLocal, input);
  const std::optional<qv::Url> shown = qv::Url::parse(input);
  require(framed == !(shown && qv::platform::is_local_content_origin(*shown)),
          "local rights only under a built-in top-level page");
  if (const std::optional<qv::Url> caller = qv::Url::parse(input)) {
    if (!qv::platform::is_local_content_origin(*caller)) {
      require(!qv::platform::is_framed_local_caller(*caller, std::nullopt),
              "only local callers are asked about frames");
    }
  }
}

void check_policy(const qv::Url& url, const qv::Url& portal) {
  using qv::NavigationDecision;
  using Kind = qv::NewWindowDecision::Kind;
  const NavigationDecision navigation = qv::decide_navigation(url, portal);
  const qv::NewWindowDecision window = qv::decide_new_window(url, portal);
  const std::string& scheme = url.scheme();

  if (qv::is_same_origin(url, portal))
    require(navigation == NavigationDecision::Allow, "portal in");
  if (navigation == NavigationDecision::OpenExternallyAndCancel ||
      window.kind == Kind::OpenExternallyAndDeny) {
    require(is_external_scheme(scheme), "only web, mail and telephone go outside");
  }
  if (window.kind == Kind::AllowPopup) require(scheme == "https", "pop-ups only over https");
  if (navigation == NavigationDecision::Allow) {
    require(scheme != "data", "no data documents in the window");
    if (scheme == "http") require(qv::is_same_origin(url, portal), "plain http only for the portal");
  }
  if (window.kind == Kind::NavigateMainWindow) {
    require(qv::is_same_origin(url, portal), "in-place only for the portal");
    require(window.href.starts_with('/'), "in-place href is root-relative");
    if (const auto normal = qv::normalize_portal_href(window.href)) {
      require(*normal == window.href, "in-place href is already in normal form");
    }
  } else {
    require(window.href.empty(), "href only for in-place navigation");
  }

  // The web view reports URLs as text; the decision must not change on a round trip.
  const std::optional<qv::Url> again = qv::Url::parse(url.href());
  require(again.has_value(), "serialisation parses");
  require(qv::decide_navigation(*again, portal) == navigation, "navigation stable on re-parse");
  require(qv::decide_new_window(*again, portal) == window, "new window stable on re-parse");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qv::Url kPortals[] = {*qv::Url::parse("https://portal.quorvane.ru/"),
                                     *qv::Url::parse("http://127.0.0.1:8765/app/")};
  static const qv::testing::RuleListMatcher kRules[] = {
      qv::testing::RuleListMatcher(
          qv::platform::content_rule_list(qv::main_window_document_rules(kPortals[0]))),
      qv::testing::RuleListMatcher(
          qv::platform::content_rule_list(qv::main_window_document_rules(kPortals[1])))};
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  check_portal_href(input);
  check_script_literal(input);
  check_framed_local_caller(input);
  const auto check = [](const qv::Url& url) {
    for (std::size_t i = 0; i < std::size(kPortals); ++i) {
      check_policy(url, kPortals[i]);
      check_document_rules(url, kPortals[i], kRules[i]);
    }
  };
  if (const std::optional<qv::Url> url = qv::Url::parse(input)) check(*url);
  // Relative references resolved against the portal, as links in its pages are.
  if (const std::optional<qv::Url> url = qv::Url::parse(input, &kPortals[0])) check(*url);
  return 0;
}
