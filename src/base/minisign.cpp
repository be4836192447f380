/*
 * Reads minisign public keys and signatures from text and checks data against them with libsodium.
 * The base64 variants undo one outer encoding and pass the result to the plain-text parsers, which
 * split it into a fixed number of lines and decode the binary ones into fixed-size arrays.
 * Verification compares the key ids, checks the signature over the data or its hash, and last
 * checks the global signature, which covers the trusted comment. The trusted comment is returned
 * only when all of these agree.
 */
#include "base/minisign.h"

#include <sodium/core.h>
#include <sodium/crypto_generichash.h>
#include <sodium/crypto_sign.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "base/base64.h"

namespace qv {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdBytes = 8;
// Two algorithm letters, then the key id at offset 2, then the key at offset 10; a signature line
// has the same layout with 64 bytes at the end.
constexpr std::size_t kPublicKeyBytes = 2 + kKeyIdBytes + 32;  // 42
constexpr std::size_t kSignatureBytes = 2 + kKeyIdBytes + 64;  // 74
constexpr std::size_t kGlobalSignatureBytes = 64;

// The text's lines: split at LF, one CR before each LF removed, a final line end optional.
// Nothing when the text does not have exactly `count` lines.
std::optional<std::vector<std::string_view>> split_lines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // A final LF leaves start at the text's end and adds no line: with a count of 2, "a\nb\n"
  // passes, while "a\nb\n\n" still has a byte at offset 4 and is refused.
  while (start < text.size()) {
    if (lines.size() == count) return std::nullopt;  // more text after the last line
    const std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    // The end > start test keeps the look-back inside the line; in a text that begins with LF, end
    // - 1 would wrap below zero. A CR at the end of an unterminated last line stays in the line.
    if (lf != std::string_view::npos && end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = next;
  }
  if (lines.size() != count) return std::nullopt;
  return lines;
}

// The view borrows the vector's bytes, so the vector must outlive it.
std::string_view as_text(const std::vector<unsigned char>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// N comes from the destination array and nothing is checked here: the caller must already know
// that from holds at least offset + N bytes.
template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& to, const std::vector<unsigned char>& from,
                std::size_t offset) {
  std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, to.begin());
}

void ensure_sodium() {
  // A function-local static is initialised once, even when several threads arrive together.
  static const int ready = sodium_init();
  (void)ready;  // 0 or 1 (already initialised); -1 cannot happen after a successful link
}

}  // namespace

// Prints the last byte first, as a little-endian number is written: bytes 01 02 03 04 05 06 07 08
// give "0807060504030201".
std::string minisign_key_id_text(const std::array<unsigned char, 8>& key_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The test runs before the decrement, so the body sees 7 down to 0 and the unsigned index is not
  // used after wrapping.
  for (std::size_t i = key_id.size(); i-- > 0;) {
    out += kHex[key_id[i] >> 4];
    out += kHex[key_id[i] & 0x0F];
  }
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = split_lines(file_text, 2);
  if (!lines) {
    return fail("the public key must have two lines: an untrusted comment and the key");
  }
  if (!(*lines)[0].starts_with(kUntrustedPrefix)) {
    return fail("the public key's first line does not begin with \"untrusted comment: \"");
  }
  const auto bytes = base64_decode((*lines)[1]);
  if (!bytes) return fail("the public key line is not valid base64");
  // The exact size is settled first, which keeps the indexing and both copies below in range.
  if (bytes->size() != kPublicKeyBytes) return fail("the public key line does not hold 42 bytes");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return fail("unsupported public key algorithm (expected \"Ed\")");
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, *bytes, 2);
  copy_bytes(key.key, *bytes, 2 + kKeyIdBytes);
  return key;
}

// The outer base64 wraps the whole two-line text, so the key bytes themselves are decoded twice,
// here and in the parser.
Result<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view base64_text) {
  const auto decoded = base64_decode(base64_text);
  if (!decoded) return fail("the public key is not valid base64");
  return parse_minisign_public_key(as_text(*decoded));
}

Result<MinisignSignature> parse_minisign_signature(std::string_view file_text) {
  const auto lines = split_lines(file_text, 4);
  if (!lines) {
    return fail(
        "the signature must have four lines: untrusted comment, signature, trusted comment and "
        "global signature");
  }
  // Only the prefix matters; the rest of this line is dropped, and neither signature covers it.
  if (!(*lines)[0].starts_with(kUntrustedPrefix)) {
    return fail("the signature's first line does not begin with \"untrusted comment: \"");
  }
  const auto sig = base64_decode((*lines)[1]);
  if (!sig) return fail("the signature line is not valid base64");
  if (sig->size() != kSignatureBytes) return fail("the signature line does not hold 74 bytes");
  MinisignSignature out;
  // The case of the second letter tells what was signed: "Ed" the data itself, "ED" its hash.
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    out.prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    out.prehashed = true;
  } else {
    return fail("unsupported signature algorithm (expected \"Ed\" or \"ED\")");
  }
  copy_bytes(out.key_id, *sig, 2);
  copy_bytes(out.signature, *sig, 2 + kKeyIdBytes);
  if (!(*lines)[2].starts_with(kTrustedPrefix)) {
    return fail("the signature's third line does not begin with \"trusted comment: \"");
  }
  // Copied into a string of its own, because the lines only view file_text, which the base64
  // variant frees on return.
  out.trusted_comment = std::string((*lines)[2].substr(kTrustedPrefix.size()));
  const auto global = base64_decode((*lines)[3]);
  if (!global) return fail("the global signature line is not valid base64");
  if (global->size() != kGlobalSignatureBytes) {
    return fail("the global signature line does not hold 64 bytes");
  }
  copy_bytes(out.global_signature, *global, 0);
  return out;
}

Result<MinisignSignature> parse_minisign_signature_base64(std::string_view base64_text) {
  const auto decoded = base64_decode(base64_text);
  if (!decoded) return fail("the signature is not valid base64");
  return parse_minisign_signature(as_text(*decoded));
}

Result<std::string> minisign_verify(const MinisignPublicKey& key,
                                    const MinisignSignature& signature,
                                    std::span<const unsigned char> data) {
  ensure_sodium();
  // The id is only a label that allows a clearer message; matching ids prove nothing until the
  // checks below pass.
  if (signature.key_id != key.key_id) {
    return fail("the signature was made with key " + minisign_key_id_text(signature.key_id) +
                ", not with the configured key " + minisign_key_id_text(key.key_id));
  }
  static constexpr unsigned char kNothing = 0;
  const unsigned char* bytes = data.empty() ? &kNothing : data.data();
  int verified = -1;
  if (signature.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};  // 64: BLAKE2b-512
    if (crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0) != 0) {
      return fail("the data could not be hashed");
    }
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                           key.key.data());
  } else {
    verified =
        crypto_sign_verify_detached(signature.signature.data(), bytes, data.size(), key.key.data());
  }
  if (verified != 0) return fail("the signature does not match the data");

  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // so a 10-byte comment gives a 74-byte message. This ties the comment to this signature: one
  // moved from another signature fails.
  std::vector<unsigned char> signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail("the global signature does not match the trusted comment");
  }
  return signature.trusted_comment;
}

Result<std::string> minisign_verify_base64(std::string_view public_key_base64,
                                           std::string_view signature_base64,
                                           std::span<const unsigned char> data) {
  // The key is parsed first, so its error is the one reported when both texts are bad.
  const auto key = parse_minisign_public_key_base64(public_key_base64);
  if (!key) return fail(key.error());
  const auto signature = parse_minisign_signature_base64(signature_base64);
  if (!signature) return fail(signature.error());
  return minisign_verify(*key, *signature, data);
}

}  // namespace qv
