// Coordinate types of the editor: logical rectangles in faceplate units (origin top left,
// y down) and physical pixel rectangles. Plain values; any thread.
#pragma once

#include <algorithm>
#include <cstdint>

namespace varnel_core {

// A logical width and height in faceplate units.
struct Size {
  float width = 0.0f;
  float height = 0.0f;

  friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A rectangle of physical pixels; empty when its width or height is zero.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  constexpr bool is_empty() const noexcept { return width == 0 || height == 0; }
  // Edges in 64 bits: x + width can pass the i32 range.
  constexpr std::int64_t right() const noexcept { return std::int64_t{x} + width; }
  constexpr std::int64_t bottom() const noexcept { return std::int64_t{y} + height; }

  // The overlap, computed on the edges; an all-zero rectangle when the two do not overlap
  // (right <= left or bottom <= top), so an empty input always gives an empty result.
  constexpr PixelRect intersection(const PixelRect& other) const noexcept {
    const std::int32_t left = std::max(x, other.x);
    const std::int32_t top = std::max(y, other.y);
    const std::int64_t r = std::min(right(), other.right());
    const std::int64_t b = std::min(bottom(), other.bottom());
    if (r <= left || b <= top) return PixelRect{};
    // Both spans are at most the smaller input's width or height, so they fit u32.
    return PixelRect{left, top, static_cast<std::uint32_t>(r - left), static_cast<std::uint32_t>(b - top)};
  }

  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A rectangle in logical units. Containment is half-open: the left and top edges are inside,
// the right and bottom edges are not.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  // False for NaN coordinates.
  constexpr bool contains(float px, float py) const noexcept {
    return x <= px && px < x + width && y <= py && py < y + height;
  }

  // The pixels this rectangle touches at `scale` (zoom times backing scale): the edges are
  // rounded outwards, each conversion saturates (NaN gives 0), a negative span gives 0.
  // Every logical-to-pixel conversion (damage, hit areas, overlays, badge) goes through here.
  PixelRect to_physical(float scale) const noexcept;

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace varnel_core
