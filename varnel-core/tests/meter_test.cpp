/*
 * Checks a level meter in two stages: Ballistics turns linear channel values and a time in
 * milliseconds into levels and held peaks in dB, and Meter paints such values from a MeterReadout
 * as two columns of segments coloured by MeterStyle. The ballistics tests pass their own times to
 * update(), in rising or equal order, so elapsed time is exact and no clock is read. The drawing
 * tests fill the readout directly, render into a PixelBuffer and compare whole pixel words with
 * colours painted through the same canvas.
 */
#include "varnel_core/meter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace varnel_core;

namespace {

// Negated, this is how silence appears in dB: a value too far below the floor becomes -inf, not a
// very low number.
constexpr float kInf = std::numeric_limits<float>::infinity();
// These repeat the colours of the default MeterStyle: green up to -18 dB, amber at -6, red from 0
// upwards, and kOff as the base that unlit segments are tinted from. A change to the style's
// defaults has to be made here too.
const Color kGreen = Color::rgba8(47, 196, 75);
const Color kAmber = Color::rgba8(242, 165, 26);
const Color kRed = Color::rgba8(226, 38, 46);
const Color kOff = Color::rgba8(20, 18, 19);

// Turns dB into the linear amplitude that update() takes: -20 dB gives 0.1 and 0 dB gives 1.
// Silence is passed as a plain 0.
float linear(float db) { return std::pow(10.0f, db / 20.0f); }

// Blends all four components, alpha included, and does not clamp t. It is written out here so that
// the expected colours do not come from the code under test.
Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The margin absorbs float rounding but is far below one 8-bit colour step, about 0.004, so a
// visibly different colour still fails.
void expect_color_near(Color actual, Color expected) {
  EXPECT_NEAR(actual.r, expected.r, 1e-6f);
  EXPECT_NEAR(actual.g, expected.g, 1e-6f);
  EXPECT_NEAR(actual.b, expected.b, 1e-6f);
  EXPECT_NEAR(actual.a, expected.a, 1e-6f);
}

// The pixel word the canvas paints for an opaque colour, so expectations do not restate the
// rasteriser's rounding.
std::uint32_t painted(Color c) {
  // The rectangle covers the single pixel completely, so no edge blending enters the reference
  // word.
  PixelBuffer one(1, 1);
  Canvas(one.view()).fill_rect({0, 0, 1, 1}, c, Transform{});
  return one.view().at(0, 0);
}

// dB values are compared with a margin for float steps; -inf must match exactly.
void expect_db(float actual, float expected) {
  // Subtracting two equal infinities gives NaN, so a margin cannot compare them and plain equality
  // is needed. If just the actual value is infinite, the margin test below fails as it should.
  if (std::isinf(expected)) {
    EXPECT_EQ(actual, expected);
  } else {
    EXPECT_NEAR(actual, expected, 1e-3f);
  }
}

}  // namespace

// The level falls 24 dB per second, or 2.4 dB per 100 ms tick. At 2100 ms it would be -50.4, under
// the -49 limit, and turns silent. The peak starts falling at 1500 ms, so at 3500 ms it has lost
// 48 dB and one tick later it is silent too.
TEST(BallisticsTest, LevelFallsAtOnceAndPeakHoldsThenFallsUntilBothAreSilent) {
  // Full scale at 0 ms, then silence every 100 ms.
  struct Step { double now; float level; float peak; };
  const Step kSteps[] = {
      {0, 0.0f, 0.0f},           {100, -2.4f, 0.0f},   {1000, -24.0f, 0.0f},
      {1500, -36.0f, 0.0f},      // the hold lasts 1.5 s
      {1600, -38.4f, -2.4f},     // then the peak falls 24 dB/s
      {2000, -48.0f, -12.0f},    // -48 is still shown: only below -49 is silence
      {2100, -kInf, -14.4f},     {3500, -kInf, -48.0f}, {3600, -kInf, -kInf},
  };
  const MeterStyle style;
  Ballistics b;
  double now = 0.0;
  for (const Step& step : kSteps) {
    // The time carries over between steps, so every 100 ms tick is fed exactly once, up to and
    // including the step's own time. Only the tick at 0 has a signal.
    for (; now <= step.now; now += 100.0) b.update(2, now == 0.0 ? 1.0f : 0.0f, now == 0.0 ? 1.0f : 0.0f, style, now);
    SCOPED_TRACE(step.now);
    for (std::size_t c = 0; c < 2; ++c) {
      expect_db(b.level[c], step.level);
      expect_db(b.peak[c], step.peak);
    }
  }
}

// The last tick runs from 1440 to 1600 ms, across the end of the hold at 1500. The peak loses 100
// ms of fall, 2.4 dB; charging it the whole tick would give 3.84. The level has no hold and has
// fallen for all 1600 ms, 38.4 dB.
TEST(BallisticsTest, PeakFallStartsWhenTheHoldEndsWhateverTheTickInterval) {
  const MeterStyle style;
  Ballistics b;
  b.update(1, 1.0f, 0.0f, style, 0.0);
  b.update(1, 0.0f, 0.0f, style, 1440.0);
  expect_db(b.peak[0], 0.0f);
  // 160 ms later, of which only the 100 ms beyond the hold count for the peak.
  b.update(1, 0.0f, 0.0f, style, 1600.0);
  expect_db(b.level[0], -38.4f);
  expect_db(b.peak[0], -2.4f);
}

// A steady -20 dB signal stops the falling level at -20. By 2200 ms the peak has had 700 ms of
// fall, 16.8 dB from -5, which would put it at -21.8; it stops at the level instead.
TEST(BallisticsTest, PeakNeverFallsBelowTheLevel) {
  const MeterStyle style;
  Ballistics b;
  b.update(1, linear(-5.0f), 0.0f, style, 0.0);
  struct Step { double now; float level; float peak; };
  const Step kSteps[] = {{100, -7.4f, -5.0f}, {1000, -20.0f, -5.0f}, {1600, -20.0f, -7.4f},
                         {2200, -20.0f, -20.0f}, {5000, -20.0f, -20.0f}};
  // Starts at 100 because the update at 0 ms was already made above with the louder signal.
  double now = 100.0;
  for (const Step& step : kSteps) {
    for (; now <= step.now; now += 100.0) b.update(1, linear(-20.0f), 0.0f, style, now);
    SCOPED_TRACE(step.now);
    expect_db(b.level[0], step.level);
    expect_db(b.peak[0], step.peak);
  }
}

TEST(BallisticsTest, ValuesBelowOneDecibelUnderTheFloorAreSilent) {
  struct Case { float x; float shown; };
  const Case kCases[] = {{linear(-48.9f), -48.9f}, {linear(-49.1f), -kInf}, {linear(-90.0f), -kInf},
                         {0.0f, -kInf},            {1.0f, 0.0f},            {linear(3.0f), 3.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    // Each case needs fresh state: with an earlier, louder value still stored, the level would
    // fall gradually instead of taking the new input at once. The +3 dB case shows that values
    // above full scale are kept.
    Ballistics b;
    b.update(1, c.x, 0.0f, MeterStyle{}, 0.0);
    expect_db(b.level[0], c.shown);
    expect_db(b.peak[0], c.shown);
  }
}

// The limit for a visible move lies between 0.048 and 0.06 dB. The falls are made by time, at 24
// dB per second: 2 ms gives 0.048 dB and 3 ms gives 0.072. The rises keep the time at 0 so that no
// fall mixes in. Going from one silent value to another is no change.
TEST(BallisticsTest, ReportsAChangeOnlyForGrowthOrAVisibleMove) {
  struct Input { std::uint32_t n; float x0; float x1; double now; };
  struct Case { const char* name; Input first; Input second; bool changed; };
  const Case kCases[] = {
      {"the same signal again", {2, 0.5f, 0.5f, 0}, {2, 0.5f, 0.5f, 16}, false},
      {"silence stays silent", {2, 0.0f, 0.0f, 0}, {2, 0.0f, 0.0f, 16}, false},
      {"a signal under the floor is still silence", {1, 0.0f, 0.0f, 0}, {1, linear(-60.0f), 0.0f, 16}, false},
      {"a signal over the floor", {1, 0.0f, 0.0f, 0}, {1, linear(-40.0f), 0.0f, 16}, true},
      {"the channel count grew", {1, 0.0f, 0.0f, 0}, {2, 0.0f, 0.0f, 16}, true},
      {"fewer channels reported keep the count", {2, 0.0f, 0.0f, 0}, {1, 0.0f, 0.0f, 16}, false},
      {"a rise of 0.04 dB", {1, 1.0f, 0.0f, 0}, {1, linear(0.04f), 0.0f, 0}, false},
      {"a rise of 0.06 dB", {1, 1.0f, 0.0f, 0}, {1, linear(0.06f), 0.0f, 0}, true},
      {"a fall of 0.048 dB", {1, 1.0f, 0.0f, 0}, {1, 0.0f, 0.0f, 2}, false},
      {"a fall of 0.072 dB", {1, 1.0f, 0.0f, 0}, {1, 0.0f, 0.0f, 3}, true},
      {"only the second channel moved", {2, 1.0f, 1.0f, 0}, {2, 1.0f, linear(1.0f), 0}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const MeterStyle style;
    Ballistics b;
    EXPECT_TRUE(b.update(c.first.n, c.first.x0, c.first.x1, style, c.first.now));  // the count grew from 0
    EXPECT_EQ(b.update(c.second.n, c.second.x0, c.second.x1, style, c.second.now), c.changed);
  }
}

TEST(BallisticsTest, FirstUpdateUsesNoElapsedTime) {
  const MeterStyle style;
  Ballistics b;
  // Plants a level before the first tick, so that a wrong elapsed time would show. Counting from 0
  // to 5000 ms would be a fall of 120 dB, into silence. The next tick is 500 ms later and takes
  // off 12 dB, from -10 to -22.
  b.level = {-10.0f, -10.0f};
  b.update(2, 0.0f, 0.0f, style, 5000.0);  // no previous tick: nothing has fallen yet
  expect_db(b.level[0], -10.0f);
  EXPECT_TRUE(b.started);
  b.update(2, 0.0f, 0.0f, style, 5500.0);
  expect_db(b.level[0], -22.0f);
}

// The stops sit at -18, -6 and 0 dB. A value of -13 is 5 dB into the 12 dB between the first two,
// hence 5/12, and -3 is halfway between the last two. Outside the stops the nearest end colour
// holds.
TEST(MeterStyleTest, ZoneColourFollowsTheRampBetweenStops) {
  struct Case { float db; Color expected; };
  const Case kCases[] = {
      {-47.0f, kGreen}, {-18.0f, kGreen}, {-13.0f, mix(kGreen, kAmber, 5.0f / 12.0f)},
      {-6.0f, kAmber},  {-3.0f, mix(kAmber, kRed, 0.5f)}, {0.0f, kRed}, {5.0f, kRed},
  };
  const MeterStyle style;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.db);
    expect_color_near(style.zone_color(c.db), c.expected);
  }
}

// At -3 dB the blend of amber with a red of 2.0 gives a red component above 1, so the result is
// rejected and amber is used. A broken style thus still yields a colour that can be painted.
TEST(MeterStyleTest, InvalidInterpolationsFallBackToTheLowerColour) {
  MeterStyle style;
  style.stops[0].threshold = -kInf;                // inf / inf between the first two stops
  style.stops[2].color = {2.0f, 0.0f, 0.0f, 1.0f};  // out of range between the last two
  expect_color_near(style.zone_color(-13.0f), kGreen);
  expect_color_near(style.zone_color(-3.0f), kAmber);
  // An infinite tint makes the blend from the unlit base towards the zone colour invalid as well;
  // the base is the lower colour here.
  style.tint = kInf;
  expect_color_near(style.unlit_color(kGreen), kOff);
}

namespace {

// A 9 x 80 meter has 4-pixel columns with a 1-pixel gap, and 27 segments of 2 pixel rows
// separated by 1 row: every segment is pixel aligned, so every pixel is exact.
constexpr std::uint32_t kWidth = 9, kHeight = 80;

// The meter as text, one string per column, bottom segment first: '#' lit, '.' unlit. Fails
// when a gap pixel is painted or a segment is not its exact lit or unlit colour.
std::array<std::string, 2> read_meter(const PixelBuffer& buffer, const MeterStyle& style) {
  std::array<std::string, 2> columns;
  std::array<std::uint32_t, 27> lit{}, unlit{};
  // The range from -48 to +6 dB split into 27 segments gives 2 dB each, and a segment takes the
  // colour at its centre. Segment 17 is centred on -48 + 17.5 * 2 = -13 dB.
  for (std::size_t i = 0; i < 27; ++i) {
    const Color zone = style.zone_color(style.floor + (static_cast<float>(i) + 0.5f) * 2.0f);
    lit[i] = painted(zone);
    unlit[i] = painted(style.unlit_color(zone));
  }
  const auto v = buffer.view();
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    // Segments count from the bottom while pixel rows count from the top. Each takes three rows,
    // two painted and one gap, but the top one has no gap above it: 27 * 2 + 26 = 80 rows.
    const std::uint32_t from_bottom = kHeight - 1 - y;
    const std::uint32_t segment = from_bottom / 3;
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // Column 4 separates the two channels, and the third row of each group separates segments.
      // Such pixels must keep the buffer's initial 0, so any spill from a neighbour is caught.
      const bool gap = x == 4 || from_bottom % 3 == 2;
      if (gap) {
        EXPECT_EQ(v.at(x, y), 0u) << x << "," << y;
        continue;
      }
      const std::size_t column = x < 4 ? 0 : 1;
      const std::uint32_t px = v.at(x, y);
      char mark = '?';
      if (px == lit[segment]) mark = '#';
      if (px == unlit[segment]) mark = '.';
      EXPECT_NE(mark, '?') << x << "," << y;
      // Every pixel is checked, but one per segment and column goes into the text: the lower row
      // at x = 0 or x = 5, the left edge of each column. That gives 27 characters per column.
      if (from_bottom % 3 == 0 && x % 5 == 0) columns[column] += mark;  // one sample per segment
    }
  }
  for (std::string& c : columns) std::reverse(c.begin(), c.end());  // read top down, shown bottom up
  return columns;
}

// Lights the lowest lit_below segments plus, for a held peak, the one at index extra; the default
// of -1 matches none. segments(14, 21) lights 0 to 13 and 21.
std::string segments(int lit_below, int extra = -1) {
  std::string s(27, '.');
  for (int i = 0; i < 27; ++i)
    if (i < lit_below || i == extra) s[static_cast<std::size_t>(i)] = '#';
  return s;
}

}  // namespace

// A level of -20 dB is (-20 + 48) / 2 = 14 segments above the floor, so 0 to 13 are lit. A peak of
// -5 gives 21.5 and lights segment 21. A peak of -6 gives exactly 21, a boundary, and lights
// segment 20 below it.
TEST(MeterTest, LightsSegmentsBelowTheLevelAndThePeakSegment) {
  struct Case {
    const char* name;
    MeterReadout readout;
    std::string column0, column1;
  };
  const Case kCases[] = {
      {"full scale lights 24 of 27", {2, {0.0f, 0.0f}, {0.0f, 0.0f}}, segments(24), segments(24)},
      {"level -20 with the peak held at -5", {2, {-20.0f, -20.0f}, {-5.0f, -5.0f}}, segments(14, 21), segments(14, 21)},
      {"a peak on a boundary lights the segment under it", {2, {-kInf, -kInf}, {-6.0f, -6.0f}}, segments(0, 20),
       segments(0, 20)},
      {"each column its own channel", {2, {0.0f, -40.0f}, {0.0f, -40.0f}}, segments(24), segments(4)},
      {"mono shows channel 0 in both columns", {1, {-20.0f, 0.0f}, {-20.0f, 0.0f}}, segments(14), segments(14)},
      {"no channels, nothing lit", {0, {0.0f, 0.0f}, {0.0f, 0.0f}}, segments(0), segments(0)},
      {"over the top lights all", {2, {kInf, 7.0f}, {kInf, 7.0f}}, segments(27), segments(27)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Meter meter(std::make_shared<MeterReadout>(c.readout));
    PixelBuffer buffer(kWidth, kHeight);
    meter.draw(buffer.view(), {0, 0, kWidth, kHeight}, Transform{}, ControlState{});
    const auto columns = read_meter(buffer, meter.style());
    EXPECT_EQ(columns[0], c.column0);
    EXPECT_EQ(columns[1], c.column1);
  }
}

TEST(MeterTest, DrawsTheInterpolatedZoneColourLitAndTintedUnlit) {
  // The segment from -14 to -12 dB (centre -13) is segment 17: rows 27 and 28.
  const Color zone = mix(kGreen, kAmber, 5.0f / 12.0f);
  struct Case { MeterReadout readout; std::uint32_t expected; };
  // In the first case the peak at -13 dB is 17.5 segments above the floor, which lights segment
  // 17. In the second no channel is reported, so the same segment is unlit: 18 percent of the way
  // from kOff to its zone colour.
  const Case kCases[] = {
      {{1, {-13.0f, -13.0f}, {-13.0f, -13.0f}}, painted(zone)},
      {{0, {0.0f, 0.0f}, {0.0f, 0.0f}}, painted(mix(kOff, zone, 0.18f))},
  };
  for (const Case& c : kCases) {
    Meter meter(std::make_shared<MeterReadout>(c.readout));
    PixelBuffer buffer(kWidth, kHeight);
    meter.draw(buffer.view(), {0, 0, kWidth, kHeight}, Transform{}, ControlState{});
    // Samples the outer pixels of both columns on both rows of the segment, so a column that is
    // too narrow or blended at its edges fails.
    for (std::uint32_t y : {27u, 28u})
      for (std::uint32_t x : {0u, 3u, 5u, 8u}) EXPECT_EQ(buffer.view().at(x, y), c.expected) << x << "," << y;
  }
  // The check can tell a wrong ratio apart.
  EXPECT_NE(painted(zone), painted(mix(kGreen, kAmber, 0.5f)));
  EXPECT_NE(painted(zone), painted(mix(kGreen, kAmber, 1.0f / 3.0f)));
}

TEST(MeterTest, FollowsItsSharedReadoutAndTheTransform) {
  auto readout = std::make_shared<MeterReadout>();
  Meter meter(readout);
  EXPECT_EQ(meter.readout(), readout);
  *readout = {2, {0.0f, 0.0f}, {0.0f, 0.0f}};  // written after the meter was made
  // At scale 2, offset by (2, 4): the rectangle (1, 2, 9, 80) lands on pixels (4..22, 8..168).
  PixelBuffer buffer(24, 170);
  meter.draw(buffer.view(), {1, 2, kWidth, kHeight}, Transform::scale_translate(2, 2, 4), ControlState{});
  const auto v = buffer.view();
  // At scale 2 a segment is four rows high with a gap of two. Segment 0 covers rows 164 to 167 and
  // the gap rows 162 and 163; the columns cover x = 4 to 11 and 14 to 21. The checks sit just
  // inside and just outside these limits.
  const std::uint32_t bottom_lit = painted(kGreen);
  EXPECT_EQ(v.at(4, 167), bottom_lit);
  EXPECT_EQ(v.at(11, 164), bottom_lit);
  EXPECT_EQ(v.at(12, 167), 0u);  // the column gap, two pixels wide
  EXPECT_EQ(v.at(13, 167), 0u);
  EXPECT_EQ(v.at(14, 167), bottom_lit);
  EXPECT_EQ(v.at(21, 164), bottom_lit);
  EXPECT_EQ(v.at(22, 167), 0u);
  EXPECT_EQ(v.at(4, 168), 0u);
  EXPECT_EQ(v.at(4, 163), 0u);  // the row gap above segment 0
  EXPECT_EQ(v.at(4, 7), 0u);
  EXPECT_EQ(v.at(4, 8), painted(MeterStyle{}.unlit_color(kRed)));  // the top segment, unlit
}

TEST(MeterTest, ZeroSegmentsDrawOneSegmentPerColumn) {
  MeterStyle style;
  style.segments = 0;
  // A count of zero must still draw, so it is treated as one segment over the whole range. Channel
  // 0 at -47 dB is just above the floor, which is enough to light it; channel 1 is silent and
  // stays unlit.
  Meter meter(std::make_shared<MeterReadout>(MeterReadout{2, {-47.0f, -kInf}, {-47.0f, -kInf}}), style);
  PixelBuffer buffer(9, 10);
  meter.draw(buffer.view(), {0, 0, 9, 10}, Transform{}, ControlState{});
  // One segment spans -48 .. +6 with centre -21: green.
  EXPECT_EQ(buffer.view().at(0, 0), painted(kGreen));
  // Opposite corners of the first column have the same colour, so the single segment fills the
  // full height with no gap.
  EXPECT_EQ(buffer.view().at(3, 9), painted(kGreen));
  EXPECT_EQ(buffer.view().at(5, 0), painted(style.unlit_color(kGreen)));
}
