/*
 * Checks that Lettering::shared() gives one glyph cache per thread, and that a Lettering built
 * separately from the same font bytes measures and draws alike.
 */
#include "varnel/lettering.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace varnel;

TEST(LetteringTest, SharedLetteringIsOnePerThread) {
  const Lettering a = Lettering::shared();
  const Lettering b = Lettering::shared();
  EXPECT_TRUE(a.shares_with(b));
  EXPECT_EQ(a.face().id(), 0u);
  // Glyphs measured through one holder are cached for every holder.
  const std::size_t before = b.cached_glyphs();
  a.width("\xE2\x82\xAC", 11.0f, 1.0f);  // a glyph no other test uses: the euro sign
  EXPECT_EQ(b.cached_glyphs(), before + 1);

  // Starts as true, so the check below also fails if the thread never sets it.
  bool same_on_other_thread = true;
  std::thread([&] { same_on_other_thread = Lettering::shared().shares_with(a); }).join();
  EXPECT_FALSE(same_on_other_thread);
}

TEST(LetteringTest, MeasuresAndDrawsWithTheEmbeddedFaceAndItsMetrics) {
  const Lettering shared = Lettering::shared();
  const Lettering own(varnel_text::Face(varnel_text::jost_medium_bytes(), 0));
  EXPECT_FALSE(own.shares_with(shared));
  // Metrics grow with the size: 1.07 * 11 = 11.77 up, and 0.375 * 11 = 4.125 down, negative below
  // the baseline.
  EXPECT_FLOAT_EQ(shared.line_metrics(11.0f).ascent, 11.77f);
  EXPECT_FLOAT_EQ(shared.line_metrics(11.0f).descent, -4.125f);
  EXPECT_EQ(shared.width("Tessik", 11.0f, 2.0f), own.width("Tessik", 11.0f, 2.0f));

  varnel_core::PixelBuffer a(80, 20), b(80, 20);
  const varnel_text::Rgba white{1, 1, 1, 1};
  const float end = shared.draw(a.view(), "Tessik", white, 11.0f, varnel_core::Transform{}, 2.0f, 14.0f);
  EXPECT_FLOAT_EQ(end, 2.0f + own.width("Tessik", 11.0f, 1.0f));
  // The clip is the whole 80 x 20 buffer and cuts nothing off.
  own.draw_clipped(b.view(), "Tessik", white, 11.0f, varnel_core::Transform{}, 2.0f, 14.0f,
                   varnel_text::ClipEdges{0, 0, 80, 20});
  EXPECT_TRUE(a == b);
}
