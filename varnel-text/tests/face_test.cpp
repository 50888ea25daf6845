#include "varnel_text/face.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

using namespace varnel_text;

namespace {

const Face& jost() {
  static const Face face(jost_medium_bytes(), 0);
  return face;
}

}  // namespace

// Tests run in the module folder; the library must carry the vendored file byte for byte.
TEST(FaceTest, EmbeddedBytesAreTheVendoredFont) {
  std::ifstream file("../third_party/fonts/Jost-Medium.ttf", std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto embedded = jost_medium_bytes();
  ASSERT_EQ(embedded.size(), expected.size());
  EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), expected.begin()));
}

TEST(FaceTest, LineMetricsScaleTheFontsAscenderAndDescender) {
  EXPECT_EQ(jost().units_per_em(), 1000.0f);
  struct Case { float size; float ascent; float descent; };
  const Case kCases[] = {{11.0f, 11.77f, -4.125f}, {22.0f, 23.54f, -8.25f}, {1000.0f, 1070.0f, -375.0f}, {0.0f, 0.0f, 0.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    const LineMetrics m = jost().line_metrics(c.size);
    EXPECT_FLOAT_EQ(m.ascent, c.ascent);
    EXPECT_FLOAT_EQ(m.descent, c.descent);
  }
}

// Jost* ships its kerning in GPOS only; without a legacy table every pair kerns by 0.
TEST(FaceTest, FontWithoutKerningTableKernsNothing) {
  EXPECT_FALSE(jost().has_kerning());
  EXPECT_EQ(jost().kerning(U'A', U'V'), 0.0f);
  EXPECT_EQ(jost().kerning(U'T', U'o'), 0.0f);
}

TEST(FaceTest, AdvanceIsUnhintedAndLinearInSize) {
  const Glyph at11 = jost().rasterise(U'A', 11.0f);
  const Glyph at22 = jost().rasterise(U'A', 22.0f);
  const Glyph at1000 = jost().rasterise(U'A', 1000.0f / 64.0f);  // exact in binary
  EXPECT_GT(at11.advance, 0.0f);
  EXPECT_FLOAT_EQ(at22.advance, 2.0f * at11.advance);
  // The advance in font units is an integer, so at 1000 px it is a whole number of pixels.
  const float units = jost().rasterise(U'A', 1000.0f).advance;
  EXPECT_EQ(units, std::round(units));
  EXPECT_FLOAT_EQ(at1000.advance, units / 64.0f);
}

TEST(FaceTest, BitmapHoldsWidthTimesHeightCoverageBytesAroundTheBaseline) {
  const Glyph h = jost().rasterise(U'H', 40.0f);
  ASSERT_GT(h.width, 0u);
  ASSERT_GT(h.height, 0u);
  EXPECT_EQ(h.coverage.size(), std::size_t{h.width} * h.height);
  // A capital sits on the baseline: its bottom row is at (or a pixel around) y = 0, its top
  // near the cap height (about 0.7 em).
  EXPECT_GE(h.ymin, -1);
  EXPECT_LE(h.ymin, 0);
  EXPECT_NEAR(static_cast<float>(h.ymin) + static_cast<float>(h.height), 28.0f, 2.0f);
  // A descender reaches below the baseline.
  EXPECT_LT(jost().rasterise(U'p', 40.0f).ymin, -5);
  // The stems of an H are solid: some pixels are fully covered.
  EXPECT_NE(std::find(h.coverage.begin(), h.coverage.end(), std::uint8_t{255}), h.coverage.end());
}

TEST(FaceTest, CharacterOutsideTheFontGetsTheMissingGlyph) {
  const Glyph a = jost().rasterise(U'\uE000', 20.0f);  // private use: not in Jost*
  const Glyph b = jost().rasterise(U'\U0001F600', 20.0f);
  EXPECT_EQ(a.coverage, b.coverage);
  EXPECT_EQ(a.advance, b.advance);
  EXPECT_NE(a.coverage, jost().rasterise(U'A', 20.0f).coverage);
}

TEST(FaceTest, SizeZeroGivesNoPixels) {
  const Glyph g = jost().rasterise(U'A', 0.0f);
  EXPECT_EQ(g.width, 0u);
  EXPECT_EQ(g.height, 0u);
  EXPECT_TRUE(g.coverage.empty());
  EXPECT_EQ(g.advance, 0.0f);
}

TEST(FaceDeathTest, FontThatWontParseStopsWithItsId) {
  const std::vector<std::uint8_t> garbage(256, 'x');
  EXPECT_DEATH(Face(garbage, 7), "embedded font 7 won't parse: unknown file format");
}
