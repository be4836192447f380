/*
 * Answers a request in stages, and the first stage that fails decides the status. The method picks
 * between preflight, rejection and a command call, whose name is taken from the URI. The call then
 * goes through the origin and permission checks, the reading of the body, the JSON parse and the
 * search for a handler. handle adds the CORS headers to whichever response comes out, while call
 * enters at answer and gets none of them.
 */
#include "platform/command_layer.h"

#include "base/percent_encode.h"
#include "base/url.h"
#include "platform/builtin_commands.h"
#include "platform/local_content.h"

namespace qv::platform {
namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kText = "text/plain; charset=utf-8";

// Status codes by outcome; the page only tells 200 from the rest.
constexpr int kOk = 200;
constexpr int kNoContent = 204;
constexpr int kFailed = 400;
constexpr int kRefused = 403;
constexpr int kNotFound = 404;
constexpr int kWrongMethod = 405;

IpcResponse text_response(int status, std::string text) {
  return {status, std::string(kText), std::move(text), {}};
}

// The command name from the request path: everything after the first "/", percent-decoded.
std::optional<std::string> command_name(std::string_view uri) {
  const std::optional<Url> url = Url::parse(uri);
  if (!url || url->scheme() != kIpcScheme) return std::nullopt;
  const std::string path = url->path();
  // A path of just "/" has size 1 and names no command. From "/a%20b" the name is "a b", so later
  // checks compare the decoded form.
  if (path.size() < 2 || path.front() != '/') return std::nullopt;
  return percent_decode(std::string_view(path).substr(1));
}

// Cross-origin pages (the portal) may read the answer; it is theirs alone and never cached.
void add_cors_headers(IpcResponse& response, const std::optional<std::string_view>& origin) {
  // The caller's own origin is echoed, on refusals and failures too, since a browser hides a
  // cross-origin response without this header from the page. A request without an origin gets only
  // the other two headers.
  if (origin) response.headers.emplace_back("Access-Control-Allow-Origin", std::string(*origin));
  response.headers.emplace_back("Vary", "Origin");
  response.headers.emplace_back("Cache-Control", "no-store");
}

// Answers without looking at the command name or the permission table; the POST that follows is
// what gets checked. The browser may reuse this answer for 600 seconds.
IpcResponse preflight_response() {
  IpcResponse response{kNoContent, {}, {}, {}};
  response.headers.emplace_back("Access-Control-Allow-Methods", "POST");
  response.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
  response.headers.emplace_back("Access-Control-Max-Age", "600");
  return response;
}

}  // namespace

Result<CommandLayer> CommandLayer::create(const AppConfig& config, CommandDispatcher dispatcher) {
  Result<PermissionTable> table = PermissionTable::create(config.capabilities);
  if (!table) return fail(std::move(table.error()));
  return CommandLayer(std::move(*table), std::move(dispatcher));
}

IpcResponse CommandLayer::handle(const IpcRequest& request, Application& app) const {
  IpcResponse response;
  if (request.method == "OPTIONS") {
    response = preflight_response();
  } else if (request.method != "POST") {
    response = text_response(kWrongMethod, "commands are called with POST");
    response.headers.emplace_back("Allow", "POST, OPTIONS");
  } else if (const std::optional<std::string> name = command_name(request.uri); !name) {
    response = text_response(kNotFound, "no command named in the request");
  } else {
    // The name declared in the condition above is still in scope here and holds a value, because
    // the branch for an empty one was not taken.
    response = answer(*name, request, app);
  }
  add_cors_headers(response, request.origin);
  return response;
}

IpcResponse CommandLayer::answer(std::string_view name, const IpcRequest& request,
                                 Application& app) const {
  // An origin that is missing or does not parse (a sandboxed frame's "null") admits nothing.
  const std::optional<Url> caller = request.origin ? Url::parse(*request.origin) : std::nullopt;
  // The order matters: the later operands dereference caller, so its absence must be tested first.
  // Whichever check fails, the page gets the same 403 text.
  if (!caller || is_framed_local_caller(*caller, request.top_level_url) ||
      !check_command_access(table_, name, request.window_label, request.webview_label, *caller)) {
    return text_response(kRefused, acl_refusal_text(name));
  }
  // Only now: a refused caller's body is never read, however large.
  const std::optional<std::string> body =
      request.read_body ? request.read_body() : std::optional<std::string>(std::string());
  if (!body) {
    return text_response(kFailed, "invalid args for command `" + std::string(name) +
                                      "`: the body cannot be read or is too large");
  }
  // An empty body stands for a call without arguments and becomes {}; parsing it would count as a
  // syntax error. The false argument turns off exceptions, so bad text yields a discarded value
  // that the next test catches.
  const nlohmann::json args =
      body->empty() ? nlohmann::json::object() : nlohmann::json::parse(*body, nullptr, false);
  if (args.is_discarded()) {
    return text_response(
        kFailed, "invalid args for command `" + std::string(name) + "`: the body is not JSON");
  }
  std::optional<CommandResult> result =
      run(CommandCall{name, args, request.window_label, request.webview_label, app});
  // Two layers of failure: an empty optional means that no handler took the name (404), while a
  // result holding an error means that the command ran and failed (400). Only a caller the
  // permission check admitted can get this 404.
  if (!result) return text_response(kNotFound, "command " + std::string(name) + " not found");
  if (!*result) return text_response(kFailed, std::move(result->error()));
  // Text from pages is valid UTF-8 once parsed, but a platform string need not be.
  return {kOk,
          std::string(kJson),
          (*result)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
          {}};
}

// Built-in commands are tried first, so the dispatcher is never asked for a name they handle. An
// empty dispatcher leaves the built-in commands as the only ones.
std::optional<CommandResult> CommandLayer::run(const CommandCall& call) const {
  if (std::optional<CommandResult> builtin = run_builtin_command(call)) return builtin;
  if (dispatcher_) return dispatcher_(call);
  return std::nullopt;
}

}  // namespace qv::platform
