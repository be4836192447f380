// The fixed texts of the update check and installation: log line prefixes,
// the error texts the portable core produces and the confirmation dialog's words.
#pragma once

#include <chrono>

namespace qv {

inline constexpr std::chrono::seconds kUpdateCheckDelay{3};

// Standard error: kUpdaterLogPrefix + one of the phase words + the error text.
inline constexpr char kUpdaterLogPrefix[] = "quorvane-native: updater: ";
inline constexpr char kUpdateInitFailed[] = "init failed: ";
inline constexpr char kUpdateCheckFailed[] = "check failed: ";
inline constexpr char kUpdateDialogJoinFailed[] = "dialog join failed: ";
inline constexpr char kUpdateInstallFailed[] = "install failed: ";

// Creating the update facility.
inline constexpr char kUpdaterNoEndpoints[] = "Updater does not have any endpoints set.";
inline constexpr char kUpdaterNoExtractPath[] = "Failed to determine updater package extract path.";

// The check.
inline constexpr char kNoValidRelease[] = "Could not fetch a valid release JSON from the remote";
inline constexpr char kManifestUrlMissing[] = "the `url` field was not set on the updater response";
inline constexpr char kManifestSignatureMissing[] =
    "the `signature` field was not set on the updater response";

// The installation.
inline constexpr char kDownloadStatusFailed[] = "Download request failed with status: ";
inline constexpr char kInvalidBinaryFormat[] = "invalid updater binary format";

// The confirmation dialog (Russian, UTF-8).
inline constexpr char kUpdateDialogTitle[] = "Обновление Кворвейн";
inline constexpr char kUpdateConfirmButton[] = "Обновить";
inline constexpr char kUpdateDeclineButton[] = "Позже";

}  // namespace qv
