#include "shell/config.h"

#include <cstdio>
#include <cstdlib>

#include "shell/build_config.h"
#include "shell/grants.h"
#include "shell/updater_public_key.h"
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

nlohmann::json updater_settings() {
  return nlohmann::json::object({
      {"endpoints", nlohmann::json::array({std::string("https://") + build::kPortalHost +
                                           "/downloads/apps/updates/{{target}}-{{arch}}.json"})},
      {"pubkey", std::string(updater_public_key())},
      {"windows", nlohmann::json::object({{"installMode", "passive"}})},
  });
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
  config.executable_name = "quorvane-portal";
  config.package_name = "quorvane-portal";
  config.authors = build::kAuthors;
  config.description = "Quorvane Client Portal native shell";

  config.csp = std::nullopt;
  config.freeze_prototype = false;
  config.disable_csp_modification = false;
  config.capabilities = permission_grants();

  config.installer_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"};
  config.updater = updater_settings();
  config.builtin_files = embedded::loader_files;
  config.default_window_icon = std::move(default_window_icon);
  return config;
}

}  // namespace qv
