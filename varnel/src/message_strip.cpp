// The status message strip. Main thread.
#include "varnel/message_strip.hpp"

#include "varnel/dialogs.hpp"
#include "varnel/theme.hpp"

#include <algorithm>
#include <cmath>

namespace varnel {

// Shows one line of status text in a rounded box centred near the bottom of the frame. The
// constructor measures and wraps the text and fixes the box; drawing reuses both and takes just
// the colours afresh from the current theme.
MessageStrip::MessageStrip(std::string text, Lettering lettering, varnel_core::Size frame, float scale)
    : lettering_(std::move(lettering)) {
  const auto measure = [&](std::string_view t) { return lettering_.width(t, dialog::kTextSize, scale); };
  // At least 1, so a frame narrower than margins and padding still gives the wrapper a positive
  // width.
  const float widest = std::max(frame.width - 2.0f * kMargin - 2.0f * kPad, 1.0f);
  const std::vector<std::string> lines = dialog::wrap_lines(text, measure, widest, 1);
  shown_ = lines.empty() ? std::string() : lines.front();
  const float width = std::min(measure(shown_), widest) + 2.0f * kPad;
  // Whole units, so the strip's edges sit on pixel boundaries at the common zooms.
  rect_ = varnel_core::Rect{std::round((frame.width - width) / 2.0f), frame.height - kBottom - kHeight,
                            std::round(width), kHeight};
}

void MessageStrip::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  const Theme& theme = theme::current();
  dialog::fill_rounded(target, rect_, theme.colours[0], transform);
  // Divided by the zoom to stay one physical pixel: 0.5 units at sx = 2.
  dialog::outline_in(target, rect_, theme.colours[1], 1.0f / transform.sx, transform);
  dialog::label(target, lettering_, shown_, rect_, rect_.x + kPad, theme.colours[2], transform);
}

}  // namespace varnel
