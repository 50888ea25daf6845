// The faceplate leaves the display wells plain (the live displays draw there) and the bottom-
// left corner bare (the build badge goes there).
#include "support.hpp"

#include <gtest/gtest.h>

using namespace asset_gen;
using namespace asset_gen::test_support;
namespace fp = tessik::faceplate;

TEST(FaceplateArtTest, DisplayWellsArePlainAndTheBadgeCornerIsBare) {
  Painter p(fp::kWidth, fp::kHeight, 1.0);
  draw_faceplate(p, jost());
  for (std::uint16_t band = 0; band < fp::kBands; ++band) {
    const Area d = band_area(band, fp::kDisplay);
    const Rgba first = pixel(p, static_cast<int>(d.x), static_cast<int>(d.y));
    for (int y = static_cast<int>(d.y); y < static_cast<int>(d.bottom()); ++y)
      for (int x = static_cast<int>(d.x); x < static_cast<int>(d.right()); ++x) {
        const Rgba q = pixel(p, x, y);
        ASSERT_TRUE(q.r == first.r && q.g == first.g && q.b == first.b) << band << " at " << x << "," << y;
      }
  }
  // Only the dark chassis (brushed, so a little uneven) where the build badge goes.
  for (int y = 671; y < 700; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_LT(luminance(pixel(p, x, y)), 40) << x << "," << y;
}
