// Verification of a downloaded update: the minisign signature against the configured
// public key, then the version named in the signature's trusted comment.
#pragma once

#include <span>
#include <string_view>

#include "base/result.h"

namespace qv {

// The signed-version rule: the trusted comment is split at tabs; every field that begins with
// "version:" must name the announced version (equal as semantic versions, build metadata
// included; identical texts when either does not parse). A comment without such a field passes.
Result<void> check_signed_version(std::string_view trusted_comment,
                                  std::string_view announced_version);

// minisign verification of `bytes` with the configured key (the 152-character base64 of the
// key file) and the manifest's signature (base64 of the signature file), then the signed-version
// rule against `announced_version` (the normalised manifest version).
Result<void> verify_update(std::string_view public_key_base64, std::string_view signature_base64,
                           std::span<const unsigned char> bytes,
                           std::string_view announced_version);

}  // namespace qv
