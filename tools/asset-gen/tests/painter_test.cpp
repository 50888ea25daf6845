// Painter: hairlines fill exactly one physical row at every scale, and centred text is centred
// on its anchor whatever its tracking.
#include "support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace asset_gen;
using namespace asset_gen::test_support;

TEST(PainterTest, HairlinesCoverExactlyOnePhysicalRow) {
  for (const double scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    Painter p(40, 40, scale);
    p.hline(2.0, 38.0, 10.3, rgb(255, 255, 255));
    int rows = 0;
    for (int y = 0; y < p.pixel_height(); ++y) {
      const int a = pixel(p, p.pixel_width() / 2, y).a;
      if (a != 0) {
        EXPECT_EQ(a, 255) << "row " << y << " is only partly covered";
        ++rows;
      }
    }
    EXPECT_EQ(rows, 1);
  }
}

TEST(PainterTest, CentredTextIsCentredOnItsAnchorDespiteTracking) {
  Painter p(200, 40, 2.0);
  p.set_font(jost());
  p.text("SMOOTHING", 100.0, 25.0, 10.0, 3.0, Align::Centre, rgb(255, 255, 255));
  int left = p.pixel_width(), right = -1;
  for (int y = 0; y < p.pixel_height(); ++y)
    for (int x = 0; x < p.pixel_width(); ++x)
      if (pixel(p, x, y).a > 0) left = std::min(left, x), right = std::max(right, x);
  ASSERT_GE(right, left);
  // Ink centre within two physical pixels of the anchor (side bearings differ a little).
  EXPECT_NEAR((left + right + 1) / 2.0, 200.0, 2.0);
}
