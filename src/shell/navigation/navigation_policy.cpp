#include "shell/navigation/navigation_policy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/web_constants.h"
#include "shell/navigation/host_tables.h"

namespace qv {
namespace {

std::optional<std::uint16_t> effective_port(const Url& url) {
  if (url.port()) return url.port();
  return Url::default_port(url.scheme());
}

// The schemes and hosts by which an engine may report a built-in page; any port.
constexpr std::array<std::string_view, 2> kLocalContentSchemes = {platform::kLocalScheme, "asset"};

std::array<std::string, 3> local_content_hosts() {
  // The last is the scheme's name under the reserved "localhost" domain.
  return {"localhost", "127.0.0.1", std::string(platform::kLocalScheme) + ".localhost"};
}

bool is_local_content_host(std::string_view host) {
  const std::array<std::string, 3> hosts = local_content_hosts();
  return std::ranges::find(hosts, host) != hosts.end();
}

// Sign-in and video pages stay in the window only over https: over plain http anyone on the
// network could put a look-alike into a window that shows no address.
bool is_in_window_host(const Url& url) {
  return url.scheme() == "https" && (is_sign_in_host(url) || is_video_host(url));
}

// The origin a blob: URL names at the start of its path ("blob:https://host/id"), when the path
// holds it exactly as that origin serialises: scheme, "://", any user info, host and port, then
// "/" or, for a scheme that is not special, "?", "#" or the end. Matched as text, as the engine
// matches it before the load.
std::optional<Url> blob_creator(const Url& blob) {
  const std::string path = blob.path();
  std::optional<Url> creator = Url::parse(path);
  if (!creator || !creator->host()) return std::nullopt;
  std::string origin = creator->scheme() + "://";
  if (creator->includes_credentials()) {
    origin += creator->username();
    if (!creator->password().empty()) origin += ":" + creator->password();
    origin += "@";
  }
  origin += creator->host_port();
  if (!path.starts_with(origin)) return std::nullopt;
  const std::string_view rest = std::string_view(path).substr(origin.size());
  const bool ends = creator->is_special() ? rest.starts_with('/')
                                          : rest.empty() || rest.front() == '/' ||
                                                rest.front() == '?' || rest.front() == '#';
  if (!ends) return std::nullopt;
  return creator;
}

bool is_own_blob(const Url& blob, const Url& portal) {
  const std::optional<Url> creator = blob_creator(blob);
  return creator && (is_same_origin(*creator, portal) || is_local_content(*creator));
}

void add_hosts(std::vector<platform::OriginPattern>& patterns, std::string_view scheme,
               HostTable table) {
  using platform::OriginPattern;
  for (std::string_view host : table.hosts) {
    patterns.push_back({std::string(scheme), std::string(host), OriginPattern::Hosts::kExactly,
                        OriginPattern::Ports::kAny, std::nullopt});
  }
  for (std::string_view suffix : table.suffixes) {
    patterns.push_back({std::string(scheme), std::string(suffix.substr(1)),
                        OriginPattern::Hosts::kSubdomains, OriginPattern::Ports::kAny,
                        std::nullopt});
  }
}

// The path text navigate_main_window expects; an empty query or fragment keeps its delimiter.
std::string root_relative_href(const Url& url) {
  std::string href = url.path();
  if (href.empty()) href.push_back('/');
  if (url.query()) href += "?" + *url.query();
  if (url.fragment()) href += "#" + *url.fragment();
  return href;
}

}  // namespace

bool is_same_origin(const Url& a, const Url& b) {
  return a.scheme() == b.scheme() && a.host() && b.host() && a.host()->text == b.host()->text &&
         effective_port(a) == effective_port(b);
}

bool is_local_content(const Url& url) {
  return std::ranges::find(kLocalContentSchemes, url.scheme()) != kLocalContentSchemes.end() &&
         url.host() && is_local_content_host(url.host()->text);
}

NavigationDecision decide_navigation(const Url& url, const Url& portal) {
  const std::string& scheme = url.scheme();
  if (scheme == "about") return NavigationDecision::Allow;
  // A blob: or data: document holds whatever its maker put there: only the portal's and the
  // built-in pages' own blobs may fill the window. Data documents fill it for nobody (the engine
  // refuses them from page content anyway).
  if (scheme == "blob") {
    return is_own_blob(url, portal) ? NavigationDecision::Allow : NavigationDecision::Cancel;
  }
  if (is_local_content(url) || is_same_origin(url, portal) || is_in_window_host(url)) {
    return NavigationDecision::Allow;
  }
  if (platform::is_system_handler_scheme(scheme))
    return NavigationDecision::OpenExternallyAndCancel;
  return NavigationDecision::Cancel;
}

platform::DocumentRules main_window_document_rules(const Url& portal) {
  using platform::OriginPattern;
  std::vector<OriginPattern> own;  // the origins whose blobs may fill the window as well
  for (std::string_view scheme : kLocalContentSchemes) {
    for (const std::string& host : local_content_hosts()) {
      own.push_back({std::string(scheme), host, OriginPattern::Hosts::kExactly,
                     OriginPattern::Ports::kAny, std::nullopt});
    }
  }
  // Same-origin needs a host on both sides: a portal without one admits nothing of its own.
  if (portal.host()) {
    own.push_back({portal.scheme(), portal.host()->text, OriginPattern::Hosts::kExactly,
                   OriginPattern::Ports::kEffective, effective_port(portal)});
  }
  platform::DocumentRules rules;
  rules.top_level_schemes = {"about"};
  rules.top_level_origins = own;
  add_hosts(rules.top_level_origins, "https", sign_in_host_table());
  add_hosts(rules.top_level_origins, "https", video_host_table());
  rules.top_level_blob_creators = std::move(own);
  rules.unframeable_schemes = {std::string(platform::kLocalScheme)};
  return rules;
}

NewWindowDecision decide_new_window(const Url& url, const std::optional<Url>& initiator,
                                    const Url& portal) {
  using Kind = NewWindowDecision::Kind;
  // The sign-in page needs a real pop-up: the provider talks back to its opener. Over https only,
  // as in the main window.
  if (url.scheme() == "https" && is_sign_in_host(url)) return {Kind::AllowPopup, {}};
  // A second window on the portal would be a second, unmanaged portal session.
  if (is_same_origin(url, portal)) {
    if (!initiator || !is_same_origin(*initiator, portal)) return {Kind::Deny, {}};
    return {Kind::NavigateMainWindow, root_relative_href(url)};
  }
  if (platform::is_system_handler_scheme(url.scheme())) return {Kind::OpenExternallyAndDeny, {}};
  return {Kind::Deny, {}};
}

bool should_restore_title_after_load(const Url& url, const Url& portal, LoadEvent event) {
  return event == LoadEvent::Finished && (is_same_origin(url, portal) || is_sign_in_host(url));
}

void log_external_open_failure(std::string_view error) {
  std::string line = "quorvane-native: failed to open external URL: ";
  line += error;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qv
