// The compiled-in record of the shell's settings: identity, web-view security, permission
// grants, update settings, built-in page files and the default window icon.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "base/semver.h"
#include "shell/window_icon.h"

namespace qv {

struct ShellConfig {
  // Identity.
  std::string product_name;
  std::string version;      // the running version's text
  SemVer semantic_version;  // the same, parsed
  std::string identifier;   // reverse-domain; names the application data directory
  std::string executable_name;
  std::string package_name;
  std::string authors;
  std::string description;

  // Windows and web-view security.
  std::vector<std::string> declared_windows;  // labels; none: the main window is made in code
  std::optional<std::string> csp;             // attached to the built-in pages; none
  bool freeze_prototype = false;
  bool disable_csp_modification = false;
  std::vector<std::string> capabilities;  // names of the permission grants

  // Bundle settings; no effect on the running shell.
  std::vector<std::string> installer_icons;

  // The update facility's settings: exactly "endpoints", "pubkey" and "windows".
  nlohmann::json updater;

  std::span<const embedded::EmbeddedFile> builtin_files;  // Brotli-compressed loader page

  // The icon of any window that sets none; none when the platform could not provide it.
  std::optional<RgbaImage> default_window_icon;

  // "<product name> (<version>)": the main window's title.
  std::string window_title() const;
};

// Builds the record. The default window icon is the one thing that comes from outside (the
// platform reads it from the program's resources at start-up), so it is handed in.
ShellConfig load_shell_config(std::optional<RgbaImage> default_window_icon);

}  // namespace qv
