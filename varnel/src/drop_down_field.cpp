// The drop-down field widget. Main thread.
#include "varnel/drop_down_field.hpp"

#include "varnel/theme.hpp"
#include "varnel_core/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

constexpr float kTextSize = 11.0f;

varnel_core::Color to_color(Rgba8 c) { return varnel_core::Color::rgba8(c.r, c.g, c.b, c.a); }

// `top` over `bottom` per byte, as an opaque colour: the hover box stays solid instead of
// letting the faceplate show through a translucent highlight.
Rgba8 over_opaque(Rgba8 top, Rgba8 bottom) {
  const std::uint32_t a = top.a;
  const auto mix = [a](std::uint8_t t, std::uint8_t b) {
    return static_cast<std::uint8_t>((t * a + b * (255u - a) + 127u) / 255u);
  };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
}

// The label shown for the state: the nearest of the control's positions (0 counts as 1).
std::size_t label_index(const varnel_core::ControlState& state) {
  const float positions = static_cast<float>(std::max<std::uint16_t>(state.positions, 1));
  const float v = std::isnan(state.value) ? 0.0f : std::clamp(state.value, 0.0f, 1.0f);
  return static_cast<std::size_t>(std::round(v * (positions - 1.0f)));
}

}  // namespace

void DropDownField::draw(varnel_core::PixelView target, const varnel_core::Rect& rect,
                         const varnel_core::Transform& transform, const varnel_core::ControlState& state) {
  const Theme& t = theme::current();
  varnel_core::Field({to_color(t.colours[0]), to_color(over_opaque(t.colours[5], t.colours[0])),
                      to_color(t.colours[1]), to_color(t.colours[2])})
      .draw(target, rect, transform, state);

  const std::size_t index = label_index(state);
  if (index >= labels_.size()) return;
  const varnel_text::LineMetrics m = lettering_.line_metrics(kTextSize);
  const float baseline = rect.y + rect.height / 2.0f + (m.ascent + m.descent) / 2.0f;
  const float chevron = std::min(rect.height, 16.0f);
  lettering_.draw_clipped(target, labels_[index], theme::text_color(2), kTextSize, transform, rect.x + 6.0f, baseline,
                          varnel_text::ClipEdges{rect.x, rect.y, rect.x + rect.width - chevron, rect.y + rect.height});
}

}  // namespace varnel
