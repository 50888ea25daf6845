// The preset control's widget. Main thread.
#include "varnel/preset_field.hpp"

#include "varnel/editor_state.hpp"
#include "varnel/presets.hpp"
#include "varnel/theme.hpp"
#include "varnel_core/widgets.hpp"

#include <algorithm>

namespace varnel {

namespace {

// Draws the preset control: a box with an arrow at each end and, between them, the preset's name
// or a status message. Updating copies name, status and modified flag from the session and returns
// true if one of them differs; drawing works from these copies, so a change in the session shows
// after the next update.
constexpr float kTextSize = 11.0f;

}  // namespace

bool PresetField::update(EditorState& state) {
  const PresetSession& s = state.presets;
  if (s.name == name_ && s.status == status_ && s.modified == modified_) return false;
  name_ = s.name;
  status_ = s.status;
  modified_ = s.modified;
  return true;
}

void PresetField::draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
                       const varnel_core::ControlState& state) {
  const Theme& t = theme::current();
  const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  {
    varnel_core::Canvas canvas(target);
    const varnel_core::Path box = varnel_core::rounded_rect(rect, 3.0f);
    canvas.fill_path(box, theme::color(0), transform);
    if (state.hovered) canvas.fill_path(box, theme::color(5), transform);
    // One physical pixel at any zoom.
    const float scale = transform.sx > 0.0f ? transform.sx : 1.0f;
    canvas.stroke_path(box, theme::color(1),
                       varnel_core::Stroke{1.0f / scale, varnel_core::LineCap::Butt, varnel_core::LineJoin::Miter, 4.0f},
                       transform);
    // Each arrow gets a quarter of the width, at most 16 units: 10 in a box 40 wide, 16 in one 100
    // wide.
    const float g = std::min(0.25f * w, 16.0f);
    arrow(canvas, t.colours[2], x + g / 2.0f, y + h / 2.0f, -1.0f, transform);
    arrow(canvas, t.colours[2], x + w - g / 2.0f, y + h / 2.0f, 1.0f, transform);
  }

  const float g = std::min(0.25f * w, 16.0f);
  const varnel_text::LineMetrics m = lettering_.line_metrics(kTextSize);
  // Centres the line when descent is negative below the baseline: ascent 9 and descent -3 put the
  // baseline 3 under the middle.
  const float baseline = y + h / 2.0f + (m.ascent + m.descent) / 2.0f;
  const varnel_text::Rgba colour = theme::text_color(2);
  float right = x + w - g;
  if (!status_ && modified_) {
    // The star takes 8 units before the right arrow. The text's right clip edge moves with it, so
    // a long name stops short of the star.
    right = x + w - g - 8.0f;
    lettering_.draw_clipped(target, "*", colour, kTextSize, transform, right + 1.0f, baseline,
                            varnel_text::ClipEdges{right, y, x + w - g, y + h});
  }
  // A status hides both the name and the star; with neither status nor name the control reads
  // Init.
  const std::string& text = status_ ? *status_ : name_ ? *name_ : std::string("Init");
  lettering_.draw_clipped(target, text, colour, kTextSize, transform, x + g + 2.0f, baseline,
                          varnel_text::ClipEdges{x + g, y, right, y + h});
}

}  // namespace varnel
