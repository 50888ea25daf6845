// The skin frames: the knurled knob and its pointer, the lamp key and the bat-lever switch.
// Light falls from the upper left in every frame, whatever the frame shows turned.
#include "art.hpp"

#include "tessik/faceplate_geometry.hpp"

#include <cmath>
#include <numbers>

namespace asset_gen {

namespace fp = tessik::faceplate;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double radians(double degrees) { return degrees * kPi / 180.0; }

// A point at `radius` from (cx, cy) in a direction measured clockwise from straight up.
struct Point {
  double x, y;
};
Point polar(double cx, double cy, double radius, double degrees) {
  const double a = radians(degrees);
  return {cx + radius * std::sin(a), cy - radius * std::cos(a)};
}

void circle(cairo_t* cr, double cx, double cy, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0.0, 2.0 * kPi);
}

// Knob proportions, in units of the 64-unit image.
constexpr double kKnobCentre = units(fp::kKnobSize) / 2.0;
constexpr double kSkirtRadius = 22.5;  // the knurled edge
constexpr double kCapRadius = 16.0;    // the smooth top
constexpr int kRidges = static_cast<int>(360.0 / units(fp::kKnobStep));

// The knurled edge as a closed outline: a crest and a valley per ridge, soft-shouldered so
// the silhouette stays clean at 1x.
void skirt_outline(cairo_t* cr, double degrees) {
  constexpr double kValley = kSkirtRadius - 1.1;
  constexpr int kSamples = 12;  // per ridge
  const double period = units(fp::kKnobStep);
  cairo_new_sub_path(cr);
  for (int i = 0; i < kRidges * kSamples; ++i) {
    const double t = static_cast<double>(i % kSamples) / kSamples;  // position within a ridge
    // Crest for most of the period, a short rounded dip between crests.
    const double dip = std::pow(std::max(0.0, std::cos(t * 2.0 * kPi)), 6.0);
    const double r = kSkirtRadius - (kSkirtRadius - kValley) * dip;
    const double a = degrees + period * (static_cast<double>(i) / kSamples);
    const Point q = polar(kKnobCentre, kKnobCentre, r, a);
    if (i == 0)
      cairo_move_to(cr, q.x, q.y);
    else
      cairo_line_to(cr, q.x, q.y);
  }
  cairo_close_path(cr);
}

}  // namespace

void draw_knob_body(Painter& p, double degrees) {
  cairo_t* cr = p.cr();
  const double c = kKnobCentre;

  // Contact shadow and a wider, fainter cast shadow: the knob stands off the panel.
  p.shadow([](cairo_t* m) { circle(m, kKnobCentre, kKnobCentre, kSkirtRadius); }, 0.0, 2.2, 5.0,
           rgb(0, 0, 0, 0.55));
  p.shadow([](cairo_t* m) { circle(m, kKnobCentre, kKnobCentre, kSkirtRadius - 0.5); }, 0.0, 0.8, 1.5,
           rgb(0, 0, 0, 0.6));

  // The skirt: a cone lit from above, so its top half is lighter.
  skirt_outline(cr, degrees);
  cairo_pattern_t* cone = cairo_pattern_create_linear(c - 12.0, c - kSkirtRadius, c + 12.0, c + kSkirtRadius);
  add_stop(cone, 0.0, rgb(78, 78, 86));
  add_stop(cone, 0.45, rgb(44, 44, 49));
  add_stop(cone, 1.0, rgb(22, 22, 25));
  cairo_set_source(cr, cone);
  cairo_fill(cr);
  cairo_pattern_destroy(cone);

  // The grooves: one per ridge, a dark cut with a lit lip on the side that faces the light.
  cairo_save(cr);
  skirt_outline(cr, degrees);
  cairo_clip(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  for (int i = 0; i < kRidges; ++i) {
    const double a = degrees + units(fp::kKnobStep) * i;
    // How squarely the groove's lit lip faces the upper-left light: 0..1.
    const double facing = 0.5 + 0.5 * std::cos(radians(a + 45.0));
    const Point in = polar(c, c, kCapRadius - 0.5, a), out = polar(c, c, kSkirtRadius + 0.5, a);
    cairo_move_to(cr, in.x, in.y);
    cairo_line_to(cr, out.x, out.y);
    cairo_set_line_width(cr, 1.3);
    p.set(rgb(6, 6, 8, 0.75));
    cairo_stroke(cr);
    const Point lin = polar(c, c, kCapRadius - 0.5, a + 3.2), lout = polar(c, c, kSkirtRadius + 0.5, a + 3.2);
    cairo_move_to(cr, lin.x, lin.y);
    cairo_line_to(cr, lout.x, lout.y);
    cairo_set_line_width(cr, 0.9);
    p.set(rgb(255, 255, 255, 0.05 + 0.16 * facing));
    cairo_stroke(cr);
  }
  cairo_restore(cr);

  // A thin rim light where the skirt meets the panel's light.
  cairo_save(cr);
  circle(cr, c, c, kSkirtRadius - 0.6);
  cairo_pattern_t* rim = cairo_pattern_create_linear(c, c - kSkirtRadius, c, c + kSkirtRadius);
  add_stop(rim, 0.0, rgb(255, 255, 255, 0.22));
  add_stop(rim, 0.5, rgb(255, 255, 255, 0.0));
  cairo_set_source(cr, rim);
  cairo_set_line_width(cr, p.hairline() * 1.2);
  cairo_stroke(cr);
  cairo_pattern_destroy(rim);
  cairo_restore(cr);

  // The step down from the cap to the skirt: a dark ring below a lit edge.
  p.shadow([](cairo_t* m) { circle(m, kKnobCentre, kKnobCentre, kCapRadius); }, 0.0, 1.0, 2.0, rgb(0, 0, 0, 0.7));

  // The cap: matte, faintly domed, with spun rings that look the same at any turn.
  circle(cr, c, c, kCapRadius);
  cairo_pattern_t* dome = cairo_pattern_create_radial(c - 4.0, c - 6.0, 1.0, c, c, kCapRadius);
  add_stop(dome, 0.0, rgb(74, 74, 81));
  add_stop(dome, 1.0, rgb(45, 45, 50));
  cairo_set_source(cr, dome);
  cairo_fill(cr);
  cairo_pattern_destroy(dome);
  cairo_save(cr);
  circle(cr, c, c, kCapRadius);
  cairo_clip(cr);
  cairo_set_line_width(cr, p.hairline());
  const int rings = static_cast<int>(kCapRadius * p.scale());
  for (int i = 1; i < rings; ++i) {
    const double r = static_cast<double>(i) / p.scale();
    const double v = hash01(static_cast<std::uint32_t>(i), 7u, 0x5eedu);
    circle(cr, c, c, r);
    p.set(v > 0.5 ? rgb(255, 255, 255, 0.05 * (v - 0.5)) : rgb(0, 0, 0, 0.09 * (0.5 - v)));
    cairo_stroke(cr);
  }
  // Spun metal throws a soft bar of light across the centre, along the light's direction.
  cairo_pattern_t* sheen = cairo_pattern_create_linear(c - 11.0, c - 11.0, c + 11.0, c + 11.0);
  add_stop(sheen, 0.0, rgb(255, 255, 255, 0.0));
  add_stop(sheen, 0.42, rgb(255, 255, 255, 0.07));
  add_stop(sheen, 0.5, rgb(255, 255, 255, 0.0));
  add_stop(sheen, 0.58, rgb(255, 255, 255, 0.04));
  add_stop(sheen, 1.0, rgb(255, 255, 255, 0.0));
  cairo_set_source(cr, sheen);
  cairo_paint(cr);
  cairo_pattern_destroy(sheen);
  cairo_restore(cr);

  // The cap's edge: lit at the top, in shade below.
  circle(cr, c, c, kCapRadius - 0.5 * p.hairline());
  cairo_pattern_t* edge = cairo_pattern_create_linear(c, c - kCapRadius, c, c + kCapRadius);
  add_stop(edge, 0.0, rgb(255, 255, 255, 0.28));
  add_stop(edge, 0.5, rgb(255, 255, 255, 0.04));
  add_stop(edge, 1.0, rgb(0, 0, 0, 0.35));
  cairo_set_source(cr, edge);
  cairo_set_line_width(cr, p.hairline());
  cairo_stroke(cr);
  cairo_pattern_destroy(edge);
}

void draw_knob_pointer(Painter& p) {
  cairo_t* cr = p.cr();
  const double c = kKnobCentre;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // An accent line in a dark groove: the hue tells it from the grey cap even when the knob is
  // dimmed (blended 40 % over the panel), and the groove keeps its edges on the lit top.
  constexpr double kFrom = 4.5, kTo = kCapRadius - 2.0;
  cairo_move_to(cr, c, c - kFrom);
  cairo_line_to(cr, c, c - kTo);
  cairo_set_line_width(cr, 5.0);
  p.set(rgb(0, 0, 0, 0.7));
  cairo_stroke(cr);
  cairo_move_to(cr, c, c - kFrom);
  cairo_line_to(cr, c, c - kTo);
  cairo_set_line_width(cr, 3.0);
  p.set(palette::kAccent);
  cairo_stroke(cr);
}

void draw_button(Painter& p, bool lit) {
  cairo_t* cr = p.cr();
  const double size = units(fp::kButtonSize);
  const double inset = 3.0, key = size - 2.0 * inset, radius = 3.5;
  const double c = size / 2.0;

  if (lit) {
    // The lamp's light spills onto the panel around the key.
    p.shadow([&](cairo_t* m) { cairo_rectangle(m, inset + 1.0, inset + 1.0, key - 2.0, key - 2.0); }, 0.0, 0.0,
             2.6, with_alpha(palette::kAccent, 0.5));
  }
  p.shadow([&](cairo_t* m) { cairo_rectangle(m, inset + 0.5, inset + 0.5, key - 1.0, key - 1.0); }, 0.0, 1.6,
           2.6, rgb(0, 0, 0, 0.7));

  // The key's sides, then its face one step in.
  p.rounded_box(inset, inset, key, key, radius);
  p.set(rgb(22, 22, 25));
  cairo_fill(cr);
  const double face = 1.0;
  p.rounded_box(inset + face, inset + face * 0.6, key - 2.0 * face, key - 2.0 * face, radius - 0.8);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, inset, 0, inset + key);
  add_stop(g, 0.0, lit ? rgb(84, 74, 66) : rgb(76, 76, 84));
  add_stop(g, 1.0, lit ? rgb(56, 50, 46) : rgb(50, 50, 56));
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Top-edge light on the face.
  p.hline(inset + face + 2.0, inset + key - face - 2.0, inset + face * 0.6, rgb(255, 255, 255, 0.2));

  // The lamp: a round lens sunk into the face.
  const double lens = 3.9;
  p.shadow([&](cairo_t* m) { circle(m, c, c, lens + 0.6); }, 0.0, -0.5, 1.0, rgb(0, 0, 0, 0.6));
  circle(cr, c, c, lens);
  cairo_pattern_t* l = cairo_pattern_create_radial(c - 1.0, c - 1.2, 0.3, c, c, lens);
  if (lit) {
    add_stop(l, 0.0, rgb(255, 236, 200));
    add_stop(l, 0.45, rgb(255, 170, 70));
    add_stop(l, 1.0, rgb(232, 120, 20));
  } else {
    add_stop(l, 0.0, rgb(92, 70, 52));
    add_stop(l, 1.0, rgb(44, 34, 28));
  }
  cairo_set_source(cr, l);
  cairo_fill(cr);
  cairo_pattern_destroy(l);
  if (lit) {
    // The lens glows through the face around it.
    cairo_save(cr);
    p.rounded_box(inset + face, inset + face * 0.6, key - 2.0 * face, key - 2.0 * face, radius - 0.8);
    cairo_clip(cr);
    cairo_pattern_t* glow = cairo_pattern_create_radial(c, c, lens, c, c, key * 0.6);
    add_stop(glow, 0.0, with_alpha(palette::kAccent, 0.55));
    add_stop(glow, 1.0, with_alpha(palette::kAccent, 0.0));
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    cairo_restore(cr);
  }
  // A glint on the lens.
  circle(cr, c - 1.2, c - 1.4, 0.9);
  p.set(rgb(255, 255, 255, lit ? 0.75 : 0.28));
  cairo_fill(cr);
}

namespace {

constexpr double kToggleCentre = units(fp::kToggleSize) / 2.0;
constexpr double kShaftBase = 3.2, kShaftTip = 2.2;  // the lever's half widths

// The lever's chrome: a cylinder lit from the left, across its width.
cairo_pattern_t* chrome_across(double x0, double x1) {
  cairo_pattern_t* g = cairo_pattern_create_linear(x0, 0, x1, 0);
  add_stop(g, 0.0, rgb(96, 96, 102));
  add_stop(g, 0.28, rgb(238, 238, 242));
  add_stop(g, 0.5, rgb(178, 178, 184));
  add_stop(g, 0.78, rgb(92, 92, 98));
  add_stop(g, 1.0, rgb(52, 52, 58));
  return g;
}

// The lever seen from the front: a tapered shaft from the centre to a ball at distance
// `reach`, pointing up (direction -1) or down (+1).
void lever_shaft(cairo_t* cr, double direction, double reach) {
  const double c = kToggleCentre;
  cairo_move_to(cr, c - kShaftBase, c);
  cairo_line_to(cr, c - kShaftTip, c + direction * reach);
  cairo_line_to(cr, c + kShaftTip, c + direction * reach);
  cairo_line_to(cr, c + kShaftBase, c);
  cairo_close_path(cr);
}

void ball(Painter& p, double cx, double cy, double r) {
  cairo_t* cr = p.cr();
  circle(cr, cx, cy, r);
  cairo_pattern_t* g = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r);
  add_stop(g, 0.0, rgb(252, 252, 255));
  add_stop(g, 0.35, rgb(196, 196, 202));
  add_stop(g, 0.8, rgb(96, 96, 102));
  add_stop(g, 1.0, rgb(60, 60, 66));
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

}  // namespace

void draw_toggle(Painter& p, Lever lever) {
  cairo_t* cr = p.cr();
  const double c = kToggleCentre;
  constexpr double kNut = 10.5, kHole = 6.4, kReach = 15.5, kBall = 4.1;

  // The mounting nut: a chrome ring around a dark bushing, casting a soft shadow.
  p.shadow([&](cairo_t* m) { circle(m, c, c, kNut); }, 0.0, 1.6, 3.0, rgb(0, 0, 0, 0.65));
  circle(cr, c, c, kNut);
  cairo_pattern_t* ring = cairo_pattern_create_linear(c - kNut, c - kNut, c + kNut, c + kNut);
  add_stop(ring, 0.0, rgb(206, 206, 212));
  add_stop(ring, 0.5, rgb(120, 120, 128));
  add_stop(ring, 1.0, rgb(58, 58, 64));
  cairo_set_source(cr, ring);
  cairo_fill(cr);
  cairo_pattern_destroy(ring);
  circle(cr, c, c, kNut - 1.4);
  cairo_pattern_t* face = cairo_pattern_create_linear(c - kNut, c - kNut, c + kNut, c + kNut);
  add_stop(face, 0.0, rgb(96, 96, 104));
  add_stop(face, 1.0, rgb(150, 150, 158));
  cairo_set_source(cr, face);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  circle(cr, c, c, kHole);
  p.set(rgb(14, 14, 16));
  cairo_fill(cr);

  // Up and down as thrown; the middle position (Separate on the stereo switch, whose legend
  // sits to the right) points right, so each of the three reads at a glance. The middle lever
  // is the up one turned a quarter clockwise about the bushing, its chrome lit from above.
  const bool sideways = lever == Lever::Middle;
  const double direction = lever == Lever::Down ? 1.0 : -1.0;
  const auto turned = [&](cairo_t* t) {
    if (!sideways) return;
    cairo_translate(t, c, c);
    cairo_rotate(t, kPi / 2.0);
    cairo_translate(t, -c, -c);
  };
  const double tip_x = sideways ? c + kReach : c;
  const double tip_y = sideways ? c : c + direction * kReach;
  p.shadow(
      [&](cairo_t* m) {
        cairo_save(m);
        turned(m);
        lever_shaft(m, direction, kReach);
        cairo_restore(m);
        cairo_fill(m);
        circle(m, tip_x, tip_y, kBall);
      },
      1.6, 2.4, 2.6, rgb(0, 0, 0, 0.55));
  cairo_save(cr);
  turned(cr);
  lever_shaft(cr, direction, kReach);
  cairo_pattern_t* shaft = chrome_across(c - kShaftBase, c + kShaftBase);
  cairo_set_source(cr, shaft);
  cairo_fill(cr);
  cairo_pattern_destroy(shaft);
  // Where the shaft leaves the bushing it is in shade.
  lever_shaft(cr, direction, kReach);
  cairo_clip(cr);
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, c, 0, c + direction * kReach * 0.6);
  add_stop(shade, 0.0, rgb(0, 0, 0, 0.55));
  add_stop(shade, 1.0, rgb(0, 0, 0, 0.0));
  cairo_set_source(cr, shade);
  cairo_paint(cr);
  cairo_pattern_destroy(shade);
  cairo_restore(cr);
  ball(p, tip_x, tip_y, kBall);
}

}  // namespace asset_gen
