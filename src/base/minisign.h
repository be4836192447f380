// minisign signatures (https://jedisct1.github.io/minisign/): parsing of the public-key and
// signature files and verification with Ed25519 through libsodium, for both the prehashed
// ("ED": the signature covers the BLAKE2b-512 digest of the data) and the legacy ("Ed": the
// signature covers the data itself) algorithm. Every parser takes text of any length and any
// bytes; lines may end in LF or CR LF.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};  // as stored: the little-endian form of the number
  std::array<unsigned char, 32> key{};    // Ed25519 public key
};

struct MinisignSignature {
  bool prehashed = false;                 // "ED" (true) or "Ed" (false)
  std::array<unsigned char, 8> key_id{};  // as stored
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;                       // the text after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};  // over `signature` and `trusted_comment`
};

// The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
std::string minisign_key_id_text(const std::array<unsigned char, 8>& key_id);

// The public-key file: an untrusted comment line ("untrusted comment: ..."), then the base64 of
// 42 bytes ("Ed", key id, key), with or without a final line end.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// The same file as the updater's configuration holds it: its standard base64 encoding.
Result<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view base64_text);

// The signature file: untrusted comment line, signature line (base64 of 74 bytes: "Ed" or "ED",
// key id, signature), "trusted comment: " line, global signature line (base64 of 64 bytes), with
// or without a final line end. Nothing else may follow.
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

// The same file as a release manifest carries it: its standard base64 encoding.
Result<MinisignSignature> parse_minisign_signature_base64(std::string_view base64_text);

// Checks the key id, the signature over the data (or over its BLAKE2b-512 digest) and the global
// signature over the signature and the trusted comment. Returns the trusted comment.
Result<std::string> minisign_verify(const MinisignPublicKey& key,
                                    const MinisignSignature& signature,
                                    std::span<const unsigned char> data);

// Parses the base64 forms above and verifies. Returns the trusted comment.
Result<std::string> minisign_verify_base64(std::string_view public_key_base64,
                                           std::string_view signature_base64,
                                           std::span<const unsigned char> data);

}  // namespace qv
