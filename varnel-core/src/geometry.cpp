// Logical-to-physical rectangle conversion.
#include "varnel_core/geometry.hpp"

#include <cmath>
#include <limits>

namespace varnel_core {

namespace {

// A float-to-int conversion that never has undefined behaviour: NaN becomes 0 and values
// beyond the i32 range stick at its limits. The inputs are already whole numbers.
std::int32_t saturate(float v) noexcept {
  if (std::isnan(v)) return 0;
  // 2^31 is exactly representable in f32, unlike INT32_MAX.
  if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// max(hi - lo, 0) without overflow: the two edges may lie at opposite i32 limits.
std::uint32_t span(std::int32_t lo, std::int32_t hi) noexcept {
  const std::int64_t d = std::int64_t{hi} - lo;
  return d > 0 ? static_cast<std::uint32_t>(d) : 0u;
}

}  // namespace

PixelRect Rect::to_physical(float scale) const noexcept {
  // Products in f32, as the rest of the pixel maths, so damage and drawing agree on edges.
  const std::int32_t x0 = saturate(std::floor(x * scale));
  const std::int32_t y0 = saturate(std::floor(y * scale));
  const std::int32_t x1 = saturate(std::ceil((x + width) * scale));
  const std::int32_t y1 = saturate(std::ceil((y + height) * scale));
  return PixelRect{x0, y0, span(x0, x1), span(y0, y1)};
}

}  // namespace varnel_core
