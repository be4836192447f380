// The platform's own commands: queries about the application and the calling window. The
// permission table grants them to local pages only.
#pragma once

#include <optional>

#include "platform/command.h"

namespace qv::platform {

// Answers "app.name", "app.version", "window.title", "window.inner_size", "window.is_focused"
// and "window.is_minimized" for the calling window; nothing for any other name. Main thread.
std::optional<CommandResult> run_builtin_command(const CommandCall& call);

}  // namespace qv::platform
