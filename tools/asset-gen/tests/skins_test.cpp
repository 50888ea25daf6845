// The skin frames: a knurl that repeats every step and turns the way the knob widget turns
// its pointer, a pointer straight up, and a key that lights orange.
#include "support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace asset_gen;
using namespace asset_gen::test_support;
namespace fp = tessik::faceplate;

TEST(KnobArtTest, KnurlRepeatsEveryStep) {
  Painter a(fp::kKnobSize, fp::kKnobSize, 2.0), b(fp::kKnobSize, fp::kKnobSize, 2.0),
      half(fp::kKnobSize, fp::kKnobSize, 2.0);
  draw_knob_body(a, 0.0);
  draw_knob_body(b, units(fp::kKnobStep));
  draw_knob_body(half, units(fp::kKnobStep) / 2.0);
  // A whole step lands on the same picture (but for rounding), half a step does not.
  EXPECT_LE(max_difference(a, b), 3);
  EXPECT_GT(max_difference(a, half), 40);
}

TEST(KnobArtTest, KnurlTurnsClockwiseLikeThePointer) {
  // With the knurl turned 5 degrees, the groove that was straight up sits 5 degrees clockwise
  // (to the right of the top) and leaves its mirror image to the left lighter.
  constexpr double kScale = 4.0, kRadius = 19.5, kDegrees = 5.0;
  Painter p(fp::kKnobSize, fp::kKnobSize, kScale);
  draw_knob_body(p, kDegrees);
  const double c = units(fp::kKnobSize) / 2.0, a = kDegrees * std::numbers::pi / 180.0;
  const auto at = [&](double sx) {
    return pixel(p, static_cast<int>((c + sx * kRadius * std::sin(a)) * kScale),
                 static_cast<int>((c - kRadius * std::cos(a)) * kScale));
  };
  EXPECT_LT(luminance(at(1.0)) + 8, luminance(at(-1.0)));
}

TEST(KnobArtTest, PointerPointsUpFromTheCentre) {
  Painter p(fp::kKnobSize, fp::kKnobSize, 1.0);
  draw_knob_pointer(p);
  EXPECT_EQ(pixel(p, 32, 22).a, 255);
  for (int y = 32; y < 64; ++y) EXPECT_EQ(pixel(p, 32, y).a, 0) << y;
}

TEST(KnobArtTest, PointerIsAnAccentLineInADarkGroove) {
  Painter p(fp::kKnobSize, fp::kKnobSize, 2.0);
  draw_knob_pointer(p);
  const Rgba line = pixel(p, 64, 44);  // on the line, 10 units above the centre
  EXPECT_EQ(line.a, 255);
  EXPECT_NEAR(line.r, 255, 2);         // the accent, 255 154 46
  EXPECT_NEAR(line.g, 154, 2);
  EXPECT_NEAR(line.b, 46, 2);
  const Rgba groove = pixel(p, 67, 44);  // just beside it: dark and mostly opaque
  EXPECT_LT(groove.r, 20);
  EXPECT_GT(groove.a, 150);
}

TEST(SwitchArtTest, EachLeverPositionPointsItsOwnWay) {
  // The ball at the lever's tip: above the bushing (up), to its right (the middle position,
  // towards its legend) or below it (down); the other two places stay clear of chrome.
  const double c = units(fp::kToggleSize) / 2.0, reach = 15.5;
  struct Case {
    Lever lever;
    double dx, dy;
  };
  const Case kCases[] = {{Lever::Up, 0.0, -reach}, {Lever::Middle, reach, 0.0}, {Lever::Down, 0.0, reach}};
  for (const Case& drawn : kCases) {
    Painter p(fp::kToggleSize, fp::kToggleSize, 2.0);
    draw_toggle(p, drawn.lever);
    for (const Case& probe : kCases) {
      SCOPED_TRACE(static_cast<int>(drawn.lever) * 10 + static_cast<int>(probe.lever));
      const Rgba at = pixel(p, static_cast<int>((c + probe.dx) * 2.0), static_cast<int>((c + probe.dy) * 2.0));
      if (probe.lever == drawn.lever) {
        EXPECT_EQ(at.a, 255);
        EXPECT_GT(luminance(at), 90);  // lit chrome
      } else {
        EXPECT_LT(at.a, 160);          // at most a soft shadow
      }
    }
  }
}

TEST(SwitchArtTest, LitKeyIsOrangeAndUnlitIsNot) {
  Painter lit(fp::kButtonSize, fp::kButtonSize, 2.0), unlit(fp::kButtonSize, fp::kButtonSize, 2.0);
  draw_button(lit, true);
  draw_button(unlit, false);
  const Rgba on = pixel(lit, 30, 30), off = pixel(unlit, 30, 30);
  EXPECT_GT(on.r, 220);
  EXPECT_GT(on.r - on.b, 80);
  EXPECT_LT(off.r, 120);
}
