// The scope trigger and trace. Main thread.
#include "varnel_core/scope.hpp"

#include "varnel_core/internal_error.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel_core {

std::size_t trigger(std::span<const float> samples, std::size_t window, float level) noexcept {
  const std::size_t len = samples.size();
  if (len <= window) return 0;
  const std::size_t n = len - window;
  // The scan reads one sample ahead; with an empty window the last index has no successor.
  const std::size_t last = std::min(n, len - 1);
  std::size_t found = n;
  bool armed = false;
  for (std::size_t i = 1; i <= last; ++i) {
    const float x = samples[i - 1];
    // Arming on a dip below -level keeps noise around zero from producing crossings.
    if (x < -level) armed = true;
    if (x < 0.0f && armed && samples[i] >= 0.0f) {
      found = i;
      armed = false;
    }
  }
  return found;
}

Scope::Scope() : Scope(std::make_shared<std::vector<float>>()) {}

Scope::Scope(std::shared_ptr<std::vector<float>> samples, const ScopeStyle& style)
    : samples_(std::move(samples)), style_(style) {}

void Scope::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState&) {
  const ScopeStyle& s = style_;
  if (s.range < -s.range) internal_error("a scope's range is negative");
  const float mid = rect.y + rect.height / 2.0f;

  Path trace;
  const std::vector<float> none;
  const std::vector<float>& shown = samples_ ? *samples_ : none;
  if (shown.empty()) {
    trace.move_to(rect.x, mid).line_to(rect.x + rect.width, mid);
  } else {
    // Half a line of margin at the top and bottom keeps full-scale peaks whole.
    const float k = std::max(rect.height / 2.0f - s.width, 0.0f) / s.range;
    const float spacing = static_cast<float>(std::max<std::size_t>(shown.size() - 1, 1));
    for (std::size_t i = 0; i < shown.size(); ++i) {
      float dy = std::clamp(shown[i], -s.range, s.range) * k;
      if (!std::isfinite(dy)) dy = 0.0f;  // a NaN sample or a zero range: keep the path drawable
      const float px = rect.x + static_cast<float>(i) * rect.width / spacing;
      if (i == 0) {
        trace.move_to(px, mid - dy);
      } else {
        trace.line_to(px, mid - dy);
      }
    }
  }

  Canvas canvas(target);
  canvas.stroke_path(trace, s.trace, Stroke{.width = s.width, .cap = LineCap::Round, .join = LineJoin::Round},
                     transform);
  if (s.centre_line) {
    Path centre;
    centre.move_to(rect.x, mid).line_to(rect.x + rect.width, mid);
    canvas.stroke_path(centre, s.centre_line->color,
                       Stroke{.width = s.centre_line->width, .cap = LineCap::Butt, .join = LineJoin::Miter}, transform);
  }
}

}  // namespace varnel_core
