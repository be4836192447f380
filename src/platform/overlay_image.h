// The picture a window lays over its taskbar entry: 32 x 32 pixels, RGBA (not premultiplied),
// rows top to bottom; pixel (x, y) starts at byte 4 * (32 * y + x).
#pragma once

#include <array>
#include <cstdint>

namespace qv::platform {

inline constexpr int kOverlayImageSize = 32;
using OverlayImage = std::array<std::uint8_t, 4 * kOverlayImageSize * kOverlayImageSize>;

}  // namespace qv::platform
