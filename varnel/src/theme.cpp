// The thread's current theme and the shared close button. Main thread.
#include "varnel/theme.hpp"

#include "varnel_core/widgets.hpp"

#include <algorithm>

namespace varnel::theme {

namespace {

// Keeps one current theme per thread and turns its colours into the types used for shapes and for
// text. A scope swaps in another theme for its lifetime, so colour lookups made meanwhile,
// including those of the close button, follow it. Scopes must end in reverse order on the thread
// that began them, or the wrong theme is restored.
Theme& slot() noexcept {
  thread_local Theme current_theme;
  return current_theme;
}

}  // namespace

const Theme& current() noexcept { return slot(); }

varnel_core::Color color(std::size_t index) noexcept {
  const Rgba8 c = current().colours[index];
  return varnel_core::Color::rgba8(c.r, c.g, c.b, c.a);
}

varnel_text::Rgba text_color(std::size_t index) noexcept {
  const varnel_core::Color c = color(index);
  return {c.r, c.g, c.b, c.a};
}

// The old theme is copied in the initialiser, before the body overwrites the slot.
detail::Scope::Scope(const Theme& theme) noexcept : previous_(slot()) { slot() = theme; }

detail::Scope::~Scope() { slot() = previous_; }

void draw_close(varnel_core::PixelView target, const varnel_core::Rect& rect, bool hovered,
                const varnel_core::Transform& transform) {
  varnel_core::Canvas canvas(target);
  if (hovered) canvas.fill_path(varnel_core::rounded_rect(rect, 3.0f), color(5), transform);
  const float cx = rect.x + rect.width / 2.0f, cy = rect.y + rect.height / 2.0f;
  // The glyph stays legible on tiny buttons.
  const float b = std::max(std::min(rect.width, rect.height) * 0.2f, 2.5f);
  varnel_core::Path cross;
  cross.move_to(cx - b, cy - b).line_to(cx + b, cy + b).move_to(cx + b, cy - b).line_to(cx - b, cy + b);
  // Hovering changes the cross's colour as well as adding the box behind it.
  canvas.stroke_path(cross, color(hovered ? 2 : 4),
                     varnel_core::Stroke{1.4f, varnel_core::LineCap::Round, varnel_core::LineJoin::Miter, 4.0f}, transform);
}

}  // namespace varnel::theme
