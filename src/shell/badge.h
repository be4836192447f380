// The taskbar badge picture: the unread count drawn in a 3-by-5 pixel font on a blue disc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/overlay_image.h"

namespace qv {

// The badge is the window's taskbar overlay picture: 32 x 32 pixels, RGBA, rows top to bottom;
// pixel (x, y) starts at byte 4 * (32 * y + x).
inline constexpr int kBadgeSize = platform::kOverlayImageSize;
using BadgeImage = platform::OverlayImage;

// "1" to "99", "99+" from 100 on, nothing for 0 (no badge).
std::optional<std::string> badge_text(std::uint32_t count);

// Characters other than "0"-"9" and "+" draw nothing but keep their place.
BadgeImage render_badge_image(std::string_view text);

}  // namespace qv
