/*
 * Accepts a downloaded update only when its signature verifies over the bytes and the signed
 * comment does not contradict the announced version. verify_update parses key and signature, gets
 * the trusted comment from minisign_verify and passes it to check_signed_version; the first
 * failure ends the chain.
 */
#include "shell/update/update_signature.h"

#include <string>

#include "base/minisign.h"
#include "base/semver.h"

namespace qv {
namespace {

bool same_version(std::string_view signed_version, std::string_view announced) {
  const auto a = SemVer::parse(signed_version);
  const auto b = SemVer::parse(announced);
  // Equality, not order: a signed version older or newer than the announced one is refused alike.
  // One side that does not parse is enough to compare the texts instead.
  if (a && b) return *a == *b;
  return signed_version == announced;
}

}  // namespace

Result<void> check_signed_version(std::string_view trusted_comment,
                                  std::string_view announced_version) {
  constexpr std::string_view kField = "version:";
  std::size_t start = 0;
  // `<=` because after a trailing tab `start` equals the size, which substr accepts, giving an
  // empty last field. In "timestamp:1\tversion:1.2.0" the tab is at 11, so the second field starts
  // at 12 and leaves "1.2.0" once the prefix is cut.
  while (start <= trusted_comment.size()) {
    const std::size_t tab = trusted_comment.find('\t', start);
    const std::size_t end = tab == std::string_view::npos ? trusted_comment.size() : tab;
    const std::string_view field = trusted_comment.substr(start, end - start);
    if (field.starts_with(kField)) {
      const std::string_view signed_version = field.substr(kField.size());
      if (!same_version(signed_version, announced_version)) {
        return fail("The update was signed for version " + std::string(signed_version) +
                    " but the update endpoint announced version " + std::string(announced_version) +
                    ". The endpoint response may have been tampered with to force installing a "
                    "different release.");
      }
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return {};
}

Result<void> verify_update(std::string_view public_key_base64, std::string_view signature_base64,
                           std::span<const unsigned char> bytes,
                           std::string_view announced_version) {
  const auto key = parse_minisign_public_key_base64(public_key_base64);
  if (!key) return fail("the configured updater public key is invalid: " + key.error());
  const auto signature = parse_minisign_signature_base64(signature_base64);
  if (!signature) return fail("the update's signature is invalid: " + signature.error());
  const auto trusted_comment = minisign_verify(*key, *signature, bytes);
  if (!trusted_comment) {
    return fail("the update's signature could not be verified: " + trusted_comment.error());
  }
  return check_signed_version(*trusted_comment, announced_version);
}

}  // namespace qv
