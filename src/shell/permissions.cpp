/*
 * Builds the table that says which page may call which command, and decides calls from it.
 * PermissionTable::create looks up each grant name among the definitions, expands the grant's
 * permissions to commands, and appends to each command's row entries that pair one page context
 * with the grant's windows. check_command_access then reads the row of the called command and
 * keeps the entries whose label and context both fit. A command without a row is refused, so
 * access exists only where a named grant gives it.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <type_traits>

#include "shell/build_config.h"
#include "shell/local_content.h"
#include "shell/main_window_label.h"

namespace qv {
namespace {

// The platform's default selection of its built-in commands.
constexpr std::string_view kBuiltinDefaultPermission = "core:default";

// A grant as the configuration defines it: permissions given to pages of some contexts in some
// windows.
struct GrantDefinition {
  std::string_view name;
  bool local = false;                        // pages of the local content origin
  std::vector<std::string> remote_patterns;  // page patterns, after the local context
  std::vector<std::string_view> windows;
  std::vector<std::string> permissions;
};

// A shell command's permission: "allow-" and the command name in kebab case.
std::string permission_for(std::string_view command) {
  // For example, "native_set_badge" becomes "allow-native-set-badge".
  std::string name = "allow-" + std::string(command);
  std::ranges::replace(name, '_', '-');
  return name;
}

std::vector<GrantDefinition> grant_definitions() {
  const std::string portal = std::string("https://") + build::kPortalHost;

  GrantDefinition shell_local{kShellLocalGrant, true, {}, {kMainWindowLabel}, {}};
  shell_local.permissions = {std::string(kBuiltinDefaultPermission),
                             permission_for(kPortalUrlCommand)};

  GrantDefinition portal_bridge{
      kPortalBridgeGrant, true, {portal, portal + "/*"}, {kMainWindowLabel}, {}};
  for (std::string_view command : kBridgeCommands) {
    portal_bridge.permissions.push_back(permission_for(command));
  }
  return {std::move(shell_local), std::move(portal_bridge)};
}

// Rebuilds the permission name of each known command and compares, since a kebab-case name no
// longer shows where the underscores were. The returned views refer to the command constants, not
// to `permission`. A name built from a facility command matches nothing here and fails.
Result<std::vector<std::string_view>> commands_of(std::string_view permission) {
  if (permission == kBuiltinDefaultPermission) {
    return std::vector<std::string_view>(kBuiltinPlatformCommands.begin(),
                                         kBuiltinPlatformCommands.end());
  }
  if (permission == permission_for(kPortalUrlCommand)) {
    return std::vector<std::string_view>{kPortalUrlCommand};
  }
  for (std::string_view command : kBridgeCommands) {
    if (permission == permission_for(command)) return std::vector<std::string_view>{command};
  }
  return fail("unknown permission " + std::string(permission));
}

// False for an empty list, so an entry without web view patterns can be reached through its window
// label only.
bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const GlobPattern& p) { return p.matches(label); });
}

}  // namespace

Result<PermissionTable> PermissionTable::create(std::span<const std::string> grant_names) {
  const std::vector<GrantDefinition> definitions = grant_definitions();
  PermissionTable table;
  for (const std::string& name : grant_names) {
    const auto definition = std::ranges::find(definitions, name, &GrantDefinition::name);
    // One unknown name fails the whole call; no partial table is returned.
    if (definition == definitions.end()) return fail("unknown permission grant " + name);

    std::vector<GrantContext> contexts;
    if (definition->local) contexts.emplace_back(LocalContext{});
    for (const std::string& source : definition->remote_patterns) {
      auto pattern = UrlPattern::create_for_scope(source);
      if (!pattern) return fail("grant " + name + ": pattern " + source + ": " + pattern.error());
      contexts.emplace_back(RemoteContext{source, std::move(*pattern)});
    }
    std::vector<GlobPattern> windows;
    for (std::string_view window : definition->windows) windows.emplace_back(std::string(window));

    for (const std::string& permission : definition->permissions) {
      auto commands = commands_of(permission);
      if (!commands) return fail("grant " + name + ": " + commands.error());
      for (std::string_view command : *commands) {
        auto& row = table.rows_[std::string(command)];
        for (const GrantContext& context : contexts) {
          // Each context gets an entry of its own: with portal-bridge, the row of "native_notify"
          // gains three, one local and one for each portal pattern. A grant named twice adds its
          // entries twice.
          row.push_back(GrantEntry{context, windows, {}});
        }
      }
    }
  }
  return table;
}

const std::vector<GrantEntry>* PermissionTable::entries(std::string_view command) const {
  const auto row = rows_.find(command);
  return row == rows_.end() ? nullptr : &row->second;
}

// Names in sorted order, as views into the table's keys, so they must not outlive it.
std::vector<std::string_view> PermissionTable::commands() const {
  std::vector<std::string_view> names;
  names.reserve(rows_.size());
  for (const auto& [name, row] : rows_) names.emplace_back(name);
  return names;
}

std::optional<AdmittedEntries> check_command_access(const PermissionTable& table,
                                                    std::string_view command,
                                                    std::string_view window_label,
                                                    std::string_view webview_label,
                                                    const Url& page) {
  const std::vector<GrantEntry>* row = table.entries(command);
  if (row == nullptr) return std::nullopt;

  const bool local = is_local_page(page);
  AdmittedEntries kept;
  for (const GrantEntry& entry : *row) {
    if (!any_matches(entry.window_patterns, window_label) &&
        !any_matches(entry.webview_patterns, webview_label)) {
      continue;
    }
    const bool context_admits = std::visit(
        [&](const auto& context) {
          if constexpr (std::is_same_v<std::decay_t<decltype(context)>, LocalContext>) {
            return local;
          } else {
            // `!local` keeps a remote pattern from admitting a local page, so local pages pass
            // through LocalContext alone. A remote page asking for "app.name" meets only
            // LocalContext entries and is refused.
            return !local && context.pattern.test(page);
          }
        },
        entry.context);
    if (context_admits) kept.push_back(&entry);
  }
  // An empty list is turned into nothing, so a caller that receives a list can count on at least
  // one entry.
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::string acl_refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace qv
