// The editor's zoom ladder: the only sizes an editor window takes are its layout's base size
// times one of these steps.
#pragma once

#include <array>
#include <cmath>

namespace varnel_core {

inline constexpr std::array<float, 5> kZoomSteps = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

// The closest step; a later step wins only when strictly closer, so ties keep the smaller one.
inline float nearest_zoom(float s) noexcept {
  float best = kZoomSteps[0];
  for (float step : kZoomSteps)
    if (std::fabs(step - s) < std::fabs(best - s)) best = step;
  return best;
}

// The step whose area ratio best matches a proposed window size; 1.0 when the ratio is not finite.
inline float zoom_for_size(float layout_w, float layout_h, float window_w, float window_h) noexcept {
  const float ratio = std::sqrt((window_h / layout_h) * (window_w / layout_w));
  return std::isfinite(ratio) ? nearest_zoom(ratio) : 1.0f;
}

}  // namespace varnel_core
