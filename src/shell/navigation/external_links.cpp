#include "shell/navigation/external_links.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/percent_encode.h"

namespace qv {
namespace {

// The header fields every mail client reads the same way: addressees, the subject and the text.
constexpr std::array<std::string_view, 5> kMailFields{"to", "cc", "bcc", "subject", "body"};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string mail_link(const Url& url) {
  std::string text = "mailto:" + url.path();
  std::string fields;
  if (url.query()) {
    for (std::string_view field : split(*url.query(), '&')) {
      const std::size_t equals = field.find('=');
      const std::string name = ascii_lowercase(percent_decode(field.substr(0, equals)));
      if (std::ranges::find(kMailFields, name) == kMailFields.end()) continue;
      fields += fields.empty() ? "" : "&";
      fields += name;
      fields += '=';
      if (equals != std::string_view::npos) fields += field.substr(equals + 1);
    }
  }
  if (!fields.empty()) text += "?" + fields;
  return text;
}

bool is_visual_separator(char c) {
  return c == '-' || c == '.' || c == '(' || c == ')' || c == ' ';
}

// The digits (and for a local number "*" and "#") of `text` without visual separators, or
// nothing when it holds anything else or no digit at all.
std::optional<std::string> phone_digits(std::string_view text, bool global) {
  std::string digits;
  bool any_digit = false;
  for (char c : text) {
    if (is_visual_separator(c)) continue;
    if (is_ascii_digit(c)) {
      any_digit = true;
    } else if (global || (c != '*' && c != '#')) {
      return std::nullopt;
    }
    digits.push_back(c);
  }
  if (!any_digit) return std::nullopt;
  return digits;
}

std::optional<std::string> phone_link(const Url& url) {
  const std::string path = url.path();
  const std::vector<std::string_view> parts = split(path, ';');
  const std::string number = percent_decode(parts.front());
  const bool global = number.starts_with('+');
  const std::optional<std::string> digits =
      phone_digits(std::string_view(number).substr(global ? 1 : 0), global);
  if (!digits) return std::nullopt;

  std::string text = "tel:";
  if (global) text += '+';
  for (char c : *digits) {
    // "#" would start the fragment.
    if (c == '#') {
      text += "%23";
    } else {
      text += c;
    }
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t equals = parts[i].find('=');
    if (equals == std::string_view::npos) continue;
    if (ascii_lowercase(percent_decode(parts[i].substr(0, equals))) != "ext") continue;
    // An extension is dialled after the call connects: digits only, or it is left out.
    if (const std::optional<std::string> extension =
            phone_digits(percent_decode(parts[i].substr(equals + 1)), true)) {
      text += ";ext=" + *extension;
    }
    break;
  }
  return text;
}

}  // namespace

std::optional<std::string> external_link_text(const Url& url) {
  const std::string& scheme = url.scheme();
  if (scheme == "http" || scheme == "https") return url.href();
  // "mailto://..." and "tel://..." parse with a host, and no application reads them so.
  if (!url.has_opaque_path()) return std::nullopt;
  if (scheme == "mailto") return mail_link(url);
  if (scheme == "tel") return phone_link(url);
  return std::nullopt;
}

}  // namespace qv
