#include "shell/notifications/badge.h"

#include <algorithm>

namespace qv {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};
constexpr Rgba kDiscColour{47, 111, 237, 255};
constexpr Rgba kTextColour{255, 255, 255, 255};

constexpr int kTextTop = 11;
constexpr int kDiscCentre = 16;
constexpr int kDiscRadiusSquared = 225;

constexpr BadgeGlyph BADGE_GLYPHS[] = {
    {'+', {"...", ".#.", "###", ".#.", "..."}}, {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}}, {'2', {"###", "..#", "###", "#..", "###"}},
    {'3', {"###", "..#", ".##", "..#", "###"}}, {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "###", "..#", "###"}}, {'6', {"###", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", ".#.", ".#.", ".#."}}, {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "###"}},
};

const BadgeGlyph* glyph_for(char c) {
  for (const BadgeGlyph& g : BADGE_GLYPHS) {
    if (g.character == c) return &g;
  }
  return nullptr;
}

void paint(BadgeImage& image, int x, int y, Rgba colour) {
  if (x < 0 || x >= kBadgeSize || y < 0 || y >= kBadgeSize) return;
  const auto at = static_cast<std::size_t>(4 * (kBadgeSize * y + x));
  image[at + 0] = colour.r;
  image[at + 1] = colour.g;
  image[at + 2] = colour.b;
  image[at + 3] = colour.a;
}

}  // namespace

std::span<const BadgeGlyph> badge_glyphs() {
  return BADGE_GLYPHS;
}

std::optional<std::string> badge_text(std::uint32_t count) {
  if (count == 0) return std::nullopt;
  if (count > 99) return "99+";
  return std::to_string(count);
}

BadgeImage render_badge_image(std::string_view text) {
  BadgeImage image{};
  for (int y = 0; y < kBadgeSize; ++y) {
    for (int x = 0; x < kBadgeSize; ++x) {
      const int dx = x - kDiscCentre;
      const int dy = y - kDiscCentre;
      if (dx * dx + dy * dy <= kDiscRadiusSquared) paint(image, x, y, kDiscColour);
    }
  }

  // Texts longer than the badge ever shows would start left of the picture; paint() clips.
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), kBadgeSize));
  const int x0 = (33 - 4 * n) / 2;
  for (int i = 0; i < n; ++i) {
    const BadgeGlyph* glyph = glyph_for(text[static_cast<std::size_t>(i)]);
    if (glyph == nullptr) continue;
    for (int r = 0; r < kBadgeGlyphRows; ++r) {
      for (int c = 0; c < kBadgeGlyphColumns; ++c) {
        if (glyph->rows[r][c] == '#') paint(image, x0 + 4 * i + c, kTextTop + r, kTextColour);
      }
    }
  }
  return image;
}

}  // namespace qv
