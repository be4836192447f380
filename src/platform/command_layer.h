// The command layer: turns one request of the IPC scheme into one answer. It identifies the
// caller by the Origin header that the web engine sets (never by anything in the body), checks
// the permission table, then reads the body of admitted calls only and hands them to the
// platform's own commands or the shell's dispatcher. Toolkit backends only translate their engine's request and response to these.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/command.h"
#include "platform/config.h"
#include "platform/permissions.h"
#include "platform/web_constants.h"

namespace qv::platform {

class Application;

// Command arguments are a URL or a small record; more than this is not a call of ours, and a cap
// keeps a page from making the parser build a huge tree on the main thread.
inline constexpr std::size_t kMaxCallArgumentsBytes = 1024 * 1024;

struct IpcRequest {
  std::string_view method;
  std::string_view uri;
  std::optional<std::string_view> origin;  // the Origin header, absent when the engine sent none
  // Reads the body; nothing when it cannot be read or is larger than a call's arguments may be.
  // Called at most once, and only for a caller the permission table admits. Null: no body.
  std::function<std::optional<std::string>()> read_body;
  std::string_view window_label;   // of the window whose web view made the request
  std::string_view webview_label;  // of that web view
  // What that web view shows as its top-level document, absent when it shows nothing yet.
  std::optional<std::string_view> top_level_url;
};

struct IpcResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class CommandLayer {
 public:
  CommandLayer(PermissionTable table, CommandDispatcher dispatcher)
      : table_(std::move(table)), dispatcher_(std::move(dispatcher)) {}
  // The layer for the configuration's permission grants; fails for a grant it cannot resolve.
  static Result<CommandLayer> create(const AppConfig& config, CommandDispatcher dispatcher);

  // Exactly one answer per request: status 200 with a JSON body resolves the page's promise, any
  // other status rejects it with the body's text. Runs the command on the calling thread.
  IpcResponse handle(const IpcRequest& request, Application& app) const;
  // A call of the command `name` that came as a script message rather than a request: the same
  // checks and answers, without the request's method and URI (unused in `request`).
  IpcResponse call(std::string_view name, const IpcRequest& request, Application& app) const {
    return answer(name, request, app);
  }

 private:
  IpcResponse answer(std::string_view name, const IpcRequest& request, Application& app) const;
  // Nothing when no handler knows the name.
  std::optional<CommandResult> run(const CommandCall& call) const;

  PermissionTable table_;
  CommandDispatcher dispatcher_;
};

}  // namespace qv::platform
