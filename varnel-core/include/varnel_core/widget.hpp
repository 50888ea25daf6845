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
};

}  // namespace varnel_core
