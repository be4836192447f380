#include "base/base64.h"

#include <sodium/utils.h>

#include <algorithm>

namespace qv {

std::string base64_encode(std::span<const unsigned char> bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  const std::size_t encoded_len = sodium_base64_ENCODED_LEN(bytes.size(), kVariant);
  std::string out(encoded_len, '\0');  // includes the terminating NUL sodium writes
  static constexpr unsigned char kNothing = 0;
  sodium_bin2base64(out.data(), out.size(), bytes.empty() ? &kNothing : bytes.data(), bytes.size(),
                    kVariant);
  out.pop_back();
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(
      std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

Result<std::vector<unsigned char>> base64_decode(std::string_view text) {
  // libsodium 1.0.18 reads any byte above 0x7F as "/", which would let several texts stand for
  // the same bytes; only the alphabet itself is accepted.
  const bool alphabet_only = std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
  if (!alphabet_only) return fail("invalid base64");
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t decoded_len = 0;
  // No b64_end: sodium then fails unless the whole input is consumed.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &decoded_len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return fail("invalid base64");
  }
  out.resize(decoded_len);
  return out;
}

}  // namespace qv
