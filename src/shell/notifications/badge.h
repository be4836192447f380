// The taskbar badge picture: the unread count drawn in a 3-by-5 pixel font on a blue disc.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/overlay_image.h"

namespace qv {

// The badge is the window's taskbar overlay picture: 32 x 32 pixels, RGBA, rows top to bottom;
// pixel (x, y) starts at byte 4 * (32 * y + x).
inline constexpr int kBadgeSize = platform::kOverlayImageSize;
using BadgeImage = platform::OverlayImage;

// A character of the 3-by-5 pixel font the text is drawn in, rows top to bottom, each read left
// to right: "#" paints a text pixel, "." leaves the one below.
inline constexpr int kBadgeGlyphColumns = 3;
inline constexpr int kBadgeGlyphRows = 5;
struct BadgeGlyph {
  char character;
  const char* rows[kBadgeGlyphRows];
};

// The font: "+" and "0" to "9".
std::span<const BadgeGlyph> badge_glyphs();

// "1" to "99", "99+" from 100 on, nothing for 0 (no badge).
std::optional<std::string> badge_text(std::uint32_t count);

// Characters other than "0"-"9" and "+" draw nothing but keep their place.
BadgeImage render_badge_image(std::string_view text);

}  // namespace qv
