// The shell's compiled-in settings: the product's identity, its permission grants, the update
// settings, the loader page as the built-in files, and the default window icon.
#pragma once

#include <optional>
#include <string>

#include "platform/config.h"
#include "platform/window_icon.h"

namespace qv {

// Builds the record. The default window icon is the one thing that comes from outside (the
// platform reads it from the program's resources at start-up), so it is handed in.
platform::AppConfig load_shell_config(std::optional<platform::RgbaImage> default_window_icon);

// "<product name> (<version>)": the main window's title.
std::string window_title(const platform::AppConfig& config);

}  // namespace qv
