// Tooltip placement and drawing. Main thread.
#include "varnel/tip.hpp"

#include "varnel/theme.hpp"
#include "varnel_core/widgets.hpp"

#include <cmath>

namespace varnel {

namespace {

constexpr float kTextSize = 11.0f;
constexpr float kPadX = 6.0f;    // text to the left and right edges
constexpr float kPadY = 3.0f;    // line box to the top and bottom edges
constexpr float kGap = 4.0f;     // anchor to tip
constexpr float kMargin = 2.0f;  // tip to the frame's edges

}  // namespace

Tip::Tip(std::string text, const varnel_core::Rect& anchor, Lettering lettering, float frame_width,
         float frame_height, float scale)
    : text_(std::move(text)), lettering_(std::move(lettering)) {
  const float w = lettering_.width(text_, kTextSize, scale) + 2.0f * kPadX;
  const varnel_text::LineMetrics m = lettering_.line_metrics(kTextSize);
  const float h = m.ascent - m.descent + 2.0f * kPadY;

  float y = anchor.y + anchor.height + kGap;
  // fmin/fmax take the number when the other side is NaN, so a broken anchor still lands in
  // the frame.
  if (!(y + h <= frame_height - kMargin)) y = std::fmax(anchor.y - kGap - h, kMargin);
  float x = anchor.x + anchor.width / 2.0f - w / 2.0f;
  x = std::fmin(x, frame_width - kMargin - w);
  x = std::fmax(x, kMargin);

  rect_ = varnel_core::Rect{x, y, w, h};
  origin_ = {x + kPadX, y + kPadY + m.ascent};
}

void Tip::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  {
    varnel_core::Canvas canvas(target);
    // Inset by half a physical pixel and stroked one physical pixel wide: a crisp outline on
    // the rect's outermost pixels at every zoom.
    const float s = transform.sx;
    const float inset = 0.5f / s;
    const varnel_core::Path box = varnel_core::rounded_rect(
        varnel_core::Rect{rect_.x + inset, rect_.y + inset, rect_.width - 2.0f * inset, rect_.height - 2.0f * inset},
        3.0f);
    canvas.fill_path(box, theme::color(0), transform);
    canvas.stroke_path(box, theme::color(1), varnel_core::Stroke{1.0f / s, varnel_core::LineCap::Butt}, transform);
  }  // the canvas hands the pixels back before the text blends into them
  lettering_.draw(target, text_, theme::text_color(2), kTextSize, transform, origin_.first, origin_.second);
}

}  // namespace varnel
