#include "platform/permissions.h"

#include <algorithm>
#include <type_traits>

#include "platform/builtin_commands.h"
#include "platform/local_content.h"

namespace qv::platform {
namespace {

constexpr std::string_view kAllowPrefix = "allow-";

// "allow-" and a command name in kebab case stands for that one command.
Result<std::vector<std::string>> commands_of(std::string_view permission) {
  if (permission == kBuiltinDefaultPermission) {
    const std::span<const std::string_view> names = builtin_command_names();
    return std::vector<std::string>(names.begin(), names.end());
  }
  // The size test turns away a bare "allow-", which would otherwise name the empty command.
  if (permission.starts_with(kAllowPrefix) && permission.size() > kAllowPrefix.size()) {
    std::string command(permission.substr(kAllowPrefix.size()));
    std::ranges::replace(command, '-', '_');
    return std::vector<std::string>{std::move(command)};
  }
  return fail("unknown permission " + std::string(permission));
}

std::vector<GlobPattern> globs(const std::vector<std::string>& texts) {
  std::vector<GlobPattern> out;
  for (const std::string& text : texts) out.emplace_back(text);
  return out;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const GlobPattern& p) { return p.matches(label); });
}

}  // namespace

Result<PermissionTable> PermissionTable::create(std::span<const Capability> capabilities) {
  PermissionTable table;
  for (const Capability& grant : capabilities) {
    std::vector<GrantContext> contexts;
    if (grant.local) contexts.emplace_back(LocalContext{});
    for (const std::string& source : grant.remote_patterns) {
      auto pattern = UrlPattern::create_for_scope(source);
      if (!pattern) {
        // One unreadable pattern fails the whole table, so no partly resolved set of grants is
        // handed out.
        return fail("grant " + grant.name + ": pattern " + source + ": " + pattern.error());
      }
      contexts.emplace_back(RemoteContext{source, std::move(*pattern)});
    }
    const std::vector<GlobPattern> windows = globs(grant.windows);
    const std::vector<GlobPattern> webviews = globs(grant.webviews);

    for (const std::string& permission : grant.permissions) {
      auto commands = commands_of(permission);
      if (!commands) return fail("grant " + grant.name + ": " + commands.error());
      for (const std::string& command : *commands) {
        // The row is made even when the grant has no contexts. entries() then returns an empty
        // list instead of null, and the check still refuses because it keeps nothing.
        auto& row = table.rows_[command];
        for (const GrantContext& context : contexts) {
          // A grant with local set, one remote pattern and two single-command permissions adds two
          // entries to each of two rows, four in all.
          row.push_back(GrantEntry{context, windows, webviews});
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

std::optional<AdmittedEntries> check_command_access(const PermissionTable& table,
                                                    std::string_view command,
                                                    std::string_view window_label,
                                                    std::string_view webview_label,
                                                    const Url& page) {
  const std::vector<GrantEntry>* row = table.entries(command);
  if (row == nullptr) return std::nullopt;

  const bool local = is_local_content_origin(page);
  AdmittedEntries kept;
  for (const GrantEntry& entry : *row) {
    // A match on either label is enough. An entry whose two pattern lists are both empty matches
    // nobody, as any_of over an empty list is false.
    if (!any_matches(entry.window_patterns, window_label) &&
        !any_matches(entry.webview_patterns, webview_label)) {
      continue;
    }
    const bool context_admits = std::visit(
        [&](const auto& context) {
          if constexpr (std::is_same_v<std::decay_t<decltype(context)>, LocalContext>) {
            return local;
          } else {
            // A built-in page is never admitted through a remote pattern, however broad; it needs
            // an entry with a LocalContext.
            return !local && context.pattern.test(page);
          }
        },
        entry.context);
    // The loop binds entries by reference so that this address points into the table; with a copy
    // it would dangle.
    if (context_admits) kept.push_back(&entry);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::string acl_refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace qv::platform
