// Which page may call which command: the permission grants the configuration defines, resolved
// into a fixed table, and the check the command layer runs before any handler.
#pragma once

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

namespace qv::platform {

// The platform's default selection of its built-in commands, as a permission.
inline constexpr std::string_view kBuiltinDefaultPermission = "core:default";

// A permission grant as the configuration defines it: permissions given to pages of some
// contexts in some windows. A permission is kBuiltinDefaultPermission or "allow-" and a command
// name in kebab case ("allow-portal-url" for portal_url).
struct Capability {
  std::string name;
  bool local = false;                        // pages of the local content origin
  std::vector<std::string> remote_patterns;  // URL patterns of remote pages, after the local one
  std::vector<std::string> windows;          // glob patterns of window labels
  std::vector<std::string> webviews;         // glob patterns of web-view labels
  std::vector<std::string> permissions;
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
  // Resolves the grants, in order, into one row of entries per command. Fails for a permission
  // or a URL pattern it cannot read.
  static Result<PermissionTable> create(std::span<const Capability> capabilities);

  // The command's entries in order of resolution; nothing when the table has no row for it.
  const std::vector<GrantEntry>* entries(std::string_view command) const;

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

}  // namespace qv::platform
