// The default window icon's conversion from the pixel buffers an icon resource gives (a 32-bit
// colour bitmap and a 1-bit mask) into an RGBA picture. Pure: the platform reads the buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::platform {

// Rows top to bottom, 4 bytes per pixel in the order red, green, blue, alpha (not
// premultiplied).
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  bool operator==(const RgbaImage&) const = default;
};

// The edge length at which to load the icon, from the size the system reports: a report below
// 1 counts as 32.
std::uint32_t icon_load_size(int reported_size);

struct IconBitmaps {
  int reported_width = 0;   // as the system reports the large-icon width
  int reported_height = 0;  // and height; each below 1 counts as 32
  // The colour bitmap as 32-bit rows, top row first, bytes blue, green, red, alpha (what
  // GetDIBits gives for a top-down 32-bit request): width * height * 4 bytes. Nothing for a
  // monochrome icon.
  std::optional<std::span<const std::uint8_t>> colour_bgra;
  // The AND mask at 1 bit per pixel, top row first, most significant bit leftmost, each row
  // padded to a multiple of 4 bytes (GetDIBits' layout): ((width + 31) / 32) * 4 * height
  // bytes. A 0 bit is opaque.
  std::span<const std::uint8_t> mask;
};

// Nothing for a monochrome icon or buffers that do not fit the size.
std::optional<RgbaImage> icon_to_rgba(const IconBitmaps& icon);

}  // namespace qv::platform
