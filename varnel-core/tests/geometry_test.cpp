// Tests for Rect and PixelRect: half-open containment, outward rounding to pixels with
// saturating conversions, and pixel-rectangle intersection.
#include "varnel_core/geometry.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace varnel_core {

void PrintTo(const PixelRect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

}  // namespace varnel_core

namespace {

using varnel_core::PixelRect;
using varnel_core::Rect;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

static_assert(Rect{0, 0, 10, 10}.contains(0, 0), "containment is constant-evaluable");

TEST(RectTest, ContainmentIsHalfOpen) {
  const Rect r{10, 20, 30, 40};
  struct Case {
    float x, y;
    bool inside;
  };
  const Case kCases[] = {
      {10, 20, true},      // top-left corner
      {39.99f, 59.99f, true},
      {40, 30, false},     // right edge
      {20, 60, false},     // bottom edge
      {9.99f, 30, false},  // just left
      {20, 19.99f, false}, // just above
      {kNaN, 30, false},
      {20, kNaN, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(r.contains(c.x, c.y), c.inside);
  }
}

TEST(RectTest, EmptyRectContainsNothing) {
  EXPECT_FALSE((Rect{5, 5, 0, 10}.contains(5, 6)));
  EXPECT_FALSE((Rect{5, 5, 10, -1}.contains(6, 5)));
}

TEST(RectTest, ToPhysicalRoundsOutwardsAndSaturates) {
  struct Case {
    Rect rect;
    float scale;
    PixelRect expected;
  };
  const Case kCases[] = {
      {{0.4f, 0.4f, 1, 1}, 2, {0, 0, 3, 3}},         // 0.8..2.8 touches pixels 0, 1 and 2
      {{1, 2, 3, 4}, 1, {1, 2, 3, 4}},               // whole units stay as they are
      {{10, 10, 20, 20}, 1.5f, {15, 15, 30, 30}},
      {{10.5f, 0.25f, 1, 1}, 1, {10, 0, 2, 2}},      // half a pixel each side still counts
      {{-0.5f, -1.5f, 1, 1}, 1, {-1, -2, 2, 2}},     // floor, not truncation, below zero
      {{10, 10, 0, 5}, 1.5f, {15, 15, 0, 8}},        // zero width stays zero
      {{10, 0, -5, 1}, 1, {10, 0, 0, 1}},            // a negative span clamps to zero
      {{1, 1, 1, 1}, 0, {0, 0, 0, 0}},
      {{1, 1, 1, 1}, kNaN, {0, 0, 0, 0}},            // NaN converts to 0
      {{kNaN, 3, 4, 4}, 1, {0, 3, 0, 4}},
      {{1e10f, 0, 1, 1}, 1, {kMax, 0, 0, 1}},        // beyond i32: the limit
      {{-1e10f, -1e10f, 1, 1}, 1, {kMin, kMin, 0, 0}},
      // Edges at opposite limits: the width is computed without overflow.
      {{-1e10f, 0, 2e10f, 1}, 1, {kMin, 0, 4294967295u, 1}},
      {{0, 0, 972, 700}, 2, {0, 0, 1944, 1400}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.rect.x << ", " << c.rect.y << ", " << c.rect.width << ", "
                                      << c.rect.height << ") x " << c.scale);
    EXPECT_EQ(c.rect.to_physical(c.scale), c.expected);
  }
}

TEST(PixelRectTest, EmptyWhenEitherSideIsZero) {
  EXPECT_TRUE((PixelRect{5, 5, 0, 10}.is_empty()));
  EXPECT_TRUE((PixelRect{5, 5, 10, 0}.is_empty()));
  EXPECT_FALSE((PixelRect{-5, -5, 1, 1}.is_empty()));
}

TEST(PixelRectTest, IntersectionIsComputedOnTheEdges) {
  struct Case {
    PixelRect a, b;
    PixelRect expected;
  };
  const Case kCases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},      // one inside the other
      {{-10, -10, 15, 15}, {0, 0, 10, 10}, {0, 0, 5, 5}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {}},               // touching edges share no pixel
      {{0, 0, 10, 10}, {0, 10, 5, 5}, {}},
      {{0, 0, 10, 10}, {20, 20, 5, 5}, {}},
      {{0, 0, 10, 10}, {5, 5, 0, 3}, {}},                // an empty rectangle meets nothing
      {{kMax - 1, 0, 4294967295u, 4}, {kMax - 2, 1, 10, 10}, {kMax - 1, 1, 9, 3}},  // edges past i32
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.a.intersection(c.b), c.expected);
    EXPECT_EQ(c.b.intersection(c.a), c.expected);
  }
}

}  // namespace
