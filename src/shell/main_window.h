// The main window: the web view's profile directory on disk, and the window itself with its web
// view, the bridge script and the navigation, new-window, page-load and download hooks.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/geometry.h"
#include "shell/main_window_label.h"
#include "shell/portal_url.h"

namespace qv {

namespace platform {
class Application;
class SystemServices;
class Window;
}  // namespace platform

class ExternalOpener;

inline constexpr platform::Size kMainWindowSize{1280, 800};
inline constexpr platform::Size kMainWindowMinSize{1024, 640};
// The folder, inside the application data directory, where the web view keeps cookies,
// storage and cache between runs.
inline constexpr std::string_view kProfileFolderName = "webview-profile";

// Creates the profile directory with any missing parents (an existing one is used unchanged) and
// returns its path.
Result<std::filesystem::path> prepare_profile_directory(platform::SystemServices& system);

// Creates the main window, whose web view starts on the loader page. Each hook owns its own copy
// of the portal URL; the hooks reach the system handler through `opener`, which must outlive the
// window. Downloads the portal asks for are saved, every other one is cancelled. A failed page
// process brings the page back as page_recovery.h says.
Result<platform::Window*> create_main_window(platform::Application& app, ExternalOpener& opener,
                                             const std::filesystem::path& profile_directory,
                                             PortalUrl navigation_portal,
                                             PortalUrl new_window_portal,
                                             PortalUrl page_load_portal);

}  // namespace qv
