// Control-rate smoothing coefficient; computed once per engine or chain on the main thread.
#include "qor_free_dsp/smoothed.hpp"

#include <algorithm>
#include <cmath>

namespace qor_free_dsp {

float control_coefficient(float sample_rate) noexcept {
  const float ticks_per_time_constant = sample_rate / static_cast<float>(kControlBlock) * 0.01f;
  return 1.0f - std::exp(-1.0f / std::max(ticks_per_time_constant, 1.0f));
}

}  // namespace qor_free_dsp
