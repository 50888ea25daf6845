/*
 * Checks the badge font at two levels: the row masks that come back for single characters, and the
 * pixels that drawing leaves in small buffers. Geometry tests go through one helper that draws
 * white text on a fresh buffer and turns it into rows of '#' and '.', so an expected result can be
 * read as a picture. Tests about colour or double painting compare whole pixel words instead,
 * because a picture can't show how often or how strongly a pixel was painted.
 */
#include "varnel_text/pixel_font.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varnel_text;

namespace {

constexpr Rgba8 kWhite{255, 255, 255, 255};

// The painted pixels as rows of '#' (painted) and '.' (untouched).
std::vector<std::string> picture(const PixelBuffer& b) {
  std::vector<std::string> rows;
  for (std::uint32_t y = 0; y < b.height(); ++y) {
    std::string row;
    // Any non-zero word counts as painted, so this works for a visible colour on a buffer that
    // starts at zero; over a filled background every pixel would show as '#'.
    for (std::uint32_t x = 0; x < b.width(); ++x) row += b.view().at(x, y) != 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> draw_picture(std::string_view text, std::uint32_t width, std::uint32_t height, float p,
                                      const Transform& t = Transform{}, float x = 0.0f, float y = 0.0f) {
  PixelBuffer b(width, height);
  text::draw(b.view(), text, kWhite, t, x, y, p);
  return picture(b);
}

}  // namespace

// In a row mask 4 is the left column, 2 the middle and 1 the right, so the 2, 5 that open 'a' read
// ".#." and "#.#".
TEST(PixelFontTest, GlyphRowsFollowTheTable) {
  struct Case { char32_t ch; std::array<std::uint8_t, 5> rows; };
  // '*' (42) and '{' (123) sit directly outside the table's range of 43 to 122, so a bound that is
  // off by one shows up here.
  const Case kCases[] = {
      {U'+', {0, 2, 7, 2, 0}}, {U'-', {0, 0, 7, 0, 0}}, {U'.', {0, 0, 0, 0, 2}}, {U'/', {1, 1, 2, 4, 4}},
      {U'0', {7, 5, 5, 5, 7}}, {U'4', {5, 5, 7, 1, 1}}, {U'9', {7, 5, 7, 1, 7}}, {U':', {0, 2, 0, 2, 0}},
      {U'a', {2, 5, 7, 5, 5}}, {U'g', {3, 4, 5, 5, 3}}, {U'm', {5, 7, 7, 5, 5}}, {U'q', {2, 5, 5, 6, 3}},
      {U's', {3, 4, 2, 1, 6}}, {U'w', {5, 5, 7, 7, 5}}, {U'z', {7, 1, 2, 4, 7}}, {U'Z', {7, 1, 2, 4, 7}},
      {U'M', {5, 7, 7, 5, 5}},
      // Blank: inside the range without a glyph, and outside it on both sides.
      {U',', {}}, {U';', {}}, {U'@', {}}, {U'_', {}}, {U'*', {}}, {U' ', {}}, {U'{', {}}, {U'\u00E9', {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.ch));
    EXPECT_EQ(text::pixel_glyph(c.ch), c.rows);
  }
  // Capitals have codes inside the table's range but blank slots there, so without the folding
  // they would vanish silently.
  for (char32_t c = U'A'; c <= U'Z'; ++c) EXPECT_EQ(text::pixel_glyph(c), text::pixel_glyph(c + 32));
}

TEST(PixelFontTest, VersionLabelDrawsGlyphByGlyphFourUnitsApart) {
  const std::vector<std::string> expected = {
      "#.#.###.....###.....###.....",
      "#.#.#.#.......#.....#.#.....",
      "#.#.#.#.....###.....#.#.....",
      "#.#.#.#.....#.......#.#.....",
      ".#..###..#..###..#..###.....",
  };
  // Six characters fill 24 columns; the last four must stay clear.
  EXPECT_EQ(draw_picture("v0.2.0", 28, 5, 1.0f), expected);
  // Capitals look like small letters; a space is a 4-unit gap; a two-byte character counts once.
  EXPECT_EQ(draw_picture("V0.2.0", 28, 5, 1.0f), expected);
  const std::vector<std::string> spaced = {
      "###.....#.#.",
      "..#.....#.#.",
      "###.....###.",
      "#.......#.#.",
      "###.....#.#.",
  };
  EXPECT_EQ(draw_picture("2 h", 12, 5, 1.0f), spaced);
  // The hex escape ends before H because H is not a hex digit; a letter from A to F there would be
  // read as part of it.
  EXPECT_EQ(draw_picture("2\xC3\xA9H", 12, 5, 1.0f), spaced);
}

TEST(PixelFontTest, SquaresScaleWithPixelSizeAndTransform) {
  // '1' at pixel size 1.5 through a scale of 2: 3 x 3 device squares, offset by the translation.
  const std::vector<std::string> expected = {
      ".........###......",
      ".........###......",
      ".........###......",
      "......######......",
      "......######......",
      "......######......",
      ".........###......",
      ".........###......",
      ".........###......",
      ".........###......",
      ".........###......",
      ".........###......",
      "......#########...",
      "......#########...",
      "......#########...",
  };
  // The left edge is 2 x 1 + 4 = 6 and each square adds 2 x 1.5 = 3, giving column edges 6, 9, 12
  // and 15; the top edge is 2 x 0.5 - 1 = 0.
  EXPECT_EQ(draw_picture("1", 18, 15, 1.5f, Transform::scale_translate(2.0f, 4.0f, -1.0f), 1.0f, 0.5f), expected);
}

// At 1.5 pixels per square and scale 1 squares cover whole pixels by their centres: columns
// 0 | 1 2 | 3 for the edges 0, 1.5, 3, 4.5. Shared edges must neither double-paint nor gap.
TEST(PixelFontTest, FractionalSquaresTileWithoutOverlapOrGap) {
  PixelBuffer b(6, 8);
  // Half alpha exposes overlap: one pass leaves alpha 128, a second would raise it to 128 + 64 =
  // 192. The row edges 0, 1.5, 3, 4.5, 6 and 7.5 become 0, 1, 3, 4, 6 and 7, so row 7 stays empty.
  text::draw(b.view(), "8", Rgba8{255, 0, 0, 128}, Transform{}, 0.0f, 0.0f, 1.5f);
  const std::uint32_t once = pack_premultiplied(128, 0, 0, 128);
  const std::vector<std::string> expected = {
      "####..", "#..#..", "#..#..", "####..", "#..#..", "#..#..", "####..", "......",
  };
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(b.view().at(x, y), expected[y][x] == '#' ? once : 0u);
    }
  }
}

TEST(PixelFontTest, PaintsSourceOverInTheStraightColour) {
  struct Case { Rgba8 colour; std::uint32_t under; std::uint32_t expected; };
  // In the second case 127 of 255 is kept, so blue falls to 127 while alpha returns to 128 + 127 =
  // 255. Alpha 0 must leave the word untouched.
  const Case kCases[] = {
      {{230, 230, 230, 255}, pack_premultiplied(0, 0, 0, 200), pack_premultiplied(230, 230, 230, 255)},
      {{255, 0, 0, 128}, pack_premultiplied(0, 0, 255, 255), pack_premultiplied(128, 0, 127, 255)},
      {{255, 255, 255, 128}, 0, pack_premultiplied(128, 128, 128, 128)},
      {{10, 20, 30, 0}, pack_premultiplied(1, 2, 3, 4), pack_premultiplied(1, 2, 3, 4)},
  };
  for (const Case& c : kCases) {
    PixelBuffer b(3, 5);
    std::fill(b.words().begin(), b.words().end(), c.under);
    // '.' has a single square, at column 1 of row 4, so the pixels to its left and above it must
    // keep the old word.
    text::draw(b.view(), ".", c.colour, Transform{}, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(b.view().at(1, 4), c.expected);
    EXPECT_EQ(b.view().at(0, 4), c.under);
    EXPECT_EQ(b.view().at(1, 3), c.under);
  }
}

TEST(PixelFontTest, DrawingPastTheTargetEdgesKeepsInside) {
  // The tail of "4" hangs off the right and bottom; "0" starts left of the target.
  const std::vector<std::string> expected = {
      "#.#.",
      "#.#.",
      "#.##",
      "#...",
  };
  // From x = -2 only the right column of '0' lands, in column 0; '4' starts at column 2 and loses
  // its right column, and the fifth row falls below the buffer.
  EXPECT_EQ(draw_picture("04", 4, 4, 1.0f, Transform{}, -2.0f, 0.0f), expected);
  // Here all edges clamp to the same limit, 4 across and 0 down, so every pixel range is empty.
  EXPECT_EQ(draw_picture("0", 4, 4, 1.0f, Transform{}, 50.0f, -50.0f), std::vector<std::string>(4, "...."));
}
