#include "varnel_core/scope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

using namespace varnel_core;

namespace {

// Sample i is sin(2 pi (i - 17.5) / period): the rising zero crossings fall halfway between
// samples 17 + k period and 18 + k period, so the trigger must answer 18 + k period.
std::vector<float> sine(std::size_t count, double period, float amplitude) {
  std::vector<float> s(count);
  for (std::size_t i = 0; i < count; ++i)
    s[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * (static_cast<double>(i) - 17.5) / period));
  return s;
}

}  // namespace

TEST(TriggerTest, FindsTheNewestArmedRisingCrossingOrTheNewestWindow) {
  std::vector<float> late_crossing(4096, -0.5f);
  late_crossing[100] = 0.5f;   // a crossing at 100
  late_crossing[3073] = 0.5f;  // a crossing at 3073 would start a window past the end

  std::vector<float> wiggle = sine(4096, 100.0, 0.005f);  // never dips below -0.01
  std::vector<float> real_then_wiggle = wiggle;
  real_then_wiggle[499] = -0.5f;  // a dip that arms, and the crossing at 500 that fires
  real_then_wiggle[500] = 0.25f;

  struct Case { const char* name; std::vector<float> samples; std::size_t window; float level; std::size_t expected; };
  const Case kCases[] = {
      {"silence gives the newest window", std::vector<float>(4096, 0.0f), 1024, 0.01f, 3072},
      {"a sine gives its last rising crossing at or before 3072", sine(4096, 100.0, 0.5f), 1024, 0.01f, 3018},
      {"another period", sine(4096, 64.0, 1.0f), 1024, 0.01f, 3026},
      {"crossings without a dip below -level do not count", wiggle, 1024, 0.01f, 3072},
      {"only an armed crossing counts", real_then_wiggle, 1024, 0.01f, 500},
      {"a crossing past the last start is not used", late_crossing, 1024, 0.01f, 100},
      {"no longer than the window", std::vector<float>(1024, 1.0f), 1024, 0.01f, 0},
      {"shorter than the window", std::vector<float>(10, 1.0f), 1024, 0.01f, 0},
      {"an empty window never reads past the end", {-1.0f, 1.0f, -1.0f, 1.0f}, 0, 0.01f, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trigger(c.samples, c.window, c.level), c.expected);
  }
}

namespace {

const Color kTrace = Color::rgba8(226, 38, 46);
const Color kBlue = Color::rgba8(0, 0, 255);

std::uint32_t painted(Color c) {
  PixelBuffer one(1, 1);
  Canvas(one.view()).fill_rect({0, 0, 1, 1}, c, Transform{});
  return one.view().at(0, 0);
}

}  // namespace

TEST(ScopeTest, DrawsLevelSamplesAtTheirHeightWithHalfALineOfMargin) {
  // A 10 x 10 scope with a 2-unit trace: k = (5 - 2) / range pixels per unit, so these traces
  // are horizontal lines covering exactly two pixel rows.
  struct Case { const char* name; std::vector<float> samples; float range; std::set<std::uint32_t> rows; };
  const Case kCases[] = {
      {"no samples: a flat line through the middle", {}, 1.0f, {4, 5}},
      {"full scale up", {1.0f, 1.0f, 1.0f}, 1.0f, {1, 2}},
      {"clamped to the range", {4.0f, 9.0f}, 1.0f, {1, 2}},
      {"full scale down", {-1.0f, -1.0f}, 1.0f, {7, 8}},
      {"clamped below", {-9.0f, -9.0f}, 1.0f, {7, 8}},
      {"a wider range", {1.0f, 1.0f}, 3.0f, {3, 4}},
      {"zero", {0.0f, 0.0f}, 1.0f, {4, 5}},
      {"a zero range draws the middle", {0.7f, 0.7f}, 0.0f, {4, 5}},
      {"a single sample is a path of one point", {1.0f}, 1.0f, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopeStyle style;
    style.width = 2.0f;
    style.range = c.range;
    Scope scope(std::make_shared<std::vector<float>>(c.samples), style);
    PixelBuffer buffer(10, 10);
    scope.draw(buffer.view(), {0, 0, 10, 10}, Transform{}, ControlState{});
    for (std::uint32_t y = 0; y < 10; ++y)
      for (std::uint32_t x = 0; x < 10; ++x)
        ASSERT_EQ(buffer.view().at(x, y), c.rows.contains(y) ? painted(kTrace) : 0u) << x << "," << y;
  }
}

TEST(ScopeTest, SpreadsSamplesOverTheWidth) {
  // Up, down, up over 20 units: the middle point sits at x = 10, the bottom of the travel.
  ScopeStyle style;
  style.width = 2.0f;
  Scope scope(std::make_shared<std::vector<float>>(std::vector<float>{1.0f, -1.0f, 1.0f}), style);
  PixelBuffer buffer(20, 10);
  scope.draw(buffer.view(), {0, 0, 20, 10}, Transform{}, ControlState{});
  const auto v = buffer.view();
  EXPECT_EQ(v.at(9, 7), painted(kTrace));  // the round join around (10, 8)
  EXPECT_EQ(v.at(10, 7), painted(kTrace));
  EXPECT_EQ(v.at(10, 2), 0u);
  EXPECT_EQ(v.at(0, 2), painted(kTrace));  // the ends at full scale up, (0, 2) and (20, 2)
  EXPECT_EQ(v.at(19, 2), painted(kTrace));
  EXPECT_EQ(v.at(0, 8), 0u);
}

TEST(ScopeTest, DrawsTheCentreLineOverTheTraceWithButtCaps) {
  ScopeStyle style;
  style.width = 2.0f;
  style.centre_line = ScopeLine{kBlue, 2.0f};
  Scope scope(std::make_shared<std::vector<float>>(), style);  // a flat trace under the centre line
  PixelBuffer buffer(10, 10);
  scope.draw(buffer.view(), {1, 0, 8, 10}, Transform{}, ControlState{});
  const auto v = buffer.view();
  for (std::uint32_t y : {4u, 5u}) {
    for (std::uint32_t x = 1; x < 9; ++x) EXPECT_EQ(v.at(x, y), painted(kBlue)) << x << "," << y;
    // Only the trace's round caps reach past the rectangle, partly covering the edge pixels.
    EXPECT_NE(v.at(0, y), 0u);
    EXPECT_NE(v.at(0, y), painted(kBlue));
    EXPECT_NE(v.at(9, y), painted(kBlue));
  }
  EXPECT_EQ(v.at(5, 3), 0u);
  EXPECT_EQ(v.at(5, 6), 0u);
}

TEST(ScopeTest, FollowsItsSharedSamples) {
  auto samples = std::make_shared<std::vector<float>>();
  ScopeStyle style;
  style.width = 2.0f;
  Scope scope(samples, style);
  EXPECT_EQ(scope.samples(), samples);
  samples->assign(4, -1.0f);  // written after the scope was made
  PixelBuffer buffer(10, 10);
  scope.draw(buffer.view(), {0, 0, 10, 10}, Transform{}, ControlState{});
  EXPECT_EQ(buffer.view().at(5, 8), painted(kTrace));
  EXPECT_EQ(buffer.view().at(5, 5), 0u);
}

TEST(ScopeDeathTest, ANegativeRangeIsAnInternalError) {
  ScopeStyle style;
  style.range = -1.0f;
  Scope scope(std::make_shared<std::vector<float>>(std::vector<float>{0.0f}), style);
  PixelBuffer buffer(4, 4);
  EXPECT_DEATH(scope.draw(buffer.view(), {0, 0, 4, 4}, Transform{}, ControlState{}), "range is negative");
}
