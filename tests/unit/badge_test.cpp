/*
 * Checks the badge by reading its picture back pixel by pixel. pixel_at sorts each RGBA value of a
 * 32 by 32 image into one of four classes, and count_pixels and text_columns build totals and
 * column sets from it. The tests compare those with fixed numbers, so a change of colour, radius,
 * font or spacing shows up here. The count-to-text step is tested alone first, then fed into the
 * renderer where column placement matters.
 */
#include "shell/badge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

enum class Pixel { Transparent, Disc, Text, Other };

// Maps exact colours only: a blended edge or a half-transparent pixel becomes Other, which the
// tests require to be absent. Coordinates are not checked, so x and y must stay within 0 to 31.
Pixel pixel_at(const BadgeImage& image, int x, int y) {
  // Rows are stored one after another with four bytes per pixel, so (16, 1) starts at byte 4 * (32
  // * 1 + 16) = 192.
  const auto at = static_cast<std::size_t>(4 * (32 * y + x));
  const auto r = image[at], g = image[at + 1], b = image[at + 2], a = image[at + 3];
  if (r == 0 && g == 0 && b == 0 && a == 0) return Pixel::Transparent;
  if (r == 47 && g == 111 && b == 237 && a == 255) return Pixel::Disc;
  if (r == 255 && g == 255 && b == 255 && a == 255) return Pixel::Text;
  return Pixel::Other;
}

struct Counts {
  int disc = 0, text = 0, transparent = 0, other = 0;
};

Counts count_pixels(const BadgeImage& image) {
  Counts counts;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      switch (pixel_at(image, x, y)) {
        case Pixel::Disc:
          ++counts.disc;
          break;
        case Pixel::Text:
          ++counts.text;
          break;
        case Pixel::Transparent:
          ++counts.transparent;
          break;
        case Pixel::Other:
          ++counts.other;
          break;
      }
    }
  }
  return counts;
}

std::set<int> text_columns(const BadgeImage& image) {
  std::set<int> columns;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (pixel_at(image, x, y) == Pixel::Text) columns.insert(x);
    }
  }
  return columns;
}

// Both ends are included: range(14, 16) gives 14, 15 and 16, the width of one glyph.
std::set<int> range(int from, int to) {
  std::set<int> out;
  for (int i = from; i <= to; ++i) out.insert(i);
  return out;
}

std::set<int> join(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(BadgeText, ShowsTheCountUpTo99AndThen99Plus) {
  const std::pair<std::uint32_t, std::optional<std::string>> cases[] = {
      {0, std::nullopt}, {1, "1"},
      {7, "7"},          {10, "10"},
      {42, "42"},        {99, "99"},
      {100, "99+"},      {5000, "99+"},
      {99999, "99+"},    {std::numeric_limits<std::uint32_t>::max(), "99+"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(badge_text(count), text) << count;
}

// Each row adds up to 32 * 32 = 1024 pixels. Text replaces disc pixels and leaves the transparent
// ones alone: "99+" sets 12 + 12 + 5 = 29 white pixels, and 709 - 29 = 680 remain as disc.
TEST(RenderBadgeImage, PaintsTheGivenPixelCounts) {
  struct Case {
    const char* text;
    int disc, white, transparent;
  } cases[] = {
      {"99+", 680, 29, 315},
      {"7", 702, 7, 315},
      {"", 709, 0, 315},
  };
  for (const auto& c : cases) {
    const Counts counts = count_pixels(render_badge_image(c.text));
    EXPECT_EQ(counts.disc, c.disc) << c.text;
    EXPECT_EQ(counts.text, c.white) << c.text;
    EXPECT_EQ(counts.transparent, c.transparent) << c.text;
    EXPECT_EQ(counts.other, 0) << c.text;
  }
}

// The disc covers the points at most 15 away from (16, 16), which makes 709 pixels. (31, 16) lies
// exactly on the edge and is painted, while (2, 2) has 14² + 14² = 392 against 15² = 225 and is
// not. Row 0 and column 0 therefore stay empty.
TEST(RenderBadgeImage, DiscIsCentredOnPixel16) {
  const BadgeImage image = render_badge_image("7");
  EXPECT_EQ(pixel_at(image, 16, 1), Pixel::Disc);
  EXPECT_EQ(pixel_at(image, 1, 16), Pixel::Disc);
  EXPECT_EQ(pixel_at(image, 16, 31), Pixel::Disc);
  EXPECT_EQ(pixel_at(image, 31, 16), Pixel::Disc);
  EXPECT_EQ(pixel_at(image, 0, 16), Pixel::Transparent);
  EXPECT_EQ(pixel_at(image, 16, 0), Pixel::Transparent);
  EXPECT_EQ(pixel_at(image, 2, 2), Pixel::Transparent);
  EXPECT_EQ(pixel_at(image, 31, 31), Pixel::Transparent);
  for (int x = 0; x < 32; ++x) {
    EXPECT_EQ(pixel_at(image, x, 0), Pixel::Transparent) << x;
    EXPECT_EQ(pixel_at(image, 0, x), Pixel::Transparent) << x;
  }
}

// Glyphs are three columns wide with one blank column between them, so n characters take 4n - 1
// columns starting at 16 - 2n: 14 for one, 12 for two and 10 for three.
TEST(RenderBadgeImage, PlacesTheTextColumns) {
  const std::pair<std::uint32_t, std::set<int>> cases[] = {
      {1, range(14, 16)},
      {7, range(14, 16)},
      {10, join(range(12, 14), range(16, 18))},
      {42, join(range(12, 14), range(16, 18))},
      {99, join(range(12, 14), range(16, 18))},
      {100, join(join(range(10, 12), range(14, 16)), range(18, 20))},
  };
  for (const auto& [count, columns] : cases) {
    EXPECT_EQ(text_columns(render_badge_image(*badge_text(count))), columns) << count;
  }
}

TEST(RenderBadgeImage, DrawsEachGlyphOfTheFontInRows11To15) {
  const std::pair<char, std::vector<std::string>> font[] = {
      {'+', {"...", ".#.", "###", ".#.", "..."}}, {'0', {"###", "#.#", "#.#", "#.#", "###"}},
      {'1', {".#.", "##.", ".#.", ".#.", "###"}}, {'2', {"###", "..#", "###", "#..", "###"}},
      {'3', {"###", "..#", ".##", "..#", "###"}}, {'4', {"#.#", "#.#", "###", "..#", "..#"}},
      {'5', {"###", "#..", "###", "..#", "###"}}, {'6', {"###", "#..", "###", "#.#", "###"}},
      {'7', {"###", "..#", ".#.", ".#.", ".#."}}, {'8', {"###", "#.#", "###", "#.#", "###"}},
      {'9', {"###", "#.#", "###", "..#", "###"}},
  };
  for (const auto& [character, rows] : font) {
    const BadgeImage image = render_badge_image(std::string(1, character));
    std::vector<std::string> drawn;
    for (int y = 11; y <= 15; ++y) {
      std::string row;
      for (int x = 14; x <= 16; ++x) row += pixel_at(image, x, y) == Pixel::Text ? '#' : '.';
      drawn.push_back(row);
    }
    EXPECT_EQ(drawn, rows) << character;
    // The cell comparison cannot see stray marks elsewhere, so the white pixels of the whole
    // picture must equal the marks in the pattern, 5 for '+'.
    int marked = 0;
    for (const std::string& row : rows) marked += static_cast<int>(std::ranges::count(row, '#'));
    EXPECT_EQ(count_pixels(image).text, marked) << "text outside the glyph cell for " << character;
  }
}

// An unknown character draws nothing but still takes up a cell. Both strings are laid out as two
// characters, leaving the "1" in the right or the left cell.
TEST(RenderBadgeImage, UnknownCharactersKeepTheirPlace) {
  EXPECT_EQ(text_columns(render_badge_image("a1")), range(16, 18));
  EXPECT_EQ(text_columns(render_badge_image("1a")), range(12, 14));
}

// Forty glyphs need 4 * 40 - 1 = 159 columns, far more than 32, so the drawing has to drop
// whatever falls outside the picture on either side.
TEST(RenderBadgeImage, ClipsTextWiderThanThePicture) {
  const BadgeImage image = render_badge_image(std::string(40, '8'));
  EXPECT_EQ(count_pixels(image).other, 0);
  EXPECT_EQ(pixel_at(image, 0, 0), Pixel::Transparent);
}

}  // namespace
}  // namespace qv
