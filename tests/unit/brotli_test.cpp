/*
 * Tests decompression of a Brotli stream whose original size the caller already knows. One fixed
 * pair of plain and compressed bytes serves all the tests: it is first decoded as it stands, then
 * with a wrong size, cut short, extended and with single bits flipped. The rule throughout is that
 * a result is handed back only when its size is the expected one.
 */
#include "base/brotli.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qv {
namespace {

// `brotli -q 11` of kPlain.
constexpr std::string_view kPlain =
    "Кворвейн: built-in page text, repeated. Кворвейн: built-in page text, repeated. "
    "Кворвейн: built-in page text, repeated.\n";
// Must be regenerated whenever kPlain changes, since the tests compare the decoded bytes with that
// text and take the expected size from it. That size counts UTF-8 bytes, so a Cyrillic letter adds
// two.
constexpr std::array<unsigned char, 67> kCompressed{
    0xa1, 0x78, 0x04, 0x80, 0xe9, 0x38, 0xb0, 0x63, 0xe1, 0x85, 0xdf, 0x04, 0x04, 0xad,
    0x23, 0x54, 0x7a, 0x42, 0xeb, 0x44, 0x3b, 0xe5, 0x90, 0x4a, 0x3d, 0x09, 0x21, 0xc1,
    0xb6, 0xc3, 0xe1, 0x4f, 0x10, 0x05, 0x40, 0xd8, 0x80, 0x03, 0xf6, 0x30, 0xc0, 0x8d,
    0x06, 0xf0, 0x81, 0xe5, 0x6a, 0x03, 0xcc, 0x1d, 0x22, 0xc4, 0x41, 0xd4, 0xbf, 0x1a,
    0xeb, 0x12, 0x03, 0x99, 0x02, 0x0f, 0xac, 0xc9, 0xf6, 0x4c, 0x18};
// `brotli` of an empty file.
constexpr std::array<unsigned char, 1> kEmptyCompressed{0x3f};

TEST(BrotliDecompress, RestoresTheOriginalBytes) {
  auto out = brotli_decompress(kCompressed, kPlain.size());
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(*out, kPlain);

  auto empty = brotli_decompress(kEmptyCompressed, 0);
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(*empty, "");
}

// The size must match exactly in both directions: neither a buffer one byte short nor one with a
// byte left over is accepted. The empty stream is held to the same rule.
TEST(BrotliDecompress, RefusesASizeOtherThanTheExpectedOne) {
  EXPECT_FALSE(brotli_decompress(kCompressed, kPlain.size() - 1).has_value());
  EXPECT_FALSE(brotli_decompress(kCompressed, kPlain.size() + 1).has_value());
  EXPECT_FALSE(brotli_decompress(kCompressed, 0).has_value());
  EXPECT_FALSE(brotli_decompress(kEmptyCompressed, 1).has_value());
}

TEST(BrotliDecompress, RefusesEveryTruncation) {
  // Starts at n = 0, so empty input is covered too, and stops before the full 67 bytes, which
  // would decode.
  for (std::size_t n = 0; n < kCompressed.size(); ++n) {
    EXPECT_FALSE(brotli_decompress(std::span(kCompressed).first(n), kPlain.size()).has_value())
        << "first " << n << " bytes";
  }
}

TEST(BrotliDecompress, RefusesTrailingDataAndGarbage) {
  std::vector<unsigned char> trailing(kCompressed.begin(), kCompressed.end());
  // The stream before this byte is complete and the size is right, so the extra byte is the only
  // reason to refuse.
  trailing.push_back(0x00);
  EXPECT_FALSE(brotli_decompress(trailing, kPlain.size()).has_value());

  const std::string garbage = "this is not a brotli stream at all";
  EXPECT_FALSE(brotli_decompress(std::span(reinterpret_cast<const unsigned char*>(garbage.data()),
                                           garbage.size()),
                                 garbage.size())
                   .has_value());
}

TEST(BrotliDecompress, HandlesEveryFlippedBitWithinBounds) {
  // Brotli carries no checksum, so a flipped bit may still decode; what must hold is that the
  // decoder stays inside its buffers (checked under the sanitizers) and never hands back a
  // size other than the expected one.
  for (std::size_t i = 0; i < kCompressed.size(); ++i) {
    // Flips one bit at a time in a fresh copy, which gives 67 * 8 = 536 damaged streams.
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<unsigned char> corrupt(kCompressed.begin(), kCompressed.end());
      corrupt[i] = static_cast<unsigned char>(corrupt[i] ^ (1u << bit));
      auto out = brotli_decompress(corrupt, kPlain.size());
      if (out) {
        EXPECT_EQ(out->size(), kPlain.size());
      }
    }
  }
}

}  // namespace
}  // namespace qv
