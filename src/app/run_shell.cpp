#include "run_shell.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "base/environment.h"
#include "platform/application.h"
#include "platform/backend.h"
#include "shell/commands/commands.h"
#include "shell/config.h"
#include "shell/navigation/external_opener.h"
#include "shell/commands/focus_relay.h"
#include "shell/main_window.h"
#include "shell/notifications/notification_facility.h"
#include "shell/portal_url.h"
#include "shell/rendering_override.h"
#include "shell/update/update_task.h"

namespace qv {
namespace {

constexpr int kStartFailed = 1;

void report_fatal(const std::string& error) {
  const std::string line = "error while running Quorvane native shell: " + error + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// A click on a notification brings the portal to its link.
void register_notification_action_listener(platform::Application& app, const PortalUrl& portal) {
  listen_for_notification_actions(app.notifier(), app.windows(), portal.url);
}

// Relays the window's focus into the page; other window events pass untouched.
void register_focus_relay(platform::Window& window) {
  window.add_event_listener([&window](const platform::WindowEvent& event) {
    if (std::optional<std::string> script = focus_relay(event)) {
      window.evaluate_script(std::move(*script), [](Result<void>) {});
    }
  });
}

// The notification listener gets a copy of its own: a click may find the window on another
// site's page, and the portal is then loaded at the link rather than trusted to that page.
platform::SetupHook setup_hook(std::shared_ptr<ExternalOpener> opener, PortalUrl navigation_portal,
                               PortalUrl new_window_portal, PortalUrl page_load_portal,
                               PortalUrl notification_portal) {
  return [opener = std::move(opener), navigation = std::move(navigation_portal),
          new_window = std::move(new_window_portal), page_load = std::move(page_load_portal),
          notification =
              std::move(notification_portal)](platform::Application& app) mutable -> Result<void> {
    Result<std::filesystem::path> profile = prepare_profile_directory(app.system());
    if (!profile) return fail(std::move(profile.error()));
    start_update_check(app);
    register_notification_action_listener(app, notification);
    Result<platform::Window*> window = create_main_window(
        app, *opener, *profile, std::move(navigation), std::move(new_window), std::move(page_load));
    if (!window) return fail(std::move(window.error()));
    register_focus_relay(**window);
    return {};
  };
}

}  // namespace

platform::ApplicationAssembly shell_assembly() {
  const PortalUrl portal = resolve_portal_url();
  // The commands and the main window's hooks share it, and with it each window's limit on opening
  // links outside; the application keeps both, and so it, until it ends.
  auto opener = std::make_shared<ExternalOpener>();

  platform::ApplicationAssembly assembly;
  assembly.register_facility(platform::FacilityKind::kUrlOpener)
      .register_facility(platform::FacilityKind::kNotification)
      .register_facility(platform::FacilityKind::kMessageDialog)
      .set_command_dispatcher(
          [opener](const platform::CommandCall& call) { return dispatch_command(call, *opener); })
      .set_setup_hook(setup_hook(opener, portal, portal, portal, portal));
  return assembly;
}

int run_application(Result<std::unique_ptr<platform::RunnableApplication>> app) {
  if (!app) {
    report_fatal(app.error());
    return kStartFailed;
  }
  if (Result<void> ran = (*app)->run(); !ran) {
    report_fatal(ran.error());
    return kStartFailed;
  }
  return 0;
}

int run_shell() {
  // The portal URL is resolved first, then the configuration is loaded.
  platform::ApplicationAssembly assembly = shell_assembly();
  platform::AppConfig config = load_shell_config(platform::read_default_window_icon());
  RenderingOverride rendering = rendering_override(environment_variable(kRenderingVariable));
  if (rendering.complaint) {
    const std::string line = *rendering.complaint + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  config.rendering = rendering.rendering;
  return run_application(platform::build_application(std::move(assembly), std::move(config)));
}

}  // namespace qv
