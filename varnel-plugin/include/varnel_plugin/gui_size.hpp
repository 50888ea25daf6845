// Editor window sizes: the layout's base size times one of the zoom steps, nothing in between.
// Pure functions; any thread.
#pragma once

#include "varnel_core/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnel_plugin {

struct GuiSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const GuiSize&) const = default;
};

// round(base x zoom), halves away from zero, held within what a u32 can carry (a NaN gives 0).
inline std::uint32_t scaled_extent(float base, float zoom) noexcept {
  const double v = std::round(static_cast<double>(base) * static_cast<double>(zoom));
  if (!(v > 0.0)) return 0;
  return static_cast<std::uint32_t>(std::min(v, 4294967295.0));
}

inline GuiSize size_for_zoom(float base_width, float base_height, float zoom) noexcept {
  return {scaled_extent(base_width, zoom), scaled_extent(base_height, zoom)};
}

// The zoom step whose size best matches a proposed window size.
inline float snapped_zoom(float base_width, float base_height, std::uint32_t width, std::uint32_t height) noexcept {
  return varnel_core::zoom_for_size(base_width, base_height, static_cast<float>(width), static_cast<float>(height));
}

}  // namespace varnel_plugin
