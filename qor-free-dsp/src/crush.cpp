// Crush stage: the scalar crush function (any thread) and the chain's control-rate work (audio
// thread). The per-sample chain processing lives in the vector kernels (kernels.cpp).
#include "qor_free_dsp/crush.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "fast_pow.hpp"
#include "kernels.hpp"

namespace qor_free_dsp {
namespace {

// Limits with a NaN landing on the lower bound.
float limit(float x, float lo, float hi) noexcept {
  const float above = x > lo ? x : lo;
  return above < hi ? above : hi;
}

float limited_gamma(float gamma) noexcept { return limit(gamma, 0.1f, 10.0f); }

void apply_bits(Prepared& p, float bits) noexcept {
  const float e = limit(bits, 1.0f, 16.0f);
  const float lo = static_cast<float>(static_cast<int>(e));  // floor, as e >= 1
  const float hi = e > lo ? lo + 1.0f : lo;                  // ceil
  // Level counts as integers, so 16 bits gives exactly 65535.
  p.levels_lo = static_cast<float>((1u << static_cast<unsigned>(lo)) - 1u);
  p.levels_hi = static_cast<float>((1u << static_cast<unsigned>(hi)) - 1u);
  p.frac = e - lo;
}

float hardness_from(float smoothing) noexcept { return 1.0f - limit(smoothing, 0.0f, 1.0f); }

// One quantiser: v in [0, 1] onto `levels` steps, the fractional part softened by hardness h
// (1 rounds half up, 0.5 follows a smoothstep, 0 leaves it).
float quantise(float v, float levels, float h) noexcept {
  const float p = v * levels;
  const float n = std::floor(p);
  float l = p - n;
  if (l != 0.0f && h != 0.0f) {
    const float s = (3.0f - 2.0f * l) * (l * l);
    if (h < 0.5f) {
      l = l + (s - l) * (2.0f * h);
    } else {
      const float step = l >= 0.5f ? 1.0f : 0.0f;
      l = s + (step - s) * (2.0f * (h - 0.5f));
    }
  }
  return (n + l) / levels;
}

// x^e for the two powers of the curve; a power of exactly 1 is the identity, so it is skipped
// (which also keeps gamma 1 exact).
float power(float x, float e) noexcept { return e == 1.0f ? x : detail::pow01(x, e); }

}  // namespace

Prepared::Prepared(float g, float bits, float smoothing, bool sym) noexcept
    : gamma(limited_gamma(g)), inv_gamma(1.0f / gamma), hardness(hardness_from(smoothing)),
      symmetric(sym ? 1 : 0) {
  apply_bits(*this, bits);
}

float Prepared::crush(float x, float scale) const noexcept {
  if (!(x > 0.0f) && !(x < 0.0f)) return 0.0f;  // 0 and NaN
  const float sign = x > 0.0f ? 1.0f : -1.0f;
  const float drive = scale > 1e-6f ? scale : 1e-6f;
  const float a = std::fabs(x) * drive;
  const float f = power(a < 1.0f ? a : 1.0f, inv_gamma);

  auto q = [this](float v) {
    float r = quantise(v, levels_lo, hardness);
    if (frac != 0.0f) r = r + frac * (quantise(v, levels_hi, hardness) - r);
    return r;
  };

  float c;
  if (symmetric != 0) {
    c = q(f);
  } else {
    const float u = (sign * f + 1.0f) / 2.0f;
    float m = q(u);
    if (f < 0.05f) {
      // Near zero the asymmetric steps would turn silence into a DC offset: fade them in.
      const float k = f / 0.05f;
      m = k * m + (1.0f - k) * u;
    }
    c = (2.0f * m - 1.0f) * sign;
  }
  return sign / drive * power(c > 0.0f ? c : 0.0f, gamma);
}

Chain::Chain(float sample_rate) noexcept : sample_rate_(sample_rate), gamma_knob_applied_(0.0f) {
  const float attack = std::exp(-1.0f / std::fmax(0.0005f * sample_rate, 1.1754944e-38f));  // 0.5 ms
  // Falls by 20 dB in 115 ms.
  const float release = std::pow(0.1f, 1.0f / std::fmax(0.115f * sample_rate, 1.0f));
  for (Detector& d : detectors_) d = {attack, release, 0.0f, 0.0f, 0.0f, release};
  const float c = control_coefficient(sample_rate);
  gain_ = {1.0f, 1.0f, c};
  gamma_knob_ = {0.0f, 0.0f, c};
  bits_ = {4.0f, 4.0f, c};
  smoothing_ = {0.0f, 0.0f, c};
  mix_ = {1.0f, 1.0f, c};
}


namespace {

bool same_bits(float a, float b) noexcept { return __builtin_bit_cast(std::uint32_t, a) == __builtin_bit_cast(std::uint32_t, b); }

// A value at rest stays where it is; a ramp flat on it is what the tick would make.
bool flat_on(float start, float step, float value) noexcept { return same_bits(start, value) && same_bits(step, 0.0f); }

}  // namespace

bool Chain::settled() const noexcept {
  return gain_.at_rest() && gamma_knob_.at_rest() && bits_.at_rest() && smoothing_.at_rest() && mix_.at_rest() &&
         gamma_knob_.current == gamma_knob_applied_ && decay_ == decay_applied_ &&
         flat_on(gain_start_, gain_step_, gain_.current) && flat_on(mix_start_, mix_step_, mix_.current);
}

bool Chain::tick() noexcept {
  // Most ticks find every setting at rest: skip recomputing the same curve and ramps.
  if (settled()) {
    const bool changed = prepared_.symmetric != symmetric_setting_;
    prepared_.symmetric = symmetric_setting_;
    return changed;
  }
  gamma_knob_.step();
  if (!(gamma_knob_.current == gamma_knob_applied_)) {  // a NaN knob recomputes every tick
    prepared_.gamma = limited_gamma(std::pow(10.0f, gamma_knob_.current));
    prepared_.inv_gamma = 1.0f / prepared_.gamma;
    gamma_knob_applied_ = gamma_knob_.current;
  }
  bits_.step();
  apply_bits(prepared_, bits_.current);
  smoothing_.step();
  prepared_.hardness = hardness_from(smoothing_.current);
  prepared_.symmetric = symmetric_setting_;

  const float gain_before = gain_.current;
  gain_.step();
  const Ramp g = Ramp::between(gain_before, gain_.current);
  gain_start_ = g.start, gain_step_ = g.step;
  const float mix_before = mix_.current;
  mix_.step();
  const Ramp m = Ramp::between(mix_before, mix_.current);
  mix_start_ = m.start, mix_step_ = m.step;

  if (!(decay_ == decay_applied_)) {
    const float r = std::pow(0.1f, 1.0f / std::fmax(sample_rate_ * decay_, 1.0f));
    for (Detector& d : detectors_) d.release = d.range_release = r;
    decay_applied_ = decay_;
  }
  return true;
}

void Chain::reset() noexcept {
  for (Smoothed* s : {&gain_, &gamma_knob_, &bits_, &smoothing_, &mix_}) s->jump();
  for (Detector& d : detectors_) d.env = d.max = d.min = 0.0f;
  decay_applied_ = std::numeric_limits<float>::quiet_NaN();
}

bool Chain::clear_detectors_if_not_finite() noexcept {
  bool cleared = false;
  for (Detector& d : detectors_) {
    if (std::isfinite(d.env + d.max + d.min)) continue;
    d.env = d.max = d.min = 0.0f;
    cleared = true;
  }
  return cleared;
}

void Chain::run_one(std::span<float> samples, std::uint32_t offset) noexcept {
  detail::run_chain(*this, samples.data(), nullptr, static_cast<std::uint32_t>(samples.size()), offset);
}

void Chain::run_two(std::span<float> left, std::span<float> right, std::uint32_t offset) noexcept {
  const std::size_t n = left.size() < right.size() ? left.size() : right.size();
  detail::run_chain(*this, left.data(), right.data(), static_cast<std::uint32_t>(n), offset);
}

}  // namespace qor_free_dsp
