#include "varnel/theme.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace varnel;
using varnel_core::PixelBuffer;
using varnel_core::Rect;
using varnel_core::Transform;
using varnel_text::alpha_of;
using varnel_text::pack_premultiplied;

namespace {

Theme solid_theme() {
  Theme t;
  t.colours[0] = {10, 20, 30, 255};
  t.colours[4] = {1, 2, 3, 255};
  return t;
}

// Columns holding any painted pixel, as [first, last]; {-1, -1} when nothing is painted.
std::pair<int, int> painted_columns(const PixelBuffer& b) {
  int first = -1, last = -1;
  for (std::uint32_t x = 0; x < b.width(); ++x) {
    for (std::uint32_t y = 0; y < b.height(); ++y) {
      if (b.view().at(x, y) == 0) continue;
      if (first < 0) first = static_cast<int>(x);
      last = static_cast<int>(x);
    }
  }
  return {first, last};
}

}  // namespace

TEST(ThemeTest, CurrentStartsAsTheDefaults) {
  EXPECT_EQ(theme::current(), Theme{});
  EXPECT_EQ(theme::current().colours[0], (Rgba8{24, 24, 27, 255}));
  EXPECT_EQ(theme::current().colours[5], (Rgba8{255, 255, 255, 18}));
}

TEST(ThemeTest, WithMakesTheThemeCurrentAndReturnsTheCallbacksResult) {
  const Theme solid = solid_theme();
  const int result = theme::with(solid, [&] {
    EXPECT_EQ(theme::current(), solid);
    EXPECT_EQ(theme::color(0), varnel_core::Color::rgba8(10, 20, 30, 255));
    // Nested: the inner theme wins inside, the outer is back after.
    theme::with(Theme{}, [] { EXPECT_EQ(theme::current(), Theme{}); });
    EXPECT_EQ(theme::current(), solid);
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(theme::current(), Theme{});
}

TEST(ThemeTest, WithRestoresThePreviousThemeWhenTheCallbackThrows) {
  EXPECT_THROW(theme::with(solid_theme(), []() -> int { throw std::runtime_error("drawing stopped"); }),
               std::runtime_error);
  EXPECT_EQ(theme::current(), Theme{});
}

TEST(ThemeTest, CurrentThemeIsPerThread) {
  theme::with(solid_theme(), [] {
    Theme seen = solid_theme();
    std::thread([&seen] { seen = theme::current(); }).join();
    EXPECT_EQ(seen, Theme{});
  });
}

// The glyph spans cx +- b plus the round cap (0.7 units); drawn at scale 4 to measure b.
TEST(ThemeTest, CloseGlyphHalfSizeIsAFifthOfTheShorterSideButAtLeastTwoAndAHalf) {
  struct Case { Rect rect; float b; };
  const Case kCases[] = {
      {{0, 0, 40, 40}, 8.0f},
      {{0, 5, 40, 30}, 6.0f},
      {{0, 15, 40, 10}, 2.5f},  // 0.2 x 10 = 2 would be too small
      {{18, 18, 4, 4}, 2.5f},   // a tiny button keeps a legible glyph
  };
  const float s = 4.0f;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.b);
    PixelBuffer target(160, 160);
    theme::draw_close(target.view(), c.rect, false, Transform::scale_translate(s, 0.0f, 0.0f));
    const float cx = c.rect.x + c.rect.width / 2.0f;
    const auto [first, last] = painted_columns(target);
    // Anti-aliasing may leave the outermost sliver (under a pixel) unpainted.
    EXPECT_NEAR(static_cast<float>(first), (cx - c.b - 0.7f) * s, 1.0f);
    EXPECT_NEAR(static_cast<float>(last) + 1.0f, (cx + c.b + 0.7f) * s, 1.0f);
  }
}

TEST(ThemeTest, CloseButtonColoursFollowHoverAndTheCurrentTheme) {
  const Rect rect{0, 0, 20, 20};
  struct Case { bool hovered; Theme theme; std::uint32_t corner; std::uint32_t on_stroke; };
  const Case kCases[] = {
      {false, Theme{}, 0, pack_premultiplied(180, 180, 186, 255)},
      {true, Theme{}, pack_premultiplied(18, 18, 18, 18), pack_premultiplied(237, 237, 237, 255)},
      {false, solid_theme(), 0, pack_premultiplied(1, 2, 3, 255)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.hovered);
    PixelBuffer target(60, 60);
    // Scale 2: the stroke is 2.8 pixels wide, so pixels on its centre line are fully covered.
    theme::with(c.theme, [&] { theme::draw_close(target.view(), rect, c.hovered, Transform::scale_translate(2, 0, 0)); });
    EXPECT_EQ(target.view().at(20, 3), c.corner);   // the hover box, away from the glyph
    EXPECT_EQ(target.view().at(15, 15), c.on_stroke);  // on the diagonal, halfway to its end
    EXPECT_EQ(target.view().at(40, 20), 0u);  // just outside the button
    EXPECT_EQ(target.view().at(20, 40), 0u);
  }
}
