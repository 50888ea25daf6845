#include "varnel_text/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace varnel_text;

namespace {

constexpr Rgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};

class TextTest : public ::testing::Test {
 protected:
  static const Face& face() {
    static const Face f(jost_medium_bytes(), 0);
    return f;
  }
  TextStyle style(Rgba colour = kWhite, float size = 11.0f) const { return TextStyle{face(), colour, size}; }

  // The target pixel of a glyph's bitmap pixel (gx, gy), by the placement rule: left column at
  // round(pen x) + xmin, top row at baseline - ymin - height.
  static std::pair<std::int64_t, std::int64_t> place(const Glyph& g, float pen_x, std::int64_t baseline,
                                                     std::uint32_t gx, std::uint32_t gy) {
    return {std::llround(pen_x) + g.xmin + gx, baseline - g.ymin - std::int64_t{g.height} + gy};
  }

  Text text;
};

std::uint32_t count_painted(const PixelBuffer& b) {
  std::uint32_t n = 0;
  for (std::uint32_t w : b.words()) n += w != 0;
  return n;
}

}  // namespace

TEST(TextSizeKeyTest, QuarterPixelsRoundHalfAwayFromZeroAndSaturate) {
  struct Case { float pixels; std::uint32_t key; };
  const Case kCases[] = {
      {12.0f, 48},   {12.1f, 48},  {12.2f, 49},   {12.125f, 49},  // 48.5 rounds up, not to even
      {12.375f, 50}, {0.1f, 0},    {0.125f, 1},   {0.0f, 0},
      {-1.0f, 0},    {-0.1f, 0},   {1.0e20f, std::numeric_limits<std::uint32_t>::max()},
      {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), std::numeric_limits<std::uint32_t>::max()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pixels);
    EXPECT_EQ(Text::size_key(c.pixels), c.key);
  }
}

TEST_F(TextTest, SizesWithTheSameQuarterPixelShareOneCachedGlyph) {
  const Glyph* at12 = &text.glyph(face(), U'A', 12.0f);
  EXPECT_EQ(&text.glyph(face(), U'A', 12.1f), at12);
  EXPECT_EQ(text.cached(), 1u);
  // 12.2 px is key 49: rasterised at 12.25 px, so its advance is that of 12.25 px.
  const Glyph& at1225 = text.glyph(face(), U'A', 12.2f);
  EXPECT_NE(&at1225, at12);
  EXPECT_EQ(text.cached(), 2u);
  EXPECT_FLOAT_EQ(at1225.advance, face().rasterise(U'A', 12.25f).advance);
  EXPECT_FLOAT_EQ(at12->advance, face().rasterise(U'A', 12.0f).advance);
}

TEST_F(TextTest, CacheKeepsGlyphsAcrossDrawsAndTellsFacesApartById) {
  PixelBuffer target(200, 40);
  text.draw(target.view(), "abba cab", style(), Transform{}, 2.0f, 20.0f);
  EXPECT_EQ(text.cached(), 4u);  // a, b, space, c
  const Glyph* a = &text.glyph(face(), U'a', 11.0f);
  for (int i = 0; i < 50; ++i) text.draw(target.view(), "cabbage", style(), Transform{}, 2.0f, 20.0f);
  EXPECT_EQ(text.cached(), 6u);  // + g, e
  EXPECT_EQ(&text.glyph(face(), U'a', 11.0f), a);  // references survive the cache growing
  // A second face (even with the same font) has its own entries.
  const Face other(jost_medium_bytes(), 3);
  text.width(other, "ab", 11.0f, 1.0f);
  EXPECT_EQ(text.cached(), 8u);
}

TEST_F(TextTest, WidthSumsAdvancesAtTheScaledSizeDividedByScale) {
  EXPECT_EQ(text.width(face(), "", 11.0f, 2.0f), 0.0f);
  EXPECT_FLOAT_EQ(text.width(face(), "A", 11.0f, 2.0f), text.glyph(face(), U'A', 22.0f).advance / 2.0f);
  // The scaled size is snapped to quarter pixels: 11 x 1.5 = 16.5 px.
  const float word = text.width(face(), "AVATAR", 11.0f, 1.5f);
  float sum = 0.0f;
  for (char32_t c : std::u32string(U"AVATAR")) sum += face().rasterise(c, 16.5f).advance;
  EXPECT_FLOAT_EQ(word, sum / 1.5f);  // no kerning: AV and VA add nothing
  // Multi-byte characters are one glyph each.
  EXPECT_FLOAT_EQ(text.width(face(), "\xC3\xA9", 11.0f, 1.0f), face().rasterise(U'\u00E9', 11.0f).advance);
}

// Opaque white over transparent pixels leaves exactly the coverage in every byte, so the alpha
// plane must be each bitmap at its placed position (pen rounded half away from zero).
TEST_F(TextTest, GlyphsLandWherePlacementRuleSays) {
  struct Case { float x, y; Transform t; };
  const Case kCases[] = {
      {2.5f, 20.5f, Transform{}},                                // halves round away from zero
      {3.49f, 19.4f, Transform{}},
      {1.25f, 17.25f, Transform::scale_translate(2.0f, 5.0f, -3.0f)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    PixelBuffer target(120, 60);
    const std::string word = "Hi!";
    const float end = text.draw(target.view(), word, style(), c.t, c.x, c.y);
    PixelBuffer expected(120, 60);
    float pen = c.x * c.t.sx + c.t.tx;
    const std::int64_t baseline = std::llround(c.y * c.t.sx + c.t.ty);
    for (char ch : word) {
      const Glyph& g = text.glyph(face(), static_cast<char32_t>(ch), 11.0f * c.t.sx);
      for (std::uint32_t gy = 0; gy < g.height; ++gy) {
        for (std::uint32_t gx = 0; gx < g.width; ++gx) {
          const std::uint8_t k = g.coverage[gy * g.width + gx];
          if (k == 0) continue;
          const auto [px, py] = place(g, pen, baseline, gx, gy);
          ASSERT_TRUE(px >= 0 && px < 120 && py >= 0 && py < 60);
          expected.view().at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)) = pack_premultiplied(k, k, k, k);
        }
      }
      pen += g.advance;
    }
    EXPECT_TRUE(target == expected);
    EXPECT_FLOAT_EQ(end, c.x + text.width(face(), word, 11.0f, c.t.sx));
  }
}

// Pixels under a solid stem (coverage 255) show the quantised colour blended over known bytes.
TEST_F(TextTest, FullCoverageBlendsQuantisedColourOverTheTarget) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case { Rgba colour; std::uint32_t under; std::uint32_t expected; };
  const Case kCases[] = {
      {{0.2f, 0.4f, 0.6f, 1.0f}, 0, pack_premultiplied(51, 102, 153, 255)},              // x 255 + 0.5, truncated
      {{1.0f, 1.0f, 1.0f, 0.5f}, 0, pack_premultiplied(128, 128, 128, 128)},             // premultiplied first
      {{1.0f, 1.0f, 1.0f, 0.5f}, pack_premultiplied(100, 50, 0, 255), pack_premultiplied(178, 153, 128, 255)},
      {{3.0f, -1.0f, inf, 0.5f}, 0, pack_premultiplied(128, 0, 0, 128)},                 // limited; inf x 0.5 -> 0
      {{2.0f, 0.0f, 0.0f, 1.0f}, 0, pack_premultiplied(255, 0, 0, 255)},
      {{1.0f, 1.0f, 1.0f, 0.0f}, pack_premultiplied(10, 20, 30, 40), pack_premultiplied(10, 20, 30, 40)},
      // A target pixel with colour above alpha comes out premultiplied again.
      {{1.0f, 1.0f, 1.0f, 0.5f}, pack_premultiplied(200, 0, 0, 100), pack_premultiplied(178, 128, 128, 178)},
  };
  const Glyph& stem = text.glyph(face(), U'I', 12.0f);
  std::uint32_t gx = 0, gy = 0;
  while (stem.coverage[gy * stem.width + gx] != 255) {
    if (++gx == stem.width) gx = 0, ++gy;
    ASSERT_LT(gy, stem.height);
  }
  const auto [px, py] = place(stem, 10.0f, 30, gx, gy);
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.colour.r << " " << c.colour.a);
    PixelBuffer target(40, 40);
    std::fill(target.words().begin(), target.words().end(), c.under);
    text.draw(target.view(), "I", style(c.colour, 12.0f), Transform{}, 10.0f, 30.0f);
    EXPECT_EQ(target.view().at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)), c.expected);
  }
}

// Half-transparent text over every kind of premultiplied background, including partial
// coverage on the glyph edges, must stay premultiplied.
TEST_F(TextTest, BlendNeverLeavesAColourByteAboveAlpha) {
  const Rgba kColours[] = {{1.0f, 1.0f, 1.0f, 0.5f}, {1.0f, 0.2f, 0.9f, 0.5f}, {0.93f, 0.93f, 0.93f, 0.37f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  const std::uint32_t kUnder[] = {0, pack_premultiplied(0, 0, 0, 255), pack_premultiplied(255, 255, 255, 255),
                                  pack_premultiplied(60, 20, 90, 90), pack_premultiplied(1, 1, 1, 1),
                                  pack_premultiplied(128, 0, 128, 128)};
  for (const Rgba& colour : kColours) {
    for (std::uint32_t under : kUnder) {
      SCOPED_TRACE(testing::Message() << colour.g << " " << colour.a << " under " << std::hex << under);
      PixelBuffer target(160, 30);
      std::fill(target.words().begin(), target.words().end(), under);
      text.draw(target.view(), "Quartz @&% gyp", style(colour, 13.3f), Transform{}, 1.3f, 20.0f);
      std::uint32_t changed = 0;
      for (std::uint32_t w : target.words()) {
        changed += w != under;
        ASSERT_LE(red_of(w), alpha_of(w));
        ASSERT_LE(green_of(w), alpha_of(w));
        ASSERT_LE(blue_of(w), alpha_of(w));
      }
      const bool white_on_white = under == pack_premultiplied(255, 255, 255, 255) && colour.r == 1.0f &&
                                  colour.g == 1.0f && colour.b == 1.0f;
      if (!white_on_white) {
        EXPECT_GT(changed, 100u);  // the text was really drawn
      }
    }
  }
}

TEST_F(TextTest, ClipCutsPixelsButNotTheEndPosition) {
  struct Case { const char* name; ClipEdges clip; };
  const Case kCases[] = {
      {"right edge through a glyph", {0.0f, 0.0f, 23.3f, 40.0f}},
      {"left edge through a glyph", {13.6f, 0.0f, 200.0f, 40.0f}},
      {"band through the middle", {0.0f, 14.5f, 200.0f, 18.5f}},
      {"beyond the target", {-50.0f, -50.0f, 500.0f, 500.0f}},
  };
  const Transform t = Transform::scale_translate(1.5f, 3.0f, 1.0f);
  PixelBuffer whole(150, 60);
  const float end = text.draw(whole.view(), "Wavy lines", style(), t, 4.0f, 20.0f);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PixelBuffer clipped(150, 60);
    EXPECT_EQ(text.draw_clipped(clipped.view(), "Wavy lines", style(), t, 4.0f, 20.0f, c.clip), end);
    const auto edge = [](float v, float s, float o) { return std::llround(v * s + o); };
    const std::int64_t c0 = edge(c.clip.left, 1.5f, 3.0f), c1 = edge(c.clip.right, 1.5f, 3.0f);
    const std::int64_t r0 = edge(c.clip.top, 1.5f, 1.0f), r1 = edge(c.clip.bottom, 1.5f, 1.0f);
    std::uint32_t inside_painted = 0;
    for (std::uint32_t y = 0; y < 60; ++y) {
      for (std::uint32_t x = 0; x < 150; ++x) {
        const bool inside = x >= c0 && x < c1 && y >= r0 && y < r1;
        ASSERT_EQ(clipped.view().at(x, y), inside ? whole.view().at(x, y) : 0u) << x << "," << y;
        inside_painted += inside && whole.view().at(x, y) != 0;
      }
    }
    EXPECT_GT(inside_painted, 0u);
  }
}

TEST_F(TextTest, TextOutsideTheClipRowsIsOnlyMeasured) {
  PixelBuffer whole(150, 200);
  const float end = text.draw(whole.view(), "far below", style(), Transform{}, 5.0f, 150.0f);
  EXPECT_GT(count_painted(whole), 0u);
  Text fresh;  // measuring must still fetch the glyphs
  PixelBuffer target(150, 200);
  EXPECT_EQ(fresh.draw_clipped(target.view(), "far below", style(), Transform{}, 5.0f, 150.0f, ClipEdges{0, 0, 150, 40}),
            end);
  EXPECT_EQ(count_painted(target), 0u);
  EXPECT_EQ(fresh.cached(), 9u);  // f a r space b e l o w
  // Wholly outside the target also draws nothing.
  PixelBuffer small(20, 20);
  EXPECT_EQ(text.draw(small.view(), "far below", style(), Transform{}, 5.0f, 150.0f), end);
  EXPECT_EQ(text.draw(small.view(), "far below", style(), Transform{}, 5.0f, -150.0f), end);
  EXPECT_EQ(count_painted(small), 0u);
}

TEST_F(TextTest, EmptyTextDrawsNothingAndEndsWhereItStarts) {
  PixelBuffer target(20, 20);
  EXPECT_EQ(text.draw(target.view(), "", style(), Transform::scale_translate(2.0f, 1.0f, 0.0f), 3.5f, 10.0f), 3.5f);
  EXPECT_EQ(count_painted(target), 0u);
}
