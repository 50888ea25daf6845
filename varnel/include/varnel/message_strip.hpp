// MessageStrip: the editor's status message (load notices, imports, exports, saves and their
// failures) as a small strip centred near the bottom of the faceplate, in the theme's colours.
// The view shows it for the status message's lifetime. Main thread.
#pragma once

#include "varnel/lettering.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/overlay.hpp"

#include <string>

namespace varnel {

class MessageStrip final : public varnel_core::Overlay {
 public:
  static constexpr float kHeight = 24.0f;
  static constexpr float kPad = 12.0f;     // text inset on each side
  static constexpr float kBottom = 10.0f;  // from the frame's bottom edge
  static constexpr float kMargin = 8.0f;   // the least distance from the frame's sides

  // Sized to the text measured at `scale`, never wider than the frame less its margins (a
  // longer text is cut short with "…").
  MessageStrip(std::string text, Lettering lettering, varnel_core::Size frame, float scale);

  varnel_core::Rect rect() const override { return rect_; }
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;

  // The text as drawn.
  const std::string& shown() const noexcept { return shown_; }

 private:
  std::string shown_;
  Lettering lettering_;
  varnel_core::Rect rect_;
};

}  // namespace varnel
