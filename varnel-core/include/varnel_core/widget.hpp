// Widget: draws one control from its display state. A widget holds only its look (colours,
// a skin), never the control's value, so it can be drawn any number of times. Main thread.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/control_state.hpp"
#include "varnel_core/geometry.hpp"

namespace varnel_core {

class Widget {
 public:
  virtual ~Widget() = default;
  // Draws the control into `target`. Coordinates are logical; `transform` carries the scale
  // and the offset of the area being redrawn.
  virtual void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) = 0;
  // True when the widget shows the dimmed state itself, so the compositor must not blend it.
  virtual bool draws_dimmed() const { return false; }
  // True when a drawing depends on nothing but the arguments (no live data, no image that may
  // still load) and the pixels beneath, paints only the rectangle grown by one physical pixel,
  // and changes each pixel from its own earlier value alone (source-over painting). The
  // compositor may then keep the pixels of a drawing and put them back when the same state is
  // drawn over the same pixels, instead of drawing again.
  virtual bool is_repeatable() const { return false; }
};

}  // namespace varnel_core
