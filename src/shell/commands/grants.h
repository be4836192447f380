// The shell's two permission grants: the loader page may ask for the portal URL, and the loader
// page and the portal over HTTPS may call the bridge's native commands, in the main window only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/permissions.h"

namespace qv {

inline constexpr std::string_view kShellLocalGrant = "shell-local";
inline constexpr std::string_view kPortalBridgeGrant = "portal-bridge";

std::vector<platform::Capability> permission_grants();

}  // namespace qv
