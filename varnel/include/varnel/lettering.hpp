// Lettering: the embedded typeface and the glyph cache every panel, list, tooltip and drop-down
// field of a thread shares. Copies are handles to the same face and cache. Main thread.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_text/face.hpp"
#include "varnel_text/text.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace varnel {

class Lettering {
 public:
  // The thread's lettering (Jost* Medium, face id 0), made on the thread's first call.
  static Lettering shared();
  // A lettering of its own over `face`, with an empty cache.
  explicit Lettering(varnel_text::Face face);

  const varnel_text::Face& face() const noexcept { return state_->face; }
  // True when both handles lead to the same face and cache.
  bool shares_with(const Lettering& other) const noexcept { return state_ == other.state_; }
  std::size_t cached_glyphs() const noexcept { return state_->text.cached(); }

  varnel_text::LineMetrics line_metrics(float size) const noexcept { return state_->face.line_metrics(size); }

  // Text::width, Text::draw_clipped and Text::draw on the shared cache. Each call is complete
  // in itself (no callback runs inside), so the cache is never borrowed twice at once.
  float width(std::string_view text, float size, float scale) const;
  float draw_clipped(varnel_core::PixelView target, std::string_view text, varnel_text::Rgba colour, float size,
                     const varnel_core::Transform& transform, float x, float baseline_y,
                     std::optional<varnel_text::ClipEdges> clip) const;
  float draw(varnel_core::PixelView target, std::string_view text, varnel_text::Rgba colour, float size,
             const varnel_core::Transform& transform, float x, float baseline_y) const {
    return draw_clipped(target, text, colour, size, transform, x, baseline_y, std::nullopt);
  }

 private:
  struct State {
    varnel_text::Face face;
    varnel_text::Text text;
  };
  std::shared_ptr<State> state_;
};

}  // namespace varnel
