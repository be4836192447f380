// The platform's own commands: queries about the application and the calling window. The
// permission "core:default" stands for all of them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/command.h"

namespace qv::platform {

// "app.name", "app.version", "window.title", "window.inner_size", "window.is_focused" and
// "window.is_minimized".
std::span<const std::string_view> builtin_command_names();

// Answers the built-in commands for the calling window; nothing for any other name. Main thread.
std::optional<CommandResult> run_builtin_command(const CommandCall& call);

}  // namespace qv::platform
