// A page-to-shell command call as the command layer hands it to a handler once the permission
// check has admitted it, the handler's answer, and the reading of its JSON arguments.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::platform {

class Application;

struct CommandCall {
  std::string_view name;
  const nlohmann::json& args;  // what the page sent; normally an object of named arguments
  std::string_view window_label;
  std::string_view webview_label;
  Application& app;
};

// A JSON value resolves the page's promise; a failure text rejects it.
using CommandResult = Result<nlohmann::json>;

// Answers every name it knows, exactly once, before returning; nothing for a name it does not
// know. Runs on the thread that delivers the call.
using CommandDispatcher = std::function<std::optional<CommandResult>(const CommandCall& call)>;

// The failure text of an argument that is missing or has the wrong type or range.
inline std::string argument_error(std::string_view command, std::string_view key,
                                  std::string_view problem) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(problem);
  return text;
}

// The named argument, or the argument error for a missing one.
inline Result<const nlohmann::json*> argument(const CommandCall& call, std::string_view key) {
  if (call.args.is_object()) {
    if (const auto it = call.args.find(key); it != call.args.end()) return &*it;
  }
  return fail(argument_error(call.name, key, "missing required key `" + std::string(key) + "`"));
}

}  // namespace qv::platform
