// The vector widgets. Each draws only what its ControlState says, through one Canvas per
// call; all shapes are in logical units and the transform carries the scale.
#include "varnel_core/widgets.hpp"

#include "varnel_core/meter.hpp"
#include "varnel_core/scope.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel_core {

namespace {

// Radians per degree. Angles in this file are kept in degrees and multiplied by this just before a
// sine, a cosine or an arc length is taken.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// A normalised value clamped to 0..1; a NaN value (a host that sent garbage) draws as 0
// rather than poisoning every coordinate that depends on it.
float unit(float v) noexcept { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

bool hover_or_press(const ControlState& s) noexcept { return s.hovered || s.pressed; }

constexpr Stroke round_cap(float width) noexcept { return Stroke{.width = width, .cap = LineCap::Round, .join = LineJoin::Miter}; }
constexpr Stroke butt(float width) noexcept { return Stroke{.width = width, .cap = LineCap::Butt, .join = LineJoin::Miter}; }

// The thumb and its grip line, shared by Fader and Selector (colours 1 to 4 of their lists).
void draw_thumb(Canvas& canvas, std::span<const Color> colors, const FaderGeometry& g, const ControlState& state,
                const Transform& transform) {
  const Rect& r = g.rect;
  const float t = g.thumb;
  const float ty = g.thumb_top(state.value);
  fill_rounded(canvas, hover_or_press(state) ? colors[3] : colors[2], Rect{r.x, ty, r.width, t}, transform);
  // The grip line is 12% of the thumb's height but at least one unit, so it stays visible on small
  // thumbs: a 15-unit thumb gets 1.8 units, a 5-unit one gets 1 instead of 0.6. Subtracting half
  // of it below centres it on the thumb.
  const float u = std::max(0.12f * t, 1.0f);
  fill_rounded(canvas, state.pressed ? colors[1] : colors[4],
               Rect{r.x + 0.15f * r.width, ty + t / 2.0f - u / 2.0f, 0.7f * r.width, u}, transform);
}

float slot_width(const Rect& r) noexcept { return std::max(0.18f * r.width, 1.0f); }

}  // namespace

FaderGeometry FaderGeometry::of(const Rect& rect) noexcept {
  // The thumb is a quarter of the height, capped by the width so that a tall, narrow control does
  // not get a long one: 16 x 60 gives min(15, 9.6) = 9.6, which leaves 50.4 units of travel.
  return FaderGeometry{rect, std::min(0.25f * rect.height, 0.6f * rect.width)};
}

// The floor of 1 keeps value_at from dividing by zero when the rectangle has no height.
float FaderGeometry::travel() const noexcept { return std::max(rect.height - thumb, 1.0f); }

// y grows downwards, so value 1 puts the thumb at the top of the rectangle and value 0 puts it
// travel() lower.
float FaderGeometry::thumb_top(float value) const noexcept { return rect.y + travel() * (1.0f - unit(value)); }

float FaderGeometry::value_at(float y) const noexcept {
  // The inverse of thumb_top, for a y at the thumb's centre. In a 16 x 60 rectangle at y = 10 the
  // centre moves between 14.8 and 65.2, so y = 40 gives 1 - 25.2 / 50.4 = 0.5. Positions past
  // either end clamp to 1 or 0.
  return unit(1.0f - (y - (rect.y + thumb / 2.0f)) / travel());
}

Path rounded_rect(const Rect& rect, float radius) {
  const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  // A NaN radius asks for half the width. It is replaced before the limits are applied, because
  // comparisons with NaN are false and std::min could hand it back. The limits keep opposite
  // corners from overlapping; the floor of 0 covers a negative radius or size.
  float r = std::isnan(radius) ? w / 2.0f : radius;
  r = std::max(std::min({r, w / 2.0f, h / 2.0f}), 0.0f);
  Path p;
  p.move_to(x + r, y)
      .line_to(x + w - r, y)
      .quad_to(x + w, y, x + w, y + r)
      .line_to(x + w, y + h - r)
      .quad_to(x + w, y + h, x + w - r, y + h)
      .line_to(x + r, y + h)
      .quad_to(x, y + h, x, y + h - r)
      .line_to(x, y + r)
      .quad_to(x, y, x + r, y)
      .close();
  return p;
}

void fill_rounded(Canvas& canvas, Color color, const Rect& rect, const Transform& transform) {
  canvas.fill_path(rounded_rect(rect, std::min(std::min(rect.width, rect.height) * 0.3f, 4.0f)), color, transform);
}

void fill_rounded(PixelView target, Color color, const Rect& rect, const Transform& transform) {
  Canvas canvas(target);
  fill_rounded(canvas, color, rect, transform);
}

Path Knob::arc(float cx, float cy, float radius, float start, float end, float scale) {
  // About 3 physical pixels per segment keeps the polyline indistinguishable from a circle
  // while bounding the work for huge radii.
  const float segments = std::ceil(std::fabs(end - start) * kDegree * scale * radius / 3.0f);
  // The negated test sends NaN to 2 along with the small counts, and 512 is tested before the cast
  // because converting a float too large for int is undefined.
  const int n = !(segments >= 2.0f) ? 2 : segments >= 512.0f ? 512 : static_cast<int>(segments);
  const auto point = [&](float degrees, Path& p, bool first) {
    const float a = degrees * kDegree;
    // Degrees run clockwise from straight up: 0 is above the centre and 90 to its right.
    const float px = cx + radius * std::sin(a), py = cy - radius * std::cos(a);
    if (first) {
      p.move_to(px, py);
    } else {
      p.line_to(px, py);
    }
  };
  Path p;
  point(start, p, true);
  for (int i = 1; i <= n; ++i) {
    point(start + static_cast<float>(i) / static_cast<float>(n) * (end - start), p, false);
  }
  return p;
}

void Knob::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  Canvas canvas(target);
  const float r = std::min(rect.width, rect.height) / 2.0f;
  const float cx = rect.x + rect.width / 2.0f, cy = rect.y + rect.height / 2.0f;
  // The length a horizontal unit has after the transform. It stays right under rotation, where sx
  // alone would shrink towards 0.
  const float scale = std::sqrt(transform.sx * transform.sx + transform.ky * transform.ky);

  canvas.stroke_path(arc(cx, cy, 0.88f * r, -135.0f, 135.0f, scale), colors_[0], round_cap(0.12f * r), transform);

  const float a = unit(state.value) * 270.0f - 135.0f;
  // Both angles map 0..1 onto -135..135 degrees. The lit arc joins origin and value in either
  // order: origin 0.5 with value 0.25 lights -67.5 to 0.
  const float a0 = unit(state.origin) * 270.0f - 135.0f;
  const float lo = std::min(a, a0), hi = std::max(a, a0);
  // With value and origin equal, the round caps would still paint a dot, so the arc is left out.
  if (hi - lo > 0.01f) {
    canvas.stroke_path(arc(cx, cy, 0.88f * r, lo, hi, scale), colors_[1], round_cap(0.12f * r), transform);
  }

  Path cap;
  cap.circle(cx, cy, 0.66f * r);
  canvas.fill_path(cap, hover_or_press(state) ? colors_[3] : colors_[2], transform);

  const float s = std::sin(a * kDegree), c = std::cos(a * kDegree);
  Path pointer;
  pointer.move_to(cx + 0.18f * r * s, cy - 0.18f * r * c).line_to(cx + 0.56f * r * s, cy - 0.56f * r * c);
  canvas.stroke_path(pointer, state.pressed ? colors_[1] : colors_[4], round_cap(0.09f * r), transform);
}

void Fader::draw_slot(Canvas& canvas, std::span<const Color> colors, const FaderGeometry& geometry, float value,
                      const Transform& transform) {
  const Rect& r = geometry.rect;
  const float s = slot_width(r), t = geometry.thumb;
  const float cx = r.x + r.width / 2.0f;
  // The slot is shortened by half a thumb at each end, so its ends lie where the thumb's centre
  // stands at values 1 and 0. The lit part can then run from that centre to the slot's lower end.
  fill_rounded(canvas, colors[0], Rect{cx - s / 2.0f, r.y + t / 2.0f, s, r.height - t}, transform);
  const float centre = geometry.thumb_top(value) + t / 2.0f;
  const float bottom = r.y + r.height - t / 2.0f;
  if (centre < bottom) fill_rounded(canvas, colors[1], Rect{cx - s / 2.0f, centre, s, bottom - centre}, transform);
}

void Fader::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  Canvas canvas(target);
  const FaderGeometry g = FaderGeometry::of(rect);
  draw_slot(canvas, colors_, g, state.value, transform);
  draw_thumb(canvas, colors_, g, state, transform);
}

void Selector::draw_slot(Canvas& canvas, std::span<const Color> colors, const FaderGeometry& geometry,
                         std::uint16_t positions, const Transform& transform) {
  const Rect& r = geometry.rect;
  const float s = slot_width(r), t = geometry.thumb, travel = geometry.travel();
  const float cx = r.x + r.width / 2.0f;
  fill_rounded(canvas, colors[0], Rect{cx - s / 2.0f, r.y + t / 2.0f, s, r.height - t}, transform);

  // Fewer than three positions draw as two, which also keeps the divisor from being 0.
  const int count = positions >= 3 ? positions : 2;
  const float divisor = static_cast<float>(count - 1);
  const float o = std::max(0.012f * r.height, 1.0f);
  // Each tick runs from the control's edge to half a slot width short of the slot: a width of 16
  // gives a slot of 2.88, ticks of 5.12 and gaps of 1.44.
  const float length = r.width / 2.0f - s;
  for (int i = 0; i < count; ++i) {
    // Tick 0 sits at the bottom of the travel, the last one at the top.
    const float ty = r.y + (1.0f - std::min(1.0f, static_cast<float>(i) / divisor)) * travel + t / 2.0f - o / 2.0f;
    fill_rounded(canvas, colors[5], Rect{r.x, ty, length, o}, transform);
    fill_rounded(canvas, colors[5], Rect{cx + s, ty, length, o}, transform);
  }
}

void Selector::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  Canvas canvas(target);
  const FaderGeometry g = FaderGeometry::of(rect);
  draw_slot(canvas, colors_, g, state.positions, transform);
  draw_thumb(canvas, colors_, g, state, transform);
}

void Bat::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  Canvas canvas(target);
  const float r = std::min(rect.width, rect.height) / 2.0f;
  const float cx = rect.x + rect.width / 2.0f, cy = rect.y + rect.height / 2.0f;
  Path base;
  base.circle(cx, cy, 0.45f * r);
  canvas.fill_path(base, colors_[0], transform);

  const Color lever = state.pressed ? colors_[2] : colors_[1];
  // With three positions, values strictly between 0.25 and 0.75 draw a dot in place of the lever.
  // With two, 0.5 already points up.
  if (state.positions == 3 && std::fabs(state.value - 0.5f) < 0.25f) {
    Path dot;
    dot.circle(cx, cy, 0.8f * 0.22f * r);
    canvas.fill_path(dot, lever, transform);
    return;
  }
  Path line;
  line.move_to(cx, cy).line_to(cx, state.value >= 0.5f ? cy - 0.85f * r : cy + 0.85f * r);
  canvas.stroke_path(line, lever, round_cap(0.22f * r), transform);
}

void Lamp::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  Canvas canvas(target);
  const float c = std::min(rect.width, rect.height) * 0.12f;
  const Rect inner{rect.x + c, rect.y + c, rect.width - 2.0f * c, rect.height - 2.0f * c};
  // On takes precedence over hover and press, so a lit lamp looks the same under the pointer.
  const Color color = state.value >= 0.5f ? colors_[2] : hover_or_press(state) ? colors_[1] : colors_[0];
  canvas.fill_path(rounded_rect(inner, 0.2f * std::min(inner.width, inner.height)), color, transform);
}

void Push::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  if (!state.pressed && !state.hovered) return;  // the faceplate art shows through untouched
  Canvas canvas(target);
  canvas.fill_path(rounded_rect(rect, 0.2f * std::min(rect.width, rect.height)),
                   state.pressed ? colors_[1] : colors_[0], transform);
}

void Field::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  Canvas canvas(target);
  // Inset by half a physical pixel and stroked one physical pixel wide, the outline lands
  // exactly on the rectangle's outermost pixels at every scale.
  const float s = transform.sx;
  const float inset = 0.5f / s;
  const Path box = rounded_rect(
      Rect{rect.x + inset, rect.y + inset, rect.width - 2.0f * inset, rect.height - 2.0f * inset}, 3.0f);
  canvas.fill_path(box, hover_or_press(state) ? colors_[1] : colors_[0], transform);
  canvas.stroke_path(box, colors_[2], butt(1.0f / s), transform);

  const float g = std::min(rect.height, 16.0f);
  const float cx = rect.x + rect.width - g / 2.0f, cy = rect.y + rect.height / 2.0f;
  // The chevron follows the height up to 16 units, where a is 2.88; the floor of 2 takes over
  // below a height of about 11.
  const float a = std::max(0.18f * g, 2.0f);
  Path chevron;
  chevron.move_to(cx - a, cy - a / 2.0f).line_to(cx, cy + a / 2.0f).line_to(cx + a, cy - a / 2.0f);
  canvas.stroke_path(chevron, colors_[3], round_cap(1.4f), transform);
}

void Tab::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  Canvas canvas(target);
  const Path body = rounded_rect(rect, 0.2f * rect.height);
  canvas.fill_path(body, state.selected ? colors_[1] : colors_[0], transform);
  // The stroke is centred on the edge, so half a unit of it falls outside rect. A repaint limited
  // to exactly the rectangle would miss that part.
  canvas.stroke_path(body, colors_[2], butt(1.0f), transform);

  const float f = 0.3f * rect.height;
  const float cy = rect.y + rect.height / 2.0f;
  canvas.fill_path(rounded_rect(Rect{rect.x + rect.width - 1.8f * f, cy - 0.5f * f, f, f}, 0.5f * f),
                   state.value >= 0.5f ? colors_[4] : colors_[3], transform);
}

std::unique_ptr<Widget> default_widget(ControlKind kind) {
  switch (kind.type()) {
    case ControlKind::Knob: return std::make_unique<Knob>();
    case ControlKind::Fader: return std::make_unique<Fader>();
    case ControlKind::Selector: return std::make_unique<Selector>();
    case ControlKind::Toggle: return std::make_unique<Bat>();
    case ControlKind::Button:
    case ControlKind::Radio: return std::make_unique<Lamp>();
    case ControlKind::Dropdown:
    case ControlKind::Preset: return std::make_unique<Field>();
    case ControlKind::Action: return std::make_unique<Push>();
    case ControlKind::Scope: return std::make_unique<Scope>();
    case ControlKind::Meter: return std::make_unique<Meter>();
    case ControlKind::Canvas: return std::make_unique<Blank>();
    case ControlKind::Tab: return std::make_unique<Tab>();
  }
  // Reached only when the type is none of the values named above; such a control gets the same
  // widget as a Canvas.
  return std::make_unique<Blank>();
}

}  // namespace varnel_core
