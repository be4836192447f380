// The shell's native commands, served to the bridge object and the loader page: the portal URL,
// opening a link with the system handler, the taskbar badge, notifications and their permission.
#pragma once

#include <optional>

#include "platform/command.h"

namespace qv {

class ExternalOpener;

// Answers the seven commands; nothing for any other name. The caller has been admitted by the
// permission table already. Links reach the system handler through `opener`, within the calling
// window's limit.
std::optional<platform::CommandResult> dispatch_command(const platform::CommandCall& call,
                                                        ExternalOpener& opener);

}  // namespace qv
