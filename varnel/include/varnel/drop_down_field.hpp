// DropDownField: the widget of a drop-down control, a field box showing the choice
// parameter's current label, in the current theme's colours. Main thread.
#pragma once

#include "varnel/lettering.hpp"
#include "varnel_core/widget.hpp"

#include <string>
#include <vector>

namespace varnel {

class DropDownField final : public varnel_core::Widget {
 public:
  // `labels`: the parameter's value labels in order.
  DropDownField(std::vector<std::string> labels, Lettering lettering)
      : labels_(std::move(labels)), lettering_(std::move(lettering)) {}

  // The box, outline and chevron of a field, then the label of the state's position, clipped
  // so that it never runs under the chevron. A position without a label shows an empty box.
  void draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
            const varnel_core::ControlState& state) override;

 private:
  std::vector<std::string> labels_;
  Lettering lettering_;
};

}  // namespace varnel
