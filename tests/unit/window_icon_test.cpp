/*
 * Checks icon_load_size and icon_to_rgba on bitmaps built in memory, so no real icon is needed.
 * make_icon fills colour and mask buffers whose bytes encode each pixel's position, which turns a
 * swapped channel or a wrong row into a wrong number. bitmaps then pairs those buffers with a
 * reported size, which may deliberately disagree with them. The colour part is a span and not a
 * copy, so the Buffers object has to outlive the conversion.
 */
#include "platform/window_icon.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::platform {
namespace {

struct Buffers {
  std::vector<std::uint8_t> bgra;
  std::vector<std::uint8_t> mask;
};

// One bit per pixel, with each row rounded up to 32 bits: width 32 gives 63 / 32 * 4 = 4 bytes,
// width 33 gives 64 / 32 * 4 = 8.
std::size_t mask_stride(std::uint32_t width) {
  return (width + 31) / 32 * 4;
}

// A colour bitmap whose pixel (x, y) is B=x, G=y, R=x+y, A=alpha(x, y), and a mask with
// transparent(x, y) set.
template <class Alpha, class Transparent>
Buffers make_icon(std::uint32_t width, std::uint32_t height, Alpha alpha, Transparent transparent) {
  Buffers b;
  b.bgra.resize(std::size_t{width} * height * 4);
  // A clear bit means opaque, so only transparent pixels need a write below.
  b.mask.assign(mask_stride(width) * height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = (std::size_t{y} * width + x) * 4;
      b.bgra[at + 0] = static_cast<std::uint8_t>(x);
      b.bgra[at + 1] = static_cast<std::uint8_t>(y);
      b.bgra[at + 2] = static_cast<std::uint8_t>(x + y);
      b.bgra[at + 3] = alpha(x, y);
      if (transparent(x, y)) {
        // The leftmost pixel sits in the highest bit: x = 10 sets 0x20 in byte 1 of its row.
        b.mask[y * mask_stride(width) + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  return b;
}

IconBitmaps bitmaps(int width, int height, const Buffers& b) {
  return IconBitmaps{width, height, std::span<const std::uint8_t>(b.bgra), b.mask};
}

std::uint8_t alpha_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  return image.pixels[(std::size_t{y} * image.width + x) * 4 + 3];
}

TEST(IconLoadSize, ReportsBelowOneCountAs32) {
  const std::pair<int, std::uint32_t> cases[] = {{0, 32}, {-5, 32}, {1, 1}, {32, 32}, {48, 48}};
  for (const auto& [reported, size] : cases) EXPECT_EQ(icon_load_size(reported), size) << reported;
}

TEST(IconToRgba, KeepsAlphaWhenTheColourBitmapHasIt) {
  // The largest alpha is 31 * 8 = 248, so no value wraps, and column 0 alone gets zero.
  const auto b = make_icon(
      32, 32, [](auto x, auto) { return static_cast<std::uint8_t>(x * 8); },
      [](auto, auto) { return true; });  // the mask would make everything transparent
  const auto image = icon_to_rgba(bitmaps(32, 32, b));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 32u);
  EXPECT_EQ(image->height, 32u);
  ASSERT_EQ(image->pixels.size(), 32u * 32u * 4u);
  // Pixel (5, 3): B=5, G=3, R=8, A=40 -> R, G, B, A.
  const std::size_t at = (3 * 32 + 5) * 4;
  EXPECT_EQ(image->pixels[at + 0], 8);
  EXPECT_EQ(image->pixels[at + 1], 3);
  EXPECT_EQ(image->pixels[at + 2], 5);
  EXPECT_EQ(image->pixels[at + 3], 40);
  EXPECT_EQ(alpha_at(*image, 0, 0), 0);  // a zero alpha byte among others stays zero
}

TEST(IconToRgba, TakesTransparencyFromTheMaskWhenNoAlphaIsSet) {
  // 20 wide: mask rows padded from 3 bytes to 4; 7 high.
  const auto transparent = [](std::uint32_t x, std::uint32_t y) { return (x + y) % 3 == 0; };
  const auto b = make_icon(
      20, 7, [](auto, auto) { return std::uint8_t{0}; }, transparent);
  const auto image = icon_to_rgba(bitmaps(20, 7, b));
  ASSERT_TRUE(image.has_value());
  for (std::uint32_t y = 0; y < 7; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      EXPECT_EQ(alpha_at(*image, x, y), transparent(x, y) ? 0 : 255) << x << "," << y;
    }
  }
  // Pixel (2, 1) is itself transparent, as 3 % 3 == 0, so its colour has to survive a zero alpha.
  EXPECT_EQ(image->pixels[(1 * 20 + 2) * 4 + 0], 3);  // colour still converted: R = x + y
}

TEST(IconToRgba, LoadsAReportedSizeOfZeroAt32) {
  // The buffers fit 32 x 32, the size that stands in for a reported 0 or -5.
  const auto b = make_icon(
      32, 32, [](auto, auto) { return std::uint8_t{255}; }, [](auto, auto) { return false; });
  for (int reported : {0, -5}) {
    const auto image = icon_to_rgba(bitmaps(reported, reported, b));
    ASSERT_TRUE(image.has_value()) << reported;
    EXPECT_EQ(image->width, 32u);
    EXPECT_EQ(image->height, 32u);
  }
}

TEST(IconToRgba, RefusesMonochromeIconsAndMismatchedBuffers) {
  const auto b = make_icon(
      32, 32, [](auto, auto) { return std::uint8_t{0}; }, [](auto, auto) { return false; });
  // One whole pixel short: 4092 bytes where 32 x 32 needs 4096.
  std::vector<std::uint8_t> short_colour(b.bgra.begin(), b.bgra.end() - 4);
  std::vector<std::uint8_t> long_colour = b.bgra;
  long_colour.push_back(0);
  std::vector<std::uint8_t> short_mask(b.mask.begin(), b.mask.end() - 1);
  std::vector<std::uint8_t> unpadded_mask(32 / 8 * 32 - 1);

  // Sizes have to match exactly, not just suffice: the 32 x 16 row needs 2048 colour bytes and is
  // refused although 4096 are there.
  const IconBitmaps refused[] = {
      {32, 32, std::nullopt, b.mask},  // monochrome
      {32, 32, std::span<const std::uint8_t>(short_colour), b.mask},
      {32, 32, std::span<const std::uint8_t>(long_colour), b.mask},
      {32, 32, std::span<const std::uint8_t>(b.bgra), short_mask},
      {32, 32, std::span<const std::uint8_t>(b.bgra), unpadded_mask},
      {32, 32, std::span<const std::uint8_t>(b.bgra), {}},
      {48, 48, std::span<const std::uint8_t>(b.bgra), b.mask},  // buffers of another size
      {32, 16, std::span<const std::uint8_t>(b.bgra), b.mask},
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_FALSE(icon_to_rgba(refused[i]).has_value()) << "case " << i;
  }
}

TEST(IconToRgba, RefusesHugeReportedSizesWithoutOverflow) {
  const std::vector<std::uint8_t> tiny(16);
  // In 32-bit arithmetic 65536 * 65536 wraps to 0, and 2147483647 squared times 4 wraps to 4, so a
  // narrow product would hide how much these icons need.
  EXPECT_FALSE(icon_to_rgba({65536, 65536, std::span<const std::uint8_t>(tiny), tiny}).has_value());
  EXPECT_FALSE(icon_to_rgba({2147483647, 2147483647, std::span<const std::uint8_t>(tiny), tiny})
                   .has_value());
}

}  // namespace
}  // namespace qv::platform
