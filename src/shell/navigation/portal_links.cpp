#include "shell/navigation/portal_links.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/text.h"
#include "base/url.h"
#include "shell/main_window_label.h"
#include "shell/navigation/navigation_policy.h"

namespace qv {
namespace {

// Never resolved or contacted: the reserved "invalid" TLD only gives the parser an origin to
// resolve against and to compare with afterwards.
constexpr std::string_view kPlaceholderOrigin = "https://portal-href.invalid";

void write_line(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Backslash, C0 controls, DEL and the C1 controls. On well-formed UTF-8 every byte below 0x80
// is its own code point, and U+0080..U+009F are exactly the pairs C2 80..C2 9F.
bool has_forbidden_code_point(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '\\' || byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// RFC 8259 string literal. U+2028 and U+2029 are legal in JSON but, in older engines, end a
// line inside a JavaScript string literal, so they are escaped as well.
std::string json_string_literal(std::string_view text) {
  const std::string json = nlohmann::json(std::string(text))
                               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json.compare(i, 2, "\xE2\x80") == 0 && i + 2 < json.size() &&
        (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += json[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> normalize_portal_href(std::string_view text) {
  if (!text.starts_with('/') || text.starts_with("//")) return std::nullopt;
  if (!is_valid_utf8(text) || has_forbidden_code_point(text)) return std::nullopt;

  std::string absolute(kPlaceholderOrigin);
  absolute += text;
  const std::optional<Url> url = Url::parse(absolute);
  if (!url || url->origin() != kPlaceholderOrigin) return std::nullopt;

  std::string href = url->path();
  // Dot segments can leave an empty first segment ("/.//x", "/%2e%2e//x"): the result would be a
  // network-path reference to another host, which the page's location change would follow.
  if (href.starts_with("//")) return std::nullopt;
  if (url->query()) href += "?" + *url->query();
  if (url->fragment()) href += "#" + *url->fragment();
  return href;
}

std::string navigation_script(std::string_view normalized_href) {
  std::string script = "(function(){var h=";
  script += json_string_literal(normalized_href);
  script +=
      ";try{if(window.__QUORVANE_NATIVE__&&typeof window.__QUORVANE_NATIVE__.navigate==='function')"
      "{window.__QUORVANE_NATIVE__.navigate(h);return;}}catch(e){}window.location.assign(h);})();";
  return script;
}

void navigate_main_window(std::string_view href, const Url& portal,
                          platform::WindowDirectory& windows) {
  const std::optional<std::string> normalized = normalize_portal_href(href);
  if (!normalized) {
    write_line("quorvane-native: blocked unsafe notification href");
    return;
  }
  // One task keeps the requests in order, and the window it finds cannot go away in between.
  windows.run_on_main_thread([&windows, portal, href = *normalized]() {
    platform::WebViewWindow* window = windows.find_window(kMainWindowLabel);
    if (window == nullptr) return;
    // Bringing the window forward is a courtesy; the navigation matters more.
    (void)window->unminimize();
    (void)window->show();
    (void)window->focus();
    const std::optional<std::string> shown_text = window->current_url();
    const std::optional<Url> shown = shown_text ? Url::parse(*shown_text) : std::nullopt;
    if (shown && is_same_origin(*shown, portal)) {
      window->evaluate_script(navigation_script(href), [](Result<void> outcome) {
        if (!outcome) write_line("quorvane-native: navigate eval failed: " + outcome.error());
      });
      return;
    }
    // A root-relative path against the portal is always a portal URL.
    const std::optional<Url> target = Url::parse(href, &portal);
    if (!target) return;
    if (Result<void> loaded = window->load_url(target->href()); !loaded) {
      write_line("quorvane-native: navigate load failed: " + loaded.error());
    }
  });
}

}  // namespace qv
