/*
 * Turns the raw colour and mask bitmaps of an icon into RGBA pixels, after checking that both
 * buffers have exactly the sizes its reported dimensions call for.
 */
#include "platform/window_icon.h"

#include <algorithm>
#include <cstddef>

namespace qv::platform {

// Width and height both come through here, so a size below 1 counts as 32.
std::uint32_t icon_load_size(int reported_size) {
  return reported_size < 1 ? 32u : static_cast<std::uint32_t>(reported_size);
}

std::optional<RgbaImage> icon_to_rgba(const IconBitmaps& icon) {
  if (!icon.colour_bgra) return std::nullopt;
  const std::uint32_t width = icon_load_size(icon.reported_width);
  const std::uint32_t height = icon_load_size(icon.reported_height);
  // 64-bit sizes: a large reported size must not wrap around into a small one.
  const std::uint64_t pixel_count = std::uint64_t{width} * height;
  // Mask rows hold one bit per pixel, padded to 4 bytes: width 33 gives 64 / 32 * 4 = 8.
  const std::uint64_t mask_stride = (std::uint64_t{width} + 31) / 32 * 4;
  if (icon.colour_bgra->size() != pixel_count * 4) return std::nullopt;
  if (icon.mask.size() != mask_stride * height) return std::nullopt;

  const std::span<const std::uint8_t> bgra = *icon.colour_bgra;
  RgbaImage image{width, height, std::vector<std::uint8_t>(bgra.size())};
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    image.pixels[i + 0] = bgra[i + 2];
    image.pixels[i + 1] = bgra[i + 1];
    image.pixels[i + 2] = bgra[i + 0];
    image.pixels[i + 3] = bgra[i + 3];
  }

  bool has_alpha = false;
  // A single nonzero alpha byte settles that the alpha channel is in use.
  for (std::size_t i = 3; i < bgra.size() && !has_alpha; i += 4) has_alpha = bgra[i] != 0;
  if (has_alpha) return image;

  // Old-style icon: all alpha bytes 0, transparency lives in the mask.
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y * mask_stride);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t byte = icon.mask[row + x / 8];
      // The leftmost pixel is the highest bit: x = 10 is bit 5 of the row's byte 1.
      const bool transparent = (byte >> (7 - x % 8)) & 1u;
      image.pixels[(std::size_t{y} * width + x) * 4 + 3] = transparent ? 0 : 255;
    }
  }
  return image;
}

}  // namespace qv::platform
