#include "platform/content_rule_list.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "base/url.h"

namespace qv::platform {
namespace {

std::string escape(std::string_view text) {
  constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
  std::string out;
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// A user name and password never hold "@", "/", "?" or "#" unescaped, so this takes exactly the
// URL's user info: a host written there ("https://allowed.example@elsewhere/") is not the host.
constexpr std::string_view kUserInfo = "([^/?#@]*@)?";
// What may stand before ".host" in a subdomain: anything a serialised host holds, never a
// character that ends the host or starts the port.
constexpr std::string_view kSubdomainLabels = "[^/?#@:\\[\\]\\\\]*\\.";

std::string port_part(const OriginPattern& origin) {
  if (origin.ports == OriginPattern::Ports::kAny) return "(:[0-9]+)?";
  // The serialisation leaves the default port out, and has no port when there is none.
  if (!origin.port || origin.port == Url::default_port(origin.scheme)) return "";
  return ":" + std::to_string(*origin.port);
}

std::string origin_expression(const OriginPattern& origin) {
  std::string expression = escape(origin.scheme) + "://" + std::string(kUserInfo);
  if (origin.hosts == OriginPattern::Hosts::kSubdomains) expression += kSubdomainLabels;
  expression += escape(origin.host);
  expression += port_part(origin);
  return expression;
}

// The expressions that together match `prefix` followed by the origin and what may end it.
std::vector<std::string> expressions(std::string_view prefix, const OriginPattern& origin) {
  const std::string head = "^" + escape(prefix) + origin_expression(origin);
  if (Url::is_special_scheme(origin.scheme)) return {head + "/"};
  return {head + "[/?#]", head + "$"};
}

nlohmann::json rule(const std::string& filter, std::string_view resource, std::string_view action,
                    bool case_sensitive) {
  nlohmann::json trigger = {{"url-filter", filter}, {"resource-type", {resource}}};
  if (case_sensitive) trigger["url-filter-is-case-sensitive"] = true;
  return {{"trigger", trigger}, {"action", {{"type", action}}}};
}

}  // namespace

std::string content_rule_list(const DocumentRules& rules) {
  constexpr std::string_view kTop = "top-document";
  nlohmann::json list = nlohmann::json::array();
  list.push_back(rule(".*", kTop, "block", false));
  auto admit = [&](const std::string& filter) {
    list.push_back(rule(filter, kTop, "ignore-previous-rules", true));
  };
  for (const std::string& scheme : rules.top_level_schemes) admit("^" + escape(scheme) + ":");
  for (const OriginPattern& origin : rules.top_level_origins) {
    for (const std::string& filter : expressions("", origin)) admit(filter);
  }
  for (const OriginPattern& creator : rules.top_level_blob_creators) {
    for (const std::string& filter : expressions("blob:", creator)) admit(filter);
  }
  // Last, so that no admitting rule can lift it; any letter case, as the engine may see one.
  for (const std::string& scheme : rules.unframeable_schemes) {
    list.push_back(rule("^" + escape(scheme) + ":", "child-document", "block", false));
  }
  return list.dump();
}

}  // namespace qv::platform
