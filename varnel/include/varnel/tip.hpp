// Tip: the tooltip overlay, placed next to the control it describes and kept inside the
// editor's frame. Main thread.
#pragma once

#include "varnel/lettering.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/overlay.hpp"

#include <optional>
#include <string>
#include <utility>

namespace varnel {

class Tip final : public varnel_core::Overlay {
 public:
  // Places the tip: below `anchor` when it fits above the frame's bottom margin, else above it;
  // centred on the anchor horizontally, pushed inside the frame (2 units from its edges, the
  // left and top edges winning). Frame width and height are the editor's logical size; `scale`
  // is the drawing scale the text is measured at.
  Tip(std::string text, const varnel_core::Rect& anchor, Lettering lettering, float frame_width,
      float frame_height, float scale);

  varnel_core::Rect rect() const override { return rect_; }
  // The theme's background and one-physical-pixel outline, then the text in theme colour 2.
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;

  const std::string& text() const noexcept { return text_; }
  // The text's pen position: x and baseline y, logical units.
  std::pair<float, float> text_origin() const noexcept { return origin_; }

 private:
  std::string text_;
  Lettering lettering_;
  varnel_core::Rect rect_;
  std::pair<float, float> origin_;
};

}  // namespace varnel
