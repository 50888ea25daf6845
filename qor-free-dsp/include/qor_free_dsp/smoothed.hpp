// Control-rate smoothing shared by the crush chains and the engine: a value that glides towards
// its target once per 32-sample control block, and the straight line drawn between two steps.
// Owned and used by one thread at a time.
#pragma once

#include <cstdint>

namespace qor_free_dsp {

// Samples between two control ticks; every smoothed value steps once per block.
inline constexpr std::uint32_t kControlBlock = 32;

// One-pole coefficient of a 10 ms time constant stepped once per kControlBlock samples:
// 1 - exp(-1 / max(fs / 32 * 0.01, 1)). [main-thread] Calls exp.
float control_coefficient(float sample_rate) noexcept;

struct Smoothed {
  float current = 0.0f;
  float target = 0.0f;
  float coefficient = 0.0f;

  // One control step towards the target; lands exactly on it once within 1e-6.
  void step() noexcept {
    current = current + (target - current) * coefficient;
    if (float d = target - current; (d < 0.0f ? -d : d) < 1e-6f) current = target;
  }
  void jump() noexcept { current = target; }
  // Whether the value needs no more stepping: on its target, or stopped short of it where a
  // step's change rounds away (|target - current| times the coefficient under half a unit in the
  // last place, yet over the snap's 1e-6: a bit depth of 4 or more, a crossover in hertz), so
  // that every later step leaves it as it is, bit for bit.
  bool at_rest() const noexcept {
    const auto bits = [](float x) { return __builtin_bit_cast(std::uint32_t, x); };
    if (bits(current) == bits(target)) return true;
    Smoothed next = *this;
    next.step();
    return bits(next.current) == bits(current);
  }
};

// A quantity moving linearly across one control block: its value at block time t (1..32).
struct Ramp {
  float start = 0.0f;
  float step = 0.0f;

  float at(float t) const noexcept { return start + step * t; }
  // The ramp from `from` (t = 0) to `to` (t = 32).
  static Ramp between(float from, float to) noexcept {
    return {from, (to - from) / static_cast<float>(kControlBlock)};
  }
};

}  // namespace qor_free_dsp
