/*
 * Checks the choice of a fixed zoom step, first from a plain scale and then from a window size
 * compared with the size at zoom 1.
 */
#include "varnel_host_native/embedded_window.hpp"

#include <gtest/gtest.h>

#include <cmath>

using varnel_host_native::nearest_zoom;
using varnel_host_native::zoom_for_size;

TEST(ZoomTest, NearestZoomKeepsTheSmallerStepOnATie) {
  struct Case {
    float s;
    float zoom;
  };
  // Ties such as 1.75, midway between 1.5 and 2.0, are exact in binary, so they really test the
  // tie rule. Values beyond the ends, even negative ones, take the end step.
  const Case kCases[] = {
      {1.125f, 1.0f},  // halfway between 1.0 and 1.25
      {1.375f, 1.25f}, {1.75f, 1.5f}, {0.875f, 0.75f},
      {0.5f, 0.75f},   {3.0f, 2.0f},  {1.2f, 1.25f},  {1.0f, 1.0f},
      {-1.0f, 0.75f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(nearest_zoom(c.s), c.zoom);
  }
}

TEST(ZoomTest, ZoomForSizeUsesTheGeometricMeanOfBothRatios) {
  struct Case {
    float w, h;
    float zoom;
  };
  const Case kCases[] = {
      {1458, 1050, 1.5f}, {972, 700, 1.0f},  {1944, 1400, 2.0f}, {729, 525, 0.75f},
      {1000, 1000, 1.25f},  // sqrt(1.029 × 1.429) ≈ 1.21
      {100, 100, 0.75f},    {1458, 0, 0.75f},  // a zero height gives ratio 0
      {2000, 700, 1.5f},    // sqrt(2.06) ≈ 1.43
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    EXPECT_EQ(zoom_for_size(972, 700, c.w, c.h), c.zoom);
  }
  // A ratio that is not finite falls back to 1.0, not to an end step.
  EXPECT_EQ(zoom_for_size(972, 700, std::nanf(""), 700), 1.0f);
  EXPECT_EQ(zoom_for_size(0, 0, 972, 700), 1.0f);  // infinite ratio
}
