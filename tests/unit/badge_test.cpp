/*
 * Renders badge texts into a 32 by 32 RGBA picture and checks its pixels, the glyph table and the
 * text chosen for a count. pixel_at sorts a pixel into one of four kinds by exact colour, and the
 * counting, column and coordinate helpers build on it. Where single cells matter, the expected
 * text is worked out from the glyph table, so a redrawn glyph changes the expectation along with
 * the picture.
 */
#include "shell/notifications/badge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// Other stands for a colour outside the three expected ones, such as a blended edge; the tests
// require that none occurs.
enum class Pixel { Transparent, Disc, Text, Other };

Pixel pixel_at(const BadgeImage& image, int x, int y) {
  // Pixels are stored row by row, four bytes each: (16, 1) starts at byte 4 * (32 * 1 + 16) = 192.
  // x and y must lie in 0 to 31, since nothing checks them here.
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

std::set<int> range(int from, int to) {
  std::set<int> out;
  for (int i = from; i <= to; ++i) out.insert(i);
  return out;
}

std::set<int> join(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Returns nullptr for a character without a glyph, and the first entry if there were two; hence
// the glyph test compares the number of distinct characters with the table's size.
const BadgeGlyph* glyph_of(char character) {
  for (const BadgeGlyph& glyph : badge_glyphs()) {
    if (glyph.character == character) return &glyph;
  }
  return nullptr;
}

int marked_cells(const BadgeGlyph& glyph) {
  int marked = 0;
  for (const char* row : glyph.rows) marked += static_cast<int>(std::count(row, row + 3, '#'));
  return marked;
}

// The text pixels of the picture, as (x, y).
std::set<std::pair<int, int>> text_pixels(const BadgeImage& image) {
  std::set<std::pair<int, int>> pixels;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (pixel_at(image, x, y) == Pixel::Text) pixels.emplace(x, y);
    }
  }
  return pixels;
}

// Every text a badge shows: the counts 1 to 100, since all larger ones show as 100 does.
std::vector<std::string> every_badge_text() {
  std::vector<std::string> texts;
  // Starts at 1 because badge_text gives nothing for 0, and that result must not be dereferenced.
  for (std::uint32_t count = 1; count <= 100; ++count) texts.push_back(*badge_text(count));
  return texts;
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

// The disc covers 709 pixels; the text is painted over it and nothing else is painted.
TEST(RenderBadgeImage, PaintsTheTextOverTheDiscAndNothingElse) {
  for (const std::string& text : {std::string("99+"), std::string("7"), std::string()}) {
    int marked = 0;
    for (char character : text) marked += marked_cells(*glyph_of(character));
    // The text count equals the glyphs' marks only if no cell is lost, and disc plus text stays
    // 709 only if the text lies wholly on the disc. The empty text has no marks and leaves the
    // plain disc, with 1024 - 709 = 315 transparent pixels around it.
    const Counts counts = count_pixels(render_badge_image(text));
    EXPECT_EQ(counts.text, marked) << text;
    EXPECT_EQ(counts.disc + counts.text, 709) << text;
    EXPECT_EQ(counts.transparent, 32 * 32 - 709) << text;
    EXPECT_EQ(counts.other, 0) << text;
  }
}

// The disc spans pixels 1 to 31 in both directions, so row 0 and column 0 stay empty. The pixel
// (2, 2) is 14 off the centre both ways, about 19.8 away and thus beyond the radius of 15.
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

// A text of n characters is 4n - 1 columns wide and starts at (32 - width) / 2, rounded down: one
// character starts at 14, two at 12 and three at 10.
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

// Each character a badge can show has a glyph of its own, so that no two counts look alike.
TEST(BadgeGlyphs, GiveEveryShownCharacterADistinctNonEmptyGlyph) {
  std::set<char> shown;
  for (const std::string& text : every_badge_text()) shown.insert(text.begin(), text.end());
  for (char character : shown) EXPECT_NE(glyph_of(character), nullptr) << character;

  std::set<char> characters;
  std::set<std::vector<std::string>> bitmaps;
  for (const BadgeGlyph& glyph : badge_glyphs()) {
    characters.insert(glyph.character);
    std::vector<std::string> rows(std::begin(glyph.rows), std::end(glyph.rows));
    for (const std::string& row : rows) {
      EXPECT_TRUE(std::regex_match(row, std::regex("[#.]{3}"))) << glyph.character << ": " << row;
    }
    EXPECT_GT(marked_cells(glyph), 0) << glyph.character;
    EXPECT_TRUE(bitmaps.insert(rows).second) << glyph.character << " looks like another glyph";
  }
  EXPECT_EQ(characters.size(), badge_glyphs().size()) << "a character has two glyphs";
}

// Each character is drawn from its glyph, upright and unmirrored, in rows 11 to 15, one column
// between characters and the text centred as the layout puts it.
TEST(RenderBadgeImage, DrawsEveryBadgeTextFromTheFontsGlyphs) {
  for (const std::string& text : every_badge_text()) {
    const int first_column = text.size() == 1 ? 14 : text.size() == 2 ? 12 : 10;
    std::set<std::pair<int, int>> expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const BadgeGlyph* glyph = glyph_of(text[i]);
      ASSERT_NE(glyph, nullptr) << text;
      for (int r = 0; r < kBadgeGlyphRows; ++r) {
        for (int c = 0; c < kBadgeGlyphColumns; ++c) {
          if (glyph->rows[r][c] == '#') {
            // For "42" the first column is 12, so the 2 at index 1 starts at 12 + 4 * 1 = 16.
            expected.emplace(first_column + 4 * static_cast<int>(i) + c, 11 + r);
          }
        }
      }
    }
    EXPECT_EQ(text_pixels(render_badge_image(text)), expected) << text;
  }
}

// "a1" is laid out as two characters from column 12: the unknown one leaves 12 to 14 blank and the
// 1 still lands on 16 to 18.
TEST(RenderBadgeImage, UnknownCharactersKeepTheirPlace) {
  EXPECT_EQ(text_columns(render_badge_image("a1")), range(16, 18));
  EXPECT_EQ(text_columns(render_badge_image("1a")), range(12, 14));
}

// Forty characters need 4 * 40 - 1 = 159 columns, far more than the 32 there are, so cells outside
// the picture must be dropped rather than written elsewhere.
TEST(RenderBadgeImage, ClipsTextWiderThanThePicture) {
  const BadgeImage image = render_badge_image(std::string(40, '8'));
  EXPECT_EQ(count_pixels(image).other, 0);
  EXPECT_EQ(pixel_at(image, 0, 0), Pixel::Transparent);
}

}  // namespace
}  // namespace qv
