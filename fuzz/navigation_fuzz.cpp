// Arbitrary bytes through the portal link check, the navigation script builder, the navigation
// policy (new windows asked for by the portal, a third party and nobody), the document rules the
// web view enforces for it, the local callers' frame check, the download decision, the safe name
// of a download and the cut of links handed outside, with the invariants the shell relies on
// checked on every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/content_rule_list.h"
#include "platform/local_content.h"
#include "rule_list_matcher.h"
#include "shell/navigation/downloads.h"
#include "shell/navigation/external_links.h"
#include "shell/navigation/navigation_policy.h"
#include "shell/navigation/portal_links.h"

namespace {

// The text expected around the link in the page script. It has to match what qv::navigation_script
// writes byte for byte: after a change to that builder, both constants must follow, or literal_of
// aborts on the first script it sees.
constexpr std::string_view kScriptHead = "(function(){var h=";
constexpr std::string_view kScriptTail =
    ";try{if(window.__QUORVANE_NATIVE__&&typeof window.__QUORVANE_NATIVE__.navigate==='function')"
    "{window.__QUORVANE_NATIVE__.navigate(h);return;}}catch(e){}window.location.assign(h);})();";

// Aborts, so that libFuzzer stops and keeps the input that broke the rule. Unlike assert, it also
// works in builds that define NDEBUG.
void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Moves on by one byte after a match, not by the needle's length, so overlapping matches count
// too: "aa" is found twice in "aaa".
std::size_t count_of(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// The returned view points into the script, so callers keep the script in a named variable for as
// long as they use the literal.
std::string_view literal_of(std::string_view script) {
  require(script.starts_with(kScriptHead) && script.ends_with(kScriptTail), "script frame");
  return script.substr(kScriptHead.size(), script.size() - kScriptHead.size() - kScriptTail.size());
}

void check_portal_href(std::string_view input) {
  const std::optional<std::string> normal = qv::normalize_portal_href(input);
  // A refused link is a valid outcome; the rules below bind just the links that are accepted.
  if (!normal) return;
  // A second slash would make the link scheme-relative: "//other.test/" names another host, not a
  // path on the portal.
  require(normal->starts_with('/') && !normal->starts_with("//"), "normal form is root-relative");
  // Everything outside printable ASCII is percent-encoded, so no control character, quote or
  // backslash reaches the page script.
  for (char c : *normal) {
    require(c > 0x20 && c < 0x7F && c != '"' && c != '\\', "normal form is printable ASCII");
  }
  // Compares two optionals, so it also fails if the normal form is itself refused on the second
  // pass.
  require(qv::normalize_portal_href(*normal) == normal, "normal form re-normalises to itself");
  const std::string script = qv::navigation_script(*normal);
  const std::string quoted = "\"" + *normal + "\"";
  // Printable ASCII without quotes or backslashes needs no escaping, so the literal must be the
  // link with a quote at each end: /a?b=1 gives "/a?b=1".
  require(literal_of(script) == quoted, "literal is the quoted href");
  require(count_of(script, quoted) == 1, "literal appears once");
}

void check_script_literal(std::string_view input) {
  // Takes text that need not be a portal link, so the builder's escaping gets exercised as well.
  // Malformed UTF-8 is skipped because it could not come back unchanged from a JSON string.
  if (!qv::is_valid_utf8(input)) return;
  const std::string script = qv::navigation_script(input);
  const std::string_view literal = literal_of(script);
  for (char c : literal) require(static_cast<unsigned char>(c) >= 0x20, "no raw control character");
  // These bytes are U+2028 and U+2029. JSON allows them raw in a string, but JavaScript engines
  // before ES2019 treat them as line ends, which would break the script.
  require(literal.find("\xE2\x80\xA8") == std::string_view::npos &&
              literal.find("\xE2\x80\xA9") == std::string_view::npos,
          "no raw line or paragraph separator");
  // The last argument turns exceptions off: a malformed literal yields a discarded value,
  // is_string() is then false, and the failure is reported by require.
  const auto decoded = nlohmann::json::parse(literal, nullptr, false);
  require(decoded.is_string() && decoded.get<std::string>() == input, "literal decodes to input");
}

bool is_external_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

// The engine matches the rules against its own serialisation of the URL; ours stands in for it.
void check_document_rules(const qv::Url& url, const qv::Url& portal,
                          const qv::testing::RuleListMatcher& rules) {
  // Every decision other than Allow counts as a block, including the one that opens the link
  // outside, since in that case too the document must not load in the window.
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
  // Input that does not parse leaves shown empty, so the local caller must then count as framed,
  // just as under a foreign page.
  require(framed == !(shown && qv::platform::is_local_content_origin(*shown)),
          "local rights only under a built-in top-level page");
  // The same input now plays the caller instead of the top-level page. A caller that is not local
  // must get false even when no top-level page is given.
  if (const std::optional<qv::Url> caller = qv::Url::parse(input)) {
    if (!qv::platform::is_local_content_origin(*caller)) {
      require(!qv::platform::is_framed_local_caller(*caller, std::nullopt),
              "only local callers are asked about frames");
    }
  }
}

// Whoever may be named as asking for a new window or a download.
std::optional<qv::Url> initiator(int which, const qv::Url& url, const qv::Url& portal) {
  switch (which) {
    case 0:
      return std::nullopt;
    case 1:
      return portal;
    case 2:
      return qv::Url::parse("https://other.test/");
    default:
      // The requested URL asks for itself. When it lies in the portal, this gives a portal asker
      // whose path can differ from the portal's own URL.
      return url;
  }
}

void check_requests_of_others(const qv::Url& url, const qv::Url& portal) {
  using Kind = qv::NewWindowDecision::Kind;
  // The answer when the portal itself asks, used as the yardstick for the four askers below.
  const qv::NewWindowDecision for_portal = qv::decide_new_window(url, portal, portal);
  for (int which = 0; which < 4; ++which) {
    const std::optional<qv::Url> asker = initiator(which, url, portal);
    // False when nobody is named, so an unknown asker does not count as the portal.
    const bool portal_asks = asker && qv::is_same_origin(*asker, portal);
    const qv::NewWindowDecision window = qv::decide_new_window(url, asker, portal);
    if (window.kind == Kind::NavigateMainWindow) {
      require(portal_asks, "only the portal's own documents move the main window");
    }
    if (portal_asks)
      require(window == for_portal, "the portal's request does not depend on the page");
    // For a URL outside the portal all four askers must get the same answer. For one inside it the
    // answers may differ, because the portal may move the main window and others may not.
    if (!qv::is_same_origin(url, portal)) {
      require(window == for_portal, "only in-place moves depend on who asks");
    }

    if (qv::decide_download(url, asker, portal) == qv::DownloadDecision::Save) {
      require(url.scheme() != "data", "no data: download is saved");
      if (url.scheme() == "blob") {
        const std::optional<qv::Url> inner = qv::Url::parse(url.path());
        require(inner && qv::is_same_origin(*inner, portal), "only the portal's blobs");
        // An unnamed asker is accepted here, as the blob's own origin already points to the
        // portal. The branch below is stricter and needs a named one.
        require(!asker || portal_asks, "no blob another document asks for");
      } else {
        require(portal_asks && qv::is_same_origin(url, portal),
                "only portal files the portal asks for");
      }
    }
  }
}

bool ends_with_folded(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the suffix. Just the text is folded, so the suffix must be given in lower case.
  return text.size() >= suffix.size() &&
         qv::ascii_lowercase(text.substr(text.size() - suffix.size())) == suffix;
}

void check_download_name(std::string_view suggested) {
  // There is no refusal here: empty input and malformed UTF-8 must also end in a usable name.
  const std::string name = qv::safe_download_file_name(suggested);
  require(!name.empty() && name.size() <= 200, "a name of 1 to 200 bytes");
  require(qv::is_valid_utf8(name), "well-formed UTF-8");
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    require(c >= 0x20 && c != 0x7F && c != '/' && c != '\\', "no control character or separator");
    // U+0080 to U+009F are written in UTF-8 as C2 followed by 80 to 9F, and both bytes pass the
    // test above, so the pair is looked at together.
    require(!(c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F),
            "no C1 control");
  }
  // U+202E reverses the text shown after it and could make a name seem to have another extension.
  require(name.find("\xE2\x80\xAE") == std::string::npos, "no right-to-left override");
  require(name.front() != '.' && name.front() != ' ' && name.back() != '.' && name.back() != ' ',
          "no dot or space at either end");
  for (std::string_view runnable :
       {".desktop", ".sh", ".py", ".jar", ".exe", ".appimage", ".bat"}) {
    // Looks at the end alone: "RUN.SH" fails, while "run.sh.txt" passes.
    require(!ends_with_folded(name, runnable), "no runnable suffix at the end");
  }
  require(qv::safe_download_file_name(name) == name, "a safe name is its own safe name");
}

// "+" and digits, or digits, "*" and "%23"; then at most ";ext=" and digits.
bool is_phone_number(std::string_view path) {
  const std::size_t extension = path.find(";ext=");
  // Without an extension the position is npos and the whole path is the number. With one,
  // "+123;ext=45" splits into "+123" and "45"; the 5 below is the length of ";ext=".
  std::string_view number = path.substr(0, extension);
  if (extension != std::string_view::npos) {
    const std::string_view digits = path.substr(extension + 5);
    // all_of is true for an empty range, so an empty extension has to be refused separately.
    if (digits.empty() || !std::ranges::all_of(digits, qv::is_ascii_digit)) return false;
  }
  const bool global = number.starts_with('+');
  // With the plus sign gone, the flag still bars "*" and "%23" in the loop: "*100%23" is accepted,
  // "+1*2" is not.
  if (global) number.remove_prefix(1);
  bool any_digit = false;
  while (!number.empty()) {
    if (qv::is_ascii_digit(number.front())) {
      any_digit = true;
      number.remove_prefix(1);
    } else if (!global && number.front() == '*') {
      number.remove_prefix(1);
    } else if (!global && number.starts_with("%23")) {
      number.remove_prefix(3);
    } else {
      return false;
    }
  }
  // Refuses paths made of signs alone, such as "+" or "*%23".
  return any_digit;
}

void check_external_link(const qv::Url& url) {
  const std::optional<std::string> text = qv::external_link_text(url);
  if (!text) return;
  // The checks below look at the text parsed afresh, because that text, and not the original URL,
  // is what gets handed outside.
  const std::optional<qv::Url> handed = qv::Url::parse(*text);
  require(handed.has_value(), "what is handed on parses");
  require(handed->scheme() == url.scheme(), "of the same scheme");
  require(is_external_scheme(url.scheme()), "only web, mail and telephone links");
  require(qv::external_link_text(*handed) == text, "cutting again changes nothing");
  if (url.scheme() == "mailto" || url.scheme() == "tel") {
    require(!handed->fragment(), "no fragment for mail and telephone");
  }
  if (url.scheme() == "mailto" && handed->query()) {
    std::string_view fields = *handed->query();
    while (!fields.empty()) {
      // For "subject=a&body=b" the first field is "subject=a" and its name "subject"; 10 bytes are
      // then removed, leaving "body=b". An empty field has an empty name and fails the check.
      const std::string_view field = fields.substr(0, fields.find('&'));
      const std::string_view name = field.substr(0, field.find('='));
      require(name == "to" || name == "cc" || name == "bcc" || name == "subject" || name == "body",
              "only the standard mail fields");
      // The extra byte is the "&". The last field has none, and without the minimum remove_prefix
      // would run past the end, which is undefined behaviour.
      fields.remove_prefix(std::min(fields.size(), field.size() + 1));
    }
  }
  if (url.scheme() == "tel") {
    require(!handed->query(), "no query for telephone");
    require(is_phone_number(handed->path()), "only the number and an extension");
  }
}

void check_policy(const qv::Url& url, const qv::Url& portal) {
  using qv::NavigationDecision;
  using Kind = qv::NewWindowDecision::Kind;
  const NavigationDecision navigation = qv::decide_navigation(url, portal);
  // Decided with the portal as the asker, the case in which an in-place move is possible; the
  // other askers are tried at the end.
  const qv::NewWindowDecision window = qv::decide_new_window(url, portal, portal);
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
    if (scheme == "http")
      require(qv::is_same_origin(url, portal), "plain http only for the portal");
  }
  if (window.kind == Kind::NavigateMainWindow) {
    require(qv::is_same_origin(url, portal), "in-place only for the portal");
    require(window.href.starts_with('/'), "in-place href is root-relative");
    // Equality is asked for just when a normal form exists; a link the normaliser refuses has to
    // meet no more than the root-relative rule above.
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
  require(qv::decide_new_window(*again, portal, portal) == window, "new window stable on re-parse");
  check_requests_of_others(url, portal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One portal uses https on the default port, the other plain http with a port and a path, so the
  // http exception and the comparison of ports are exercised too. Being static, they are parsed
  // once and not for every input.
  static const qv::Url kPortals[] = {*qv::Url::parse("https://portal.quorvane.ru/"),
                                     *qv::Url::parse("http://127.0.0.1:8765/app/")};
  // Entry i holds the rules for portal i, and the check below pairs them by index, so both arrays
  // must keep the same order and length.
  static const qv::testing::RuleListMatcher kRules[] = {
      qv::testing::RuleListMatcher(
          qv::platform::content_rule_list(qv::main_window_document_rules(kPortals[0]))),
      qv::testing::RuleListMatcher(
          qv::platform::content_rule_list(qv::main_window_document_rules(kPortals[1])))};
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  check_portal_href(input);
  check_script_literal(input);
  check_framed_local_caller(input);
  check_download_name(input);
  const auto check = [](const qv::Url& url) {
    for (std::size_t i = 0; i < std::size(kPortals); ++i) {
      check_policy(url, kPortals[i]);
      check_document_rules(url, kPortals[i], kRules[i]);
    }
  };
  // Input that is a complete URL by itself. The cut of outside links is tested here and not for
  // the resolved references below.
  if (const std::optional<qv::Url> url = qv::Url::parse(input)) {
    check(*url);
    check_external_link(*url);
  }
  // Relative references resolved against the portal, as links in its pages are.
  if (const std::optional<qv::Url> url = qv::Url::parse(input, &kPortals[0])) check(*url);
  // Reached for refused input as well, since refusal is no failure; a broken rule has already
  // aborted the process.
  return 0;
}
