#include "shell/commands/grants.h"

#include <string>

#include "shell/build_config.h"
#include "shell/main_window_label.h"

namespace qv {

std::vector<platform::Capability> permission_grants() {
  const std::string portal = std::string("https://") + build::kPortalHost;
  const std::string main_window(kMainWindowLabel);

  platform::Capability shell_local;
  shell_local.name = kShellLocalGrant;
  shell_local.local = true;
  shell_local.windows = {main_window};
  shell_local.permissions = {std::string(platform::kBuiltinDefaultPermission), "allow-portal-url"};

  platform::Capability portal_bridge;
  portal_bridge.name = kPortalBridgeGrant;
  portal_bridge.local = true;
  // Both the bare origin and every path on it: any page of the portal host over HTTPS.
  portal_bridge.remote_patterns = {portal, portal + "/*"};
  portal_bridge.windows = {main_window};
  portal_bridge.permissions = {
      "allow-native-clear-session",
      "allow-native-notification-permission",
      "allow-native-notify",
      "allow-native-open-external",
      "allow-native-request-notification-permission",
      "allow-native-set-badge",
  };
  return {std::move(shell_local), std::move(portal_bridge)};
}

}  // namespace qv
