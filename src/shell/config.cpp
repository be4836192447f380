#include "shell/config.h"

#include <cstdio>
#include <cstdlib>

#include "shell/build_config.h"
#include "shell/commands/grants.h"
#include "shell/update/updater_public_key.h"
#include "shell/web_content.h"

namespace qv {
namespace {

SemVer built_in_version() {
  auto parsed = SemVer::parse(build::kVersion);
  if (!parsed) {
    // A defect of the build, not a run-time condition.
    std::fputs("built-in version is a semantic version\n", stderr);
    std::abort();
  }
  return std::move(*parsed);
}

platform::UpdateSettings updater_settings() {
  return {{std::string("https://") + build::kPortalHost +
           "/downloads/apps/updates/{{target}}-{{arch}}.json"},
          std::string(updater_public_key())};
}

}  // namespace

std::string window_title(const platform::AppConfig& config) {
  return config.product_name + " (" + config.version + ")";
}

platform::AppConfig load_shell_config(std::optional<platform::RgbaImage> default_window_icon) {
  platform::AppConfig config;
  config.product_name = build::kProductName;
  config.version = build::kVersion;
  config.semantic_version = built_in_version();
  config.identifier = build::kIdentifier;
  config.capabilities = permission_grants();
  config.updater = updater_settings();
  config.builtin_files = embedded::loader_files;
  config.default_window_icon = std::move(default_window_icon);
  return config;
}

}  // namespace qv
