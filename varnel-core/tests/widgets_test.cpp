// Tests for the vector widgets: pixel checks of each drawing rule (value arc and pointer,
// thumb and lit slot, ticks, lever, lamp, action area, field outline, tab), the shape
// helpers and fader geometry, and the widget chosen for each control kind.
#include "varnel_core/widgets.hpp"

#include "varnel_core/meter.hpp"
#include "varnel_core/scope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using namespace varnel_core;
using varnel_text::alpha_of;
using varnel_text::pack_premultiplied;

// The pixel word of an opaque palette colour.
std::uint32_t opaque(Color c) {
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
  return pack_premultiplied(byte(c.r), byte(c.g), byte(c.b), 255);
}

PixelBuffer draw(Widget& widget, std::uint32_t width, std::uint32_t height, const Rect& rect,
                 const ControlState& state, float scale = 1.0f) {
  PixelBuffer buffer(width, height);
  widget.draw(buffer.view(), rect, Transform::scale_translate(scale, 0, 0), state);
  return buffer;
}

// The pixel under the point at `radius` from (cx, cy) in the widgets' angle convention
// (0 straight up, clockwise).
std::uint32_t at_angle(const PixelBuffer& b, float cx, float cy, float radius, float degrees) {
  const float a = degrees * std::numbers::pi_v<float> / 180.0f;
  const auto x = static_cast<std::uint32_t>(std::floor(cx + radius * std::sin(a)));
  const auto y = static_cast<std::uint32_t>(std::floor(cy - radius * std::cos(a)));
  return b.view().at(x, y);
}

// --- Knob ---------------------------------------------------------------------------------

TEST(KnobTest, ValueArcSpansFromOriginToValue) {
  // r = 50: the track and value arc run at radius 44, 6 wide, so a pixel under the arc's
  // centre line is fully covered. Angles near the arc ends (round caps) are not sampled.
  struct Case { float value, origin, lit_from, lit_to; };
  const Case kCases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f},        // no span: no value arc at all
      {1.0f, 0.5f, 0.0f, 135.0f},      // bipolar, full right
      {0.0f, 0.5f, -135.0f, 0.0f},     // bipolar, full left
      {0.5f, 0.0f, -135.0f, 0.0f},     // unipolar, half way
      {1.0f, 0.0f, -135.0f, 135.0f},   // unipolar, full
      {0.75f, 0.25f, -67.5f, 67.5f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << " origin " << c.origin);
    Knob knob;
    const PixelBuffer b = draw(knob, 100, 100, {0, 0, 100, 100}, {.value = c.value, .origin = c.origin});
    for (float angle = -130.0f; angle <= 130.0f; angle += 5.0f) {
      const bool near_end = std::fabs(angle - c.lit_from) < 9.0f || std::fabs(angle - c.lit_to) < 9.0f;
      if (c.lit_to > c.lit_from && near_end) continue;
      const bool lit = angle > c.lit_from && angle < c.lit_to;
      SCOPED_TRACE(angle);
      EXPECT_EQ(at_angle(b, 50, 50, 44, angle), opaque(lit ? palette::P1 : palette::P0));
    }
    // Beyond the track's ends (and their round caps) nothing is drawn.
    EXPECT_EQ(at_angle(b, 50, 50, 44, 180.0f), 0u);
  }
}

TEST(KnobTest, PointerAndCapFollowValueAndInteraction) {
  struct Case { float value; bool hovered, pressed; float pointer_angle; Color pointer, cap; };
  const Case kCases[] = {
      {0.5f, false, false, 0.0f, palette::P4, palette::P14},      // straight up
      {0.0f, false, false, -135.0f, palette::P4, palette::P14},   // down-left
      {1.0f, false, false, 135.0f, palette::P4, palette::P14},    // down-right
      {0.5f, true, false, 0.0f, palette::P4, palette::P15},       // hover lights the cap
      {0.5f, false, true, 0.0f, palette::P1, palette::P15},       // press: accent pointer
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << " hovered " << c.hovered << " pressed " << c.pressed);
    Knob knob;
    const PixelBuffer b = draw(knob, 100, 100, {0, 0, 100, 100},
                               {.value = c.value, .hovered = c.hovered, .pressed = c.pressed});
    // The pointer runs from 0.18 r to 0.56 r (9 to 28), 4.5 wide; sample its middle.
    EXPECT_EQ(at_angle(b, 50, 50, 18.5f, c.pointer_angle), opaque(c.pointer));
    // Opposite the pointer only the cap shows.
    EXPECT_EQ(at_angle(b, 50, 50, 18.5f, c.pointer_angle + 180.0f), opaque(c.cap));
  }
}

TEST(KnobTest, ArcHasBoundedSegmentsOnTheCircle) {
  struct Case { float radius, start, end, scale; std::size_t segments; };
  const Case kCases[] = {
      {0.1f, -135.0f, 135.0f, 1.0f, 2},      // tiny radius: still two segments
      {44.0f, 10.0f, 10.0f, 1.0f, 2},        // empty span
      {44.0f, -135.0f, 135.0f, 1.0f, 70},    // ceil(4.712 x 44 / 3)
      {44.0f, -135.0f, 135.0f, 2.0f, 139},   // twice as many physical pixels
      {44.0f, 135.0f, -135.0f, 1.0f, 70},    // direction does not matter
      {1000.0f, -135.0f, 135.0f, 4.0f, 512}, // capped
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "radius " << c.radius << " scale " << c.scale);
    const Path p = Knob::arc(0, 0, c.radius, c.start, c.end, c.scale);
    ASSERT_EQ(p.segments().size(), c.segments + 1);
    EXPECT_EQ(p.segments().front().verb, Path::Verb::Move);
    for (std::size_t i = 1; i < p.segments().size(); ++i) EXPECT_EQ(p.segments()[i].verb, Path::Verb::Line);
    for (const Path::Segment& s : p.segments()) EXPECT_NEAR(std::hypot(s.x0, s.y0), c.radius, 1e-3f * c.radius);
  }
  // 0 is straight up and angles grow clockwise.
  const Path quarter = Knob::arc(5, 5, 10, 0, 90, 1);
  EXPECT_NEAR(quarter.segments().front().x0, 5.0f, 1e-5f);
  EXPECT_NEAR(quarter.segments().front().y0, -5.0f, 1e-5f);
  EXPECT_NEAR(quarter.segments().back().x0, 15.0f, 1e-5f);
  EXPECT_NEAR(quarter.segments().back().y0, 5.0f, 1e-5f);
}

// --- Fader and selector -------------------------------------------------------------------

TEST(FaderGeometryTest, ThumbIsTheSmallerOfAQuarterHeightAndSixTenthsWidth) {
  EXPECT_FLOAT_EQ(FaderGeometry::of({0, 0, 10, 100}).thumb, 6.0f);
  EXPECT_FLOAT_EQ(FaderGeometry::of({0, 0, 40, 80}).thumb, 20.0f);
  EXPECT_FLOAT_EQ(FaderGeometry::of({0, 0, 10, 100}).travel(), 94.0f);
  EXPECT_FLOAT_EQ(FaderGeometry::of({0, 0, 10, 6}).travel(), 4.5f);
  EXPECT_FLOAT_EQ(FaderGeometry::of({0, 0, 10, 1}).travel(), 1.0f);  // never below 1
}

TEST(FaderGeometryTest, ValueAtMapsTheThumbCentreAndClamps) {
  const FaderGeometry g = FaderGeometry::of({0, 10, 10, 100});  // thumb 6, centre travels 13..107
  struct Case { float y, value; };
  const Case kCases[] = {{13.0f, 1.0f}, {107.0f, 0.0f}, {60.0f, 0.5f}, {-50.0f, 1.0f},
                         {500.0f, 0.0f}, {12.0f, 1.0f}, {108.0f, 0.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.y);
    EXPECT_FLOAT_EQ(g.value_at(c.y), c.value);
  }
}

TEST(FaderTest, ThumbSitsOnItsTravelAndLightsTheSlotBelowIt) {
  // 40 x 200: thumb 24, travel 176, slot 7.2 wide over columns 16.4..23.6.
  struct Case { float value; std::uint32_t top; };
  const Case kCases[] = {{1.0f, 0}, {0.5f, 88}, {0.25f, 132}, {0.0f, 176}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    Fader fader;
    const PixelBuffer b = draw(fader, 40, 200, {0, 0, 40, 200}, {.value = c.value});
    const auto v = b.view();
    // Column 3 meets only the thumb: it covers rows top .. top + 23 exactly.
    for (std::uint32_t y = 0; y < 200; ++y) {
      const bool thumb = y >= c.top && y < c.top + 24;
      const bool corner = y < c.top + 4 || y + 4 >= c.top + 24;  // rounded corners are anti-aliased
      if (thumb && corner) continue;
      SCOPED_TRACE(y);
      EXPECT_EQ(v.at(3, y), thumb ? opaque(palette::P2) : 0u);
    }
    // The slot below the thumb's centre is lit, above it unlit.
    const std::uint32_t centre = c.top + 12;
    for (std::uint32_t y = 14; y < 186; y += 4) {
      if (y + 14 >= c.top && y < c.top + 26) continue;  // under the thumb or at the lit edge
      SCOPED_TRACE(y);
      EXPECT_EQ(v.at(20, y), opaque(y > centre ? palette::P1 : palette::P0));
    }
  }
}

TEST(FaderTest, ThumbOfANarrowFaderIsSixTenthsOfItsWidth) {
  Fader fader;
  const PixelBuffer b = draw(fader, 10, 100, {0, 0, 10, 100}, {.value = 1.0f});
  EXPECT_EQ(b.view().at(0, 2), opaque(palette::P2));
  EXPECT_EQ(b.view().at(0, 3), opaque(palette::P2));
  EXPECT_EQ(b.view().at(0, 6), 0u);  // a 25-unit thumb would still cover this row
  EXPECT_EQ(b.view().at(0, 20), 0u);
}

TEST(FaderTest, PressedGripUsesTheAccent) {
  // 40 x 200 at value 1: grip 2.88 high centred on row 12, columns 6..34.
  for (const bool pressed : {false, true}) {
    Fader fader;
    const PixelBuffer b = draw(fader, 40, 200, {0, 0, 40, 200}, {.value = 1.0f, .pressed = pressed});
    EXPECT_EQ(b.view().at(20, 12), opaque(pressed ? palette::P1 : palette::P4)) << pressed;
    EXPECT_EQ(b.view().at(3, 12), opaque(pressed ? palette::P3 : palette::P2)) << pressed;
  }
}

// The vertical centres (alpha-weighted) of the runs of drawn pixels in one column.
std::vector<float> run_centres(const PixelBuffer& b, std::uint32_t x) {
  std::vector<float> centres;
  float weight = 0.0f, moment = 0.0f;
  for (std::uint32_t y = 0; y <= b.height(); ++y) {
    const std::uint8_t a = y < b.height() ? alpha_of(b.view().at(x, y)) : 0;
    if (a == 0 && weight > 0.0f) {
      centres.push_back(moment / weight);
      weight = moment = 0.0f;
    }
    weight += static_cast<float>(a);
    moment += static_cast<float>(a) * (static_cast<float>(y) + 0.5f);
  }
  return centres;
}

TEST(SelectorTest, SlotShowsOnePairOfTicksPerPositionSpreadOverTheTravel) {
  // 40 x 200: thumb 24, travel 176; tick centres run from row 188 (position 0) up to 12.
  struct Case { std::uint16_t positions; std::size_t ticks; };
  const Case kCases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {5, 5}, {9, 9}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.positions);
    PixelBuffer b(40, 200);
    const FaderGeometry g = FaderGeometry::of({0, 0, 40, 200});
    {
      Canvas canvas(b.view());
      Selector::draw_slot(canvas, Selector::kColors, g, c.positions, Transform{});
    }
    for (const std::uint32_t column : {3u, 35u}) {  // left and right tick of each pair
      const std::vector<float> centres = run_centres(b, column);
      ASSERT_EQ(centres.size(), c.ticks) << column;
      for (std::size_t i = 0; i < c.ticks; ++i) {
        const float expected = 188.0f - 176.0f * static_cast<float>(c.ticks - 1 - i) / static_cast<float>(c.ticks - 1);
        EXPECT_NEAR(centres[i], expected, 0.05f) << column << " tick " << i;
      }
    }
  }
}

TEST(SelectorTest, DrawsItsSlotUnlitAndItsThumbAtTheValue) {
  Selector selector;
  const PixelBuffer b = draw(selector, 40, 200, {0, 0, 40, 200}, {.value = 1.0f, .positions = 3});
  EXPECT_EQ(b.view().at(20, 150), opaque(palette::P0));  // a fader would be lit here
  EXPECT_EQ(b.view().at(3, 8), opaque(palette::P2));     // thumb at the top
  EXPECT_EQ(b.view().at(3, 100), opaque(palette::P5));   // the middle tick
}

// --- Bat, lamp, push ----------------------------------------------------------------------

TEST(BatTest, LeverPointsByValueAndThreeWaySwitchesShowACentreDot) {
  // 100 x 100: r = 50, base radius 22.5, lever to 42.5 up or down, dot radius 8.8.
  struct Case { std::uint16_t positions; float value; bool pressed; bool up, down; };
  const Case kCases[] = {
      {3, 0.5f, false, false, false},   // middle of a three-way: the dot
      {3, 0.74f, false, false, false},
      {3, 0.75f, false, true, false},
      {3, 0.25f, false, false, true},
      {3, 0.26f, false, false, false},
      {2, 0.5f, false, true, false},    // a two-way switch has no middle
      {2, 0.0f, true, false, true},
      {0, 1.0f, true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.positions << " positions, value " << c.value);
    Bat bat;
    const PixelBuffer b =
        draw(bat, 100, 100, {0, 0, 100, 100}, {.value = c.value, .positions = c.positions, .pressed = c.pressed});
    const std::uint32_t lever = opaque(c.pressed ? palette::P1 : palette::P4);
    EXPECT_EQ(b.view().at(50, 50), lever);                                       // centre: dot or lever root
    EXPECT_EQ(b.view().at(50, 15), c.up ? lever : 0u);                          // beyond the base, above
    EXPECT_EQ(b.view().at(50, 85), c.down ? lever : 0u);                        // beyond the base, below
    EXPECT_EQ(b.view().at(50, 35), c.up ? lever : opaque(palette::P0));         // base, outside the dot
    EXPECT_EQ(b.view().at(50, 65), c.down ? lever : opaque(palette::P0));
  }
}

TEST(LampTest, ColourFollowsValueThenInteraction) {
  struct Case { ControlState state; Color color; };
  const Case kCases[] = {
      {{.value = 0.0f}, palette::P8},
      {{.value = 0.0f, .hovered = true}, palette::P13},
      {{.value = 0.0f, .pressed = true}, palette::P13},
      {{.value = 0.5f}, palette::P1},
      {{.value = 1.0f, .hovered = true}, palette::P1},
  };
  for (const Case& c : kCases) {
    Lamp lamp;
    const PixelBuffer b = draw(lamp, 50, 50, {0, 0, 50, 50}, c.state);
    EXPECT_EQ(b.view().at(25, 25), opaque(c.color));
    EXPECT_EQ(b.view().at(25, 7), opaque(c.color));  // inset 6: row 6 is the first covered row
    EXPECT_EQ(b.view().at(25, 5), 0u);
  }
}

TEST(PushTest, DrawsOnlyWhileHoveredOrPressed) {
  struct Case { bool hovered, pressed; };
  const Case kCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.hovered << c.pressed);
    PixelBuffer b(40, 40);
    for (auto& w : b.words()) w = 0x11223344u;
    const PixelBuffer before = b;
    Push push;
    push.draw(b.view(), {0, 0, 40, 40}, Transform{}, {.hovered = c.hovered, .pressed = c.pressed});
    if (!c.hovered && !c.pressed) {
      EXPECT_TRUE(b == before);
      continue;
    }
    PixelBuffer clear(40, 40);
    push.draw(clear.view(), {0, 0, 40, 40}, Transform{}, {.hovered = c.hovered, .pressed = c.pressed});
    const std::uint8_t a = c.pressed ? 48 : 22;  // P10 or P9: white at that alpha, premultiplied
    EXPECT_EQ(clear.view().at(20, 20), pack_premultiplied(a, a, a, a));
  }
}

// --- Field and tab ------------------------------------------------------------------------

TEST(FieldTest, OutlineIsOnePhysicalPixelWideAtEveryScale) {
  // (2, 2, 40, 20) lands on whole pixels at each scale.
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    Field field;
    const auto px = [&](float logical) { return static_cast<std::uint32_t>(logical * scale); };
    const PixelBuffer b = draw(field, px(50), px(30), {2, 2, 40, 20}, {}, scale);
    const auto v = b.view();
    const std::uint32_t row = px(12), col = px(10);
    const std::uint32_t inside = v.at(px(6), row);
    EXPECT_EQ(alpha_of(inside), 255);
    // Left, right and top edges: nothing outside, one outline pixel, then the plain box.
    EXPECT_EQ(v.at(px(2) - 1, row), 0u);
    EXPECT_NE(v.at(px(2), row), inside);
    EXPECT_EQ(v.at(px(2) + 1, row), inside);
    EXPECT_EQ(v.at(px(42), row), 0u);
    EXPECT_NE(v.at(px(42) - 1, row), inside);
    EXPECT_EQ(v.at(px(42) - 2, row), inside);
    EXPECT_EQ(v.at(col, px(2) - 1), 0u);
    EXPECT_NE(v.at(col, px(2)), inside);
    EXPECT_EQ(v.at(col, px(2) + 1), inside);
  }
}

TEST(FieldTest, BoxLightsWhenHoveredAndShowsAChevron) {
  Field field;
  const PixelBuffer idle = draw(field, 60, 20, {0, 0, 60, 20}, {});
  const PixelBuffer hover = draw(field, 60, 20, {0, 0, 60, 20}, {.hovered = true});
  EXPECT_EQ(idle.view().at(10, 10), opaque(palette::P6));
  EXPECT_EQ(hover.view().at(10, 10), opaque(palette::P11));
  // The chevron's left arm runs from (49.12, 8.56) to its tip (52, 11.44), 1.4 wide: the
  // pixel it crosses is mostly P12 over P6; just above the arm the box shows.
  EXPECT_GT(varnel_text::red_of(idle.view().at(50, 9)), 150);
  EXPECT_EQ(idle.view().at(50, 6), opaque(palette::P6));
}

TEST(TabTest, BodyFollowsSelectionAndLampFollowsValue) {
  // 60 x 20: lamp f = 6 at (49.2, 7, 6, 6), a circle centred on (52.2, 10).
  struct Case { ControlState state; Color body, lamp; };
  const Case kCases[] = {
      {{}, palette::P6, palette::P8},
      {{.selected = true}, palette::P2, palette::P8},
      {{.value = 1.0f}, palette::P6, palette::P1},
      {{.value = 1.0f, .selected = true}, palette::P2, palette::P1},
  };
  for (const Case& c : kCases) {
    Tab tab;
    const PixelBuffer b = draw(tab, 64, 24, {2, 2, 60, 20}, c.state);
    EXPECT_EQ(b.view().at(20, 12), opaque(c.body));
    EXPECT_EQ(b.view().at(54, 12), opaque(c.lamp));
  }
}

// --- Shapes and choice ----------------------------------------------------------------------

TEST(RoundedRectTest, RadiusIsLimitedToHalfTheSidesAndNotNegative) {
  struct Case { float radius, first_x; };
  const Case kCases[] = {
      {1.0f, 11.0f},
      {5.0f, 12.0f},  // half the height (4) limits it
      {-3.0f, 10.0f},
      {std::numeric_limits<float>::quiet_NaN(), 12.0f},  // half the width, then half the height
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.radius);
    const Path p = rounded_rect({10, 20, 30, 4}, c.radius);
    ASSERT_EQ(p.segments().size(), 10u);
    EXPECT_EQ(p.segments()[0].verb, Path::Verb::Move);
    EXPECT_FLOAT_EQ(p.segments()[0].x0, c.first_x);
    EXPECT_FLOAT_EQ(p.segments()[0].y0, 20.0f);
    // The top-right corner's control point is the rectangle's corner.
    EXPECT_EQ(p.segments()[2].verb, Path::Verb::Quad);
    EXPECT_FLOAT_EQ(p.segments()[2].x0, 40.0f);
    EXPECT_FLOAT_EQ(p.segments()[2].y0, 20.0f);
    EXPECT_EQ(p.segments()[9].verb, Path::Verb::Close);
  }
}

TEST(FillRoundedTest, FillsWithCornersOfAtMostFourUnits) {
  PixelBuffer b(40, 40);
  fill_rounded(b.view(), palette::P1, {0, 0, 40, 40}, Transform{});
  EXPECT_EQ(b.view().at(0, 0), 0u);  // the corner is cut
  EXPECT_EQ(b.view().at(4, 0), opaque(palette::P1));
  EXPECT_EQ(b.view().at(0, 4), opaque(palette::P1));
  EXPECT_EQ(b.view().at(20, 20), opaque(palette::P1));
}

TEST(DefaultWidgetTest, EachKindGetsItsVectorWidget) {
  struct Case { ControlKind kind; bool (*is)(Widget*); };
  const auto is = []<typename T>(T*) { return +[](Widget* w) { return dynamic_cast<T*>(w) != nullptr; }; };
  const Case kCases[] = {
      {ControlKind::Knob, is(static_cast<Knob*>(nullptr))},
      {ControlKind::Fader, is(static_cast<Fader*>(nullptr))},
      {ControlKind::Selector, is(static_cast<Selector*>(nullptr))},
      {ControlKind::Toggle, is(static_cast<Bat*>(nullptr))},
      {ControlKind::Button, is(static_cast<Lamp*>(nullptr))},
      {ControlKind::radio("modes", 1), is(static_cast<Lamp*>(nullptr))},
      {ControlKind::Dropdown, is(static_cast<Field*>(nullptr))},
      {ControlKind::Preset, is(static_cast<Field*>(nullptr))},
      {ControlKind::Action, is(static_cast<Push*>(nullptr))},
      {ControlKind::Scope, is(static_cast<Scope*>(nullptr))},
      {ControlKind::Meter, is(static_cast<Meter*>(nullptr))},
      {ControlKind::Canvas, is(static_cast<Blank*>(nullptr))},
      {ControlKind::tab("pages", 2), is(static_cast<Tab*>(nullptr))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind.name());
    const std::unique_ptr<Widget> w = default_widget(c.kind);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(c.is(w.get()));
    EXPECT_FALSE(w->draws_dimmed());
  }
}

TEST(BlankTest, DrawsNothing) {
  PixelBuffer b(10, 10);
  for (auto& w : b.words()) w = 0x80402010u;
  const PixelBuffer before = b;
  Blank blank;
  blank.draw(b.view(), {0, 0, 10, 10}, Transform{}, {.value = 1.0f, .hovered = true, .pressed = true});
  EXPECT_TRUE(b == before);
}

}  // namespace
