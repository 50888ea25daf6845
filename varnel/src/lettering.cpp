// The per-thread shared lettering. Main thread.
#include "varnel/lettering.hpp"

namespace varnel {

Lettering Lettering::shared() {
  // One per thread: faces and caches are not thread-safe, and each editor thread draws alone.
  thread_local const Lettering lettering(varnel_text::Face(varnel_text::jost_medium_bytes(), 0));
  return lettering;
}

Lettering::Lettering(varnel_text::Face face)
    : state_(std::make_shared<State>(State{std::move(face), varnel_text::Text{}})) {}

float Lettering::width(std::string_view text, float size, float scale) const {
  return state_->text.width(state_->face, text, size, scale);
}

float Lettering::draw_clipped(varnel_core::PixelView target, std::string_view text, varnel_text::Rgba colour,
                              float size, const varnel_core::Transform& transform, float x, float baseline_y,
                              std::optional<varnel_text::ClipEdges> clip) const {
  const varnel_text::TextStyle style{state_->face, colour, size};
  return state_->text.draw_clipped(target, text, style, transform, x, baseline_y, clip);
}

}  // namespace varnel
