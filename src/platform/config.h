// The application's compiled-in record of settings, as the platform reads it: identity, the
// permission grants, the update settings, the built-in page files and the default window icon.
// The product fills it in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/embedded.h"
#include "base/semver.h"
#include "platform/permissions.h"
#include "platform/rendering.h"
#include "platform/window_icon.h"

namespace qv::platform {

// Where the update check asks and the key an update must be signed with.
struct UpdateSettings {
  // URL templates, tried in order; the update check fills in their placeholders.
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public-key text
};

struct AppConfig {
  // Identity.
  std::string product_name;
  std::string version;      // the running version's text
  SemVer semantic_version;  // the same, parsed
  std::string
      identifier;  // reverse-domain; names the application data directory and the window class

  // The permission grants, in order; the application resolves them into its permission table.
  std::vector<Capability> capabilities;

  UpdateSettings updater;

  // Brotli-compressed, served under the local content origin; "/index.html" is the start page.
  std::span<const embedded::EmbeddedFile> builtin_files;

  // The icon of any window that sets none; none when the platform could not provide it.
  std::optional<RgbaImage> default_window_icon;

  // How web views draw. The product may force it; otherwise the platform sets its own choice by
  // what the machine can do when the application is built.
  std::optional<Rendering> rendering;
};

}  // namespace qv::platform
