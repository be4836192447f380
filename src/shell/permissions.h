// Which page may call which command: the fixed table built from the configuration's permission
// grants, and the check the command layer runs before any handler.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/glob.h"
#include "base/result.h"
#include "base/url.h"
#include "base/url_pattern.h"

namespace qv {

// Grant names as the configuration lists them.
inline constexpr std::string_view kShellLocalGrant = "shell-local";
inline constexpr std::string_view kPortalBridgeGrant = "portal-bridge";

inline constexpr std::string_view kPortalUrlCommand = "portal_url";

// The bridge object's commands: granted to local pages and to the portal.
inline constexpr std::array<std::string_view, 6> kBridgeCommands{
    "native_clear_session", "native_notification_permission",         "native_notify",
    "native_open_external", "native_request_notification_permission", "native_set_badge",
};

// The platform's own built-in commands (queries about the application and its windows),
// granted to local pages only.
inline constexpr std::array<std::string_view, 6> kBuiltinPlatformCommands{
    "app.name",          "app.version",       "window.title",
    "window.inner_size", "window.is_focused", "window.is_minimized",
};

// Commands of the platform's facilities. No grant includes them: the shell uses the facilities
// from native code only.
inline constexpr std::array<std::string_view, 10> kFacilityCommands{
    "opener.open_url",
    "notification.notify",
    "notification.request_permission",
    "notification.permission_state",
    "dialog.message",
    "dialog.confirm",
    "updater.check",
    "updater.install",
    "process.exit",
    "process.restart",
};

// The calling page must be of the local content origin.
struct LocalContext {};

// The calling page's URL must match a URL pattern.
struct RemoteContext {
  std::string source;  // the pattern text as granted
  UrlPattern pattern;  // compiled as a scope pattern (UrlPattern::create_for_scope)
};

using GrantContext = std::variant<LocalContext, RemoteContext>;

struct GrantEntry {
  GrantContext context;
  std::vector<GlobPattern> window_patterns;   // labels of windows whose pages are admitted
  std::vector<GlobPattern> webview_patterns;  // labels of web views whose pages are admitted
};

class PermissionTable {
 public:
  // Resolves the named grants, in order, into one row of entries per command. Fails for a
  // grant name it does not know.
  static Result<PermissionTable> create(std::span<const std::string> grant_names);

  // The command's entries in order of resolution; nothing when the table has no row for it.
  const std::vector<GrantEntry>* entries(std::string_view command) const;
  std::vector<std::string_view> commands() const;

 private:
  std::map<std::string, std::vector<GrantEntry>, std::less<>> rows_;
};

// Entries of the table, valid while the table lives (it never changes once built).
using AdmittedEntries = std::vector<const GrantEntry*>;

// The entries that admit the call, or nothing when the call is refused. `page` is the calling
// page's URL, or its origin as the web engine reports it, parsed.
std::optional<AdmittedEntries> check_command_access(const PermissionTable& table,
                                                    std::string_view command,
                                                    std::string_view window_label,
                                                    std::string_view webview_label,
                                                    const Url& page);

// The text a refused call's promise rejects with.
std::string acl_refusal_text(std::string_view command);

}  // namespace qv
