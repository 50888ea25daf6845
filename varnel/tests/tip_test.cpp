/*
 * Checks where a tooltip lands, how wide it is and which pixels it paints. Each test builds a Tip
 * from a text, an anchor rectangle, a frame size and a scale, then reads its rectangle or draws it
 * into a zeroed buffer and inspects single pixels. Geometry is in unscaled units; the transform
 * passed to draw applies the scale, so drawing tests use the same scale for both. The fixture
 * supplies the lettering and the expected width.
 */
#include "varnel/tip.hpp"

#include "varnel/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;
using varnel_core::PixelBuffer;
using varnel_core::Rect;
using varnel_core::Transform;
using varnel_text::pack_premultiplied;

namespace {

constexpr float kFrameW = 972.0f, kFrameH = 700.0f;
// Line box at size 11: ascent 11.77, descent -4.125, plus 3 units above and below.
constexpr float kHeight = 11.77f + 4.125f + 6.0f;

class TipTest : public ::testing::Test {
 protected:
  // The 12 is 6 units of padding on each side, matching the text origin expected at rect.x + 6.
  float width(const char* text, float scale = 1.0f) const { return lettering.width(text, 11.0f, scale) + 12.0f; }
  Lettering lettering = Lettering::shared();
};

}  // namespace

TEST_F(TipTest, PlacementKeepsTheTipBesideItsAnchorAndInsideTheFrame) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const char* const kShort = "Gain";
  const char* const kLong = "Crossover frequency between the low and the middle band";
  const float ws = width(kShort), wl = width(kLong);
  struct Case { const char* name; const char* text; Rect anchor; float frame_h; float x, y; };
  // In the first row the anchor's centre is 100 + 40 / 2 = 120 and its bottom is 120, so a gap of
  // 4 puts the tip at y = 124. The two bottom-margin rows straddle the limit of 2: 2.01 units left
  // below the tip keep it there, 1.99 flip it to 650 - 4 - kHeight.
  const Case kCases[] = {
      {"below, centred", kShort, {100, 100, 40, 20}, kFrameH, 120 - ws / 2, 124},
      {"just fits above the bottom margin", kShort, {100, 650, 40, 20}, 674 + kHeight + 2.01f, 120 - ws / 2, 674},
      {"just misses the bottom margin", kShort, {100, 650, 40, 20}, 674 + kHeight + 1.99f, 120 - ws / 2, 646 - kHeight},
      {"near the bottom: above", kShort, {100, 680, 40, 16}, kFrameH, 120 - ws / 2, 680 - 4 - kHeight},
      {"no room either way: 2 from the top", kShort, {100, 5, 40, 10}, 30, 120 - ws / 2, 2},
      {"near the right edge: ends 2 inside", kLong, {940, 100, 20, 20}, kFrameH, kFrameW - 2 - wl, 124},
      {"near the left edge: starts at 2", kShort, {0, 100, 6, 20}, kFrameH, 2, 124},
      {"NaN anchor: pushed from the right, below the top margin", kShort, {nan, nan, 10, 10}, kFrameH, kFrameW - 2 - ws, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Tip tip(c.text, c.anchor, lettering, kFrameW, c.frame_h, 1.0f);
    const Rect r = tip.rect();
    EXPECT_FLOAT_EQ(r.x, c.x);
    EXPECT_NEAR(r.y, c.y, 1e-4f);
    // Comparing pointers is enough here, because the table stores kShort and kLong themselves.
    EXPECT_FLOAT_EQ(r.width, c.text == kShort ? ws : wl);
    EXPECT_NEAR(r.height, kHeight, 1e-4f);
    EXPECT_FLOAT_EQ(tip.text_origin().first, r.x + 6);
    EXPECT_NEAR(tip.text_origin().second, r.y + 3 + 11.77f, 1e-4f);
    EXPECT_FALSE(tip.opaque().has_value());
  }
}

TEST_F(TipTest, TextWiderThanTheFrameStartsAtTheLeftMargin) {
  // The right-hand limit, 100 - 2 - width, drops below 2 once the width exceeds 96, so this fails
  // if the right margin is applied last.
  const Tip tip("A tooltip far too long for a narrow frame", Rect{50, 10, 10, 10}, lettering, 100, kFrameH, 1.0f);
  EXPECT_EQ(tip.rect().x, 2.0f);
}

TEST_F(TipTest, WidthIsMeasuredAtTheDrawingScale) {
  const Tip tip("Band mix", Rect{10, 10, 10, 10}, lettering, kFrameW, kFrameH, 1.5f);
  EXPECT_FLOAT_EQ(tip.rect().width, width("Band mix", 1.5f));
}

// The anchor pins the tip to x = 2, y = 24, so its edges fall on whole pixels at each scale.
// Then the outline is exactly the outermost pixel row and column, the pixel inside is the
// background, and the pixel outside is untouched.
TEST_F(TipTest, OutlineIsOnePhysicalPixelAtEveryZoom) {
  for (const float s : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(s);
    Tip tip("Mix", Rect{0, 10, 4, 10}, lettering, kFrameW, kFrameH, s);
    // The pixel positions below are derived from these two values, so a mismatch ends the test at
    // once.
    ASSERT_EQ(tip.rect().x, 2.0f);
    ASSERT_EQ(tip.rect().y, 24.0f);
    PixelBuffer target(static_cast<std::uint32_t>(80 * s), static_cast<std::uint32_t>(60 * s));
    tip.draw(target.view(), Transform::scale_translate(s, 0.0f, 0.0f));
    const std::uint32_t fill = pack_premultiplied(24, 24, 27, 255);
    // At scale 1.5 this gives left = 3 and top = 36, both exact.
    const auto left = static_cast<std::uint32_t>(2 * s), top = static_cast<std::uint32_t>(24 * s);
    const auto mid_y = static_cast<std::uint32_t>((24 + tip.rect().height / 2) * s);
    const auto mid_x = static_cast<std::uint32_t>(15 * s);  // clear of the corners, above the text
    EXPECT_EQ(target.view().at(left - 1, mid_y), 0u);
    EXPECT_NE(target.view().at(left, mid_y), 0u);
    EXPECT_NE(target.view().at(left, mid_y), fill);
    EXPECT_EQ(target.view().at(left + 1, mid_y), fill);
    EXPECT_EQ(target.view().at(mid_x, top - 1), 0u);
    EXPECT_NE(target.view().at(mid_x, top), fill);
    EXPECT_EQ(target.view().at(mid_x, top + 1), fill);
  }
}

TEST_F(TipTest, DrawsTheTextInThemeColourTwoOverThemeColourZero) {
  Theme custom;
  custom.colours[0] = {0, 0, 90, 255};
  custom.colours[2] = {250, 200, 0, 255};
  Tip tip("Il", Rect{0, 10, 4, 10}, lettering, kFrameW, kFrameH, 2.0f);
  PixelBuffer target(120, 120);
  // The tip was built outside this scope, so the custom colours appear only if they are looked up
  // while drawing.
  theme::with(custom, [&] { tip.draw(target.view(), Transform::scale_translate(2.0f, 0.0f, 0.0f)); });
  // Solid stems blend the text colour at full coverage over the opaque background.
  std::uint32_t solid_text = 0, background = 0;
  for (std::uint32_t w : target.words()) {
    solid_text += w == pack_premultiplied(250, 200, 0, 255);
    background += w == pack_premultiplied(0, 0, 90, 255);
  }
  EXPECT_GT(solid_text, 20u);
  EXPECT_GT(background, 200u);
  // Nothing of the text lies left of its origin's column minus the glyph's side bearing.
  const auto origin_x = static_cast<std::uint32_t>(tip.text_origin().first * 2.0f);
  for (std::uint32_t y = 0; y < 120; ++y) {
    // With the tip pinned at x = 2 the origin is (2 + 6) * 2 = 16, so columns 0 to 14 are checked
    // and column 15 is left as tolerance.
    for (std::uint32_t x = 0; x + 1 < origin_x; ++x) EXPECT_NE(target.view().at(x, y), pack_premultiplied(250, 200, 0, 255));
  }
}
