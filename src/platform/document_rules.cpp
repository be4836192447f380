#include "platform/document_rules.h"

#include <string>

#include "base/url.h"

namespace qv::platform {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// What may follow the origin: the path's "/" for special schemes, else "/", "?", "#" or the end.
bool origin_ends(std::string_view tail, bool special) {
  if (special) return tail.starts_with('/');
  return tail.empty() || tail[0] == '/' || tail[0] == '?' || tail[0] == '#';
}

bool port_and_end(std::string_view tail, const OriginPattern& origin) {
  const bool special = Url::is_special_scheme(origin.scheme);
  if (origin.ports == OriginPattern::Ports::kAny) {
    if (origin_ends(tail, special)) return true;
    if (!tail.starts_with(':')) return false;
    std::size_t end = 1;
    while (end < tail.size() && tail[end] >= '0' && tail[end] <= '9') ++end;
    return end > 1 && origin_ends(tail.substr(end), special);
  }
  // The serialisation leaves the default port out, and has no port when there is none.
  std::string part;
  if (origin.port && origin.port != Url::default_port(origin.scheme)) {
    part = ":" + std::to_string(*origin.port);
  }
  return tail.starts_with(part) && origin_ends(tail.substr(part.size()), special);
}

bool origin_matches(std::string_view url, const OriginPattern& origin) {
  const std::string head = origin.scheme + "://";
  if (!url.starts_with(head)) return false;
  std::string_view rest = url.substr(head.size());
  // A user name and password never hold "@", "/", "?" or "#" unescaped: what comes before the
  // first "@" that precedes all of those is the user info, not the host.
  if (const std::size_t end = rest.find_first_of("/?#@");
      end != std::string_view::npos && rest[end] == '@') {
    rest.remove_prefix(end + 1);
  }
  if (origin.hosts == OriginPattern::Hosts::kExactly) {
    return rest.starts_with(origin.host) && port_and_end(rest.substr(origin.host.size()), origin);
  }
  // Labels, then "." and the host; the labels never hold what ends a host or starts its port.
  constexpr std::string_view kNotInLabels = "/?#@:[]\\";
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '.') {
      const std::string_view after = rest.substr(i + 1);
      if (after.starts_with(origin.host) &&
          port_and_end(after.substr(origin.host.size()), origin)) {
        return true;
      }
    }
    if (kNotInLabels.find(rest[i]) != std::string_view::npos) return false;
  }
  return false;
}

}  // namespace

bool admits_top_level_document(const DocumentRules& rules, std::string_view url) {
  for (const std::string& scheme : rules.top_level_schemes) {
    if (url.starts_with(scheme) && url.substr(scheme.size()).starts_with(':')) return true;
  }
  for (const OriginPattern& origin : rules.top_level_origins) {
    if (origin_matches(url, origin)) return true;
  }
  constexpr std::string_view kBlob = "blob:";
  if (url.starts_with(kBlob)) {
    for (const OriginPattern& creator : rules.top_level_blob_creators) {
      if (origin_matches(url.substr(kBlob.size()), creator)) return true;
    }
  }
  return false;
}

bool admits_frame_document(const DocumentRules& rules, std::string_view url) {
  for (const std::string& scheme : rules.unframeable_schemes) {
    if (starts_with_ignoring_case(url, scheme + ":")) return false;
  }
  return true;
}

}  // namespace qv::platform
