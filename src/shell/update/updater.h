// The update facility: the check against the configured endpoints and the download of an update,
// verified against the configured key and the announced version. Network only; what is done with
// a verified installer is the update task's business.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/semver.h"
#include "platform/config.h"
#include "platform/http_client.h"
#include "shell/update/release_manifest.h"
#include "shell/update/running_copy.h"
#include "shell/update/update_install.h"

namespace qv {

// A manifest is a small JSON text; anything longer is not one.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1} << 20;
// The whole installer is held in memory once.
inline constexpr std::size_t kMaxDownloadBytes = std::size_t{1} << 30;

// What the updater needs to know of the running copy and where it runs.
struct UpdaterEnvironment {
  RunningCopy running;
  Result<std::filesystem::path> executable_path;
  Result<std::filesystem::path> temporary_directory;
};

class Updater {
 public:
  // Fails with kUpdaterNoEndpoints when the settings name no endpoint, with the path's own error
  // when the program's path is unknown, and with kUpdaterNoExtractPath without a temporary folder.
  static Result<Updater> create(const platform::UpdateSettings& settings,
                                UpdaterEnvironment environment,
                                std::shared_ptr<platform::HttpClient> http);

  // The check: each endpoint in turn until one answers with a manifest or a 204; then the
  // version decision and this platform's download.
  Result<std::optional<AvailableUpdate>> check_for_update() const;

  // Downloads the update, verifies its signature and signed version, and takes the installer
  // out of it. Nothing is written anywhere.
  Result<Installer> download_update(const AvailableUpdate& update) const;

  // Where the installer is to be written.
  const std::filesystem::path& extract_directory() const { return extract_directory_; }

 private:
  Updater() = default;

  std::vector<std::string> endpoints_;
  std::string public_key_;
  UpdaterEnvironment environment_;
  std::filesystem::path extract_directory_;
  std::shared_ptr<platform::HttpClient> http_;
};

}  // namespace qv
