// Editor widgets: widgets that refresh themselves from the editor state (telemetry, parameter
// values) on each tick, and the adapter that lets the compositor draw one. Main thread.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/control_state.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_core/widget.hpp"

#include <utility>

namespace varnel {

class EditorState;

class EditorWidget {
 public:
  virtual ~EditorWidget() = default;
  // Takes what the widget shows from the state; true when the widget must be redrawn.
  virtual bool update(EditorState& state) = 0;
  // As varnel_core::Widget::draw.
  virtual void draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
                    const varnel_core::ControlState& state) = 0;
};

namespace widget {

// A shared editor widget as a control's compositor widget; the view holds another handle to
// call `update`. A widget found borrowed (never the case on one thread) is not drawn.
class Drawn final : public varnel_core::Widget {
 public:
  explicit Drawn(varnel_core::SharedCell<EditorWidget> widget) : widget_(std::move(widget)) {}

  void draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
            const varnel_core::ControlState& state) override {
    if (auto borrowed = widget_.try_borrow()) borrowed->draw(target, rect, transform, state);
  }
  bool draws_dimmed() const override { return false; }

  const varnel_core::SharedCell<EditorWidget>& widget() const noexcept { return widget_; }

 private:
  varnel_core::SharedCell<EditorWidget> widget_;
};

}  // namespace widget

}  // namespace varnel
