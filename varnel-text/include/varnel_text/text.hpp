// Text: the glyph cache and the drawing of words into pixel buffers with our own coverage
// blend (premultiplied, integer), so text looks the same whatever rasteriser draws the rest.
// Main thread: one cache is borrowed by one draw or measure at a time.
#pragma once

#include "varnel_text/face.hpp"
#include "varnel_text/pixels.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace varnel_text {

// A straight (not premultiplied) colour, components 0..1.
struct Rgba {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

struct TextStyle {
  const Face& face;
  Rgba colour;
  float size = 11.0f;  // logical units; the editor's text is 11
};

// A clip rectangle by its edges, logical units.
struct ClipEdges {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

class Text {
 public:
  // The cache key of a pixel size: quarter pixels, rounded half away from zero, saturated to
  // the u32 range (negative and NaN sizes give 0).
  static std::uint32_t size_key(float pixels) noexcept;

  // The glyph of `ch` at `pixels` (snapped to a quarter pixel), rasterised on first use and
  // kept for the cache's lifetime; the reference stays valid as the cache grows.
  const Glyph& glyph(const Face& face, char32_t ch, float pixels);

  // Width of `text` (UTF-8) in logical units at `size`, with glyphs measured at size x scale
  // pixels (so it matches what draw produces at that scale). 0 for the empty text.
  float width(const Face& face, std::string_view text, float size, float scale);

  // Draws `text` with its pen starting at logical x on the logical baseline y, painting only
  // inside `clip` (and the target). Returns the logical x after the last glyph, which does not
  // depend on the clip: text wholly outside the clip rows is measured without pixel work.
  // Uses the transform's scale and translation (sx for both axes of placement).
  float draw_clipped(PixelView target, std::string_view text, const TextStyle& style, const Transform& transform,
                     float x, float baseline_y, std::optional<ClipEdges> clip);
  float draw(PixelView target, std::string_view text, const TextStyle& style, const Transform& transform, float x,
             float baseline_y) {
    return draw_clipped(target, text, style, transform, x, baseline_y, std::nullopt);
  }

  // Number of glyphs held.
  std::size_t cached() const noexcept { return glyphs_.size(); }

 private:
  struct Key {
    char32_t ch;
    std::uint32_t face;
    std::uint32_t size;  // quarter pixels
    friend constexpr bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  std::unordered_map<Key, Glyph, KeyHash> glyphs_;
};

}  // namespace varnel_text
