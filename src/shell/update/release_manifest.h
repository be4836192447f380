// The release manifest that the update server answers with: parsing, the choice of
// the download for this platform, and the decision whether it offers an update.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/semver.h"
#include "shell/update/running_copy.h"

namespace qv {

struct ReleasePlatform {
  std::string url;        // absolute URL of the installer download, serialised
  std::string signature;  // base64 of the minisign signature file
};

struct ReleaseManifest {
  SemVer version;  // "version" (or "name") with all leading "v" removed
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // an RFC 3339 date-time when present
  // "platforms" when the manifest has it; otherwise the top-level "url" and "signature", which
  // serve every platform. Exactly one of the two is set.
  std::optional<std::map<std::string, ReleasePlatform>> platforms;
  std::optional<ReleasePlatform> any_platform;
};

// Parses and validates a manifest. Keys the manifest format does not name are ignored; a null
// counts as an absent key. "version" is taken before "name" when both are present.
Result<ReleaseManifest> release_manifest_from_json(const nlohmann::json& manifest);
Result<ReleaseManifest> parse_release_manifest(std::string_view json_text);

// The "platforms" keys looked up, in order: "<target>-<arch>-<installer kind>" (only when the
// kind is known, i.e. not "unknown" or empty), then "<target>-<arch>".
std::vector<std::string> release_platform_keys(std::string_view target, std::string_view arch,
                                               std::string_view installer_kind);

// The download for this platform: the first of release_platform_keys() in "platforms", or the
// top-level entry. Fails with "None of the fallback platforms ..." naming the keys tried.
Result<ReleasePlatform> select_release_platform(const ReleaseManifest& manifest,
                                                std::string_view target, std::string_view arch,
                                                std::string_view installer_kind);

// Only a strictly greater version is an update: precedence, then build metadata as the last
// tie-breaker (none ranks lowest).
bool is_newer_version(const SemVer& offered, const SemVer& running);

// The result of a check that found a newer version.
struct AvailableUpdate {
  std::string version;          // the manifest's version, normalised ("0.2.0")
  std::string current_version;  // the running version's text
  std::string download_url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

// Steps 8 and 9 of the check: nothing when the manifest's version is not newer than the running
// one, otherwise the update with this platform's download (or the platform choice's error).
Result<std::optional<AvailableUpdate>> evaluate_release(const ReleaseManifest& manifest,
                                                        const RunningCopy& running);

}  // namespace qv
