/*
 * Decides from parsed URLs alone whether a page stays in the window, goes to the system handler or
 * is refused; the caller acts on the returned value. Both deciders run their checks from most
 * specific to most general, and the first match wins. They share the same-origin test and the host
 * tables, and no state is kept between calls.
 */
#include "shell/navigation_policy.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/web_constants.h"
#include "shell/host_tables.h"

namespace qv {
namespace {

std::optional<std::uint16_t> effective_port(const Url& url) {
  if (url.port()) return url.port();
  return Url::default_port(url.scheme());
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

bool is_local_content_host(std::string_view host) {
  if (host == "localhost" || host == "127.0.0.1") return true;
  // The scheme's name under the reserved "localhost" domain.
  constexpr std::string_view kUnderLocalhost = ".localhost";
  // The length check makes this an exact match: prefix and suffix alone would also admit extra
  // labels between them.
  return host.size() == platform::kLocalScheme.size() + kUnderLocalhost.size() &&
         host.starts_with(platform::kLocalScheme) && host.ends_with(kUnderLocalhost);
}

// The path text navigate_main_window expects; an empty query or fragment keeps its delimiter.
std::string root_relative_href(const Url& url) {
  std::string href = url.path();
  // navigate_main_window refuses a path without a leading slash.
  if (href.empty()) href.push_back('/');
  if (url.query()) href += "?" + *url.query();
  if (url.fragment()) href += "#" + *url.fragment();
  return href;
}

}  // namespace

bool is_same_origin(const Url& a, const Url& b) {
  // Both hosts must exist before their text is read, so two URLs without hosts never match.
  return a.scheme() == b.scheme() && a.host() && b.host() && a.host()->text == b.host()->text &&
         effective_port(a) == effective_port(b);
}

bool is_local_content(const Url& url) {
  return (url.scheme() == "asset" || url.scheme() == platform::kLocalScheme) && url.host() &&
         is_local_content_host(url.host()->text);
}

NavigationDecision decide_navigation(const Url& url, const Url& portal) {
  const std::string& scheme = url.scheme();
  if (scheme == "data" || scheme == "blob" || scheme == "about") return NavigationDecision::Allow;
  if (is_local_content(url) || is_same_origin(url, portal) || is_sign_in_host(url)) {
    return NavigationDecision::Allow;
  }
  // is_video_host ignores the scheme, so it is limited here.
  if (is_web_scheme(scheme) && is_video_host(url)) return NavigationDecision::Allow;
  // Comes after the in-window checks, which would otherwise lose their web URLs to the system
  // handler.
  if (platform::is_system_handler_scheme(scheme)) return NavigationDecision::OpenExternallyAndCancel;
  return NavigationDecision::Cancel;
}

NewWindowDecision decide_new_window(const Url& url, const std::optional<Url>& initiator,
                                    const Url& portal) {
  using Kind = NewWindowDecision::Kind;
  // The sign-in page needs a real pop-up: the provider talks back to its opener.
  if (is_sign_in_host(url)) return {Kind::AllowPopup, {}};
  // A second window on the portal would be a second, unmanaged portal session.
  if (is_same_origin(url, portal)) {
    if (!initiator || !is_same_origin(*initiator, portal)) return {Kind::Deny, {}};
    return {Kind::NavigateMainWindow, root_relative_href(url)};
  }
  if (platform::is_system_handler_scheme(url.scheme())) return {Kind::OpenExternallyAndDeny, {}};
  return {Kind::Deny, {}};
}

// Video and built-in pages get false, as does any Started event.
bool should_restore_title_after_load(const Url& url, const Url& portal, LoadEvent event) {
  return event == LoadEvent::Finished && (is_same_origin(url, portal) || is_sign_in_host(url));
}

// Built whole first, so the line goes out in one write.
void log_external_open_failure(std::string_view error) {
  std::string line = "quorvane-native: failed to open external URL: ";
  line += error;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace qv
