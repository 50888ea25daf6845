// The crush stage of one band: `Prepared`, the pure per-sample crush function (also drawn by the
// editor's curve view), and `Chain`, the stateful band processor that smooths its settings at
// control rate, follows the band's level and crushes in place. Chains run on the audio thread;
// Prepared is safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qor_free_dsp/smoothed.hpp"

namespace qor_free_dsp {

namespace detail {
struct ChainAccess;
}

// Crush coefficients for one control block.
struct Prepared {
  float gamma = 1.0f;      // curve power, in [0.1, 10]
  float inv_gamma = 1.0f;  // 1 / gamma
  float levels_lo = 15.0f; // 2^floor(bits) - 1
  float levels_hi = 15.0f; // 2^ceil(bits) - 1
  float frac = 0.0f;       // bits - floor(bits): weight of the levels_hi quantiser
  float hardness = 1.0f;   // 1 - smoothing: 1 rounds to the nearest level, 0 leaves the value as is
  std::uint8_t symmetric = 0;  // 1: quantise the magnitude; 0: the whole signed range

  // gamma 1, 4 bits, no smoothing, asymmetric.
  Prepared() noexcept = default;
  // gamma limited to [0.1, 10], bits to [1, 16], smoothing (a fraction) to [0, 1]; a NaN lands
  // on the lower limit.
  Prepared(float gamma, float bits, float smoothing, bool symmetric) noexcept;

  // [any thread] The crush curve: `x` driven by `scale` (1e-6 at least), clipped at 1, bent by
  // gamma, quantised and scaled back. 0 and NaN give 0. Cheap enough to plot per pixel.
  float crush(float x, float scale) const noexcept;
};

// How a chain treats a stereo pair in run_two.
enum class StereoMode : std::uint8_t { Mono = 0, Separate = 1, Linked = 2 };

// Level follower of one channel: peak envelope and range (max/min) detector.
struct Detector {
  float attack = 0.0f;
  float release = 0.0f;
  float env = 0.0f;
  float max = 0.0f;
  float min = 0.0f;
  float range_release = 0.0f;
};

class Chain {
 public:
  // [main-thread] Settings as a fresh band: gain 1, gamma knob 0, 4 bits, no smoothing, mix 1,
  // decay 115 ms, Linked, automatic gain off, asymmetric, range detector.
  explicit Chain(float sample_rate) noexcept;

  // [audio-thread] Targets; they take effect at the next tick. Never allocate.
  void set_gain(float linear) noexcept { gain_.target = linear; }
  void set_gamma_knob(float knob) noexcept { gamma_knob_.target = knob; }  // gamma = 10^knob
  void set_bits(float bits) noexcept { bits_.target = bits; }
  void set_smoothing(float fraction) noexcept { smoothing_.target = fraction; }
  void set_mix(float fraction) noexcept { mix_.target = fraction; }
  void set_decay(float seconds) noexcept { decay_ = seconds; }
  // 0 Mono, 1 Separate, any other value Linked.
  void set_stereo_mode(std::uint8_t mode) noexcept { stereo_mode_ = mode; }
  void set_auto_gain(bool on) noexcept { auto_gain_ = on ? 1 : 0; }
  void set_symmetric(bool on) noexcept { symmetric_setting_ = on ? 1 : 0; }
  void set_detect_range(bool on) noexcept { detect_range_ = on ? 1 : 0; }

  // [audio-thread] Control-rate update before every 32-sample block: steps the smoothed
  // settings, recomputes the crush coefficients of the ones that moved, and sets the gain and
  // mix ramps of the block. False when nothing it sets changed.
  bool tick() noexcept;
  // [audio-thread] Every smoothed value jumps to its target; detectors cleared.
  void reset() noexcept;
  // [audio-thread] Clears each detector whose state is NaN or infinite (after non-finite
  // input); settings untouched. True when it cleared one.
  bool clear_detectors_if_not_finite() noexcept;

  // [audio-thread] Crushes up to 32 samples in place, `offset` samples into the current control
  // block (ramps are evaluated at t = offset + i + 1). run_one uses channel 0's detector;
  // run_two treats the pair by the stereo mode and processes the shorter length.
  void run_one(std::span<float> samples, std::uint32_t offset) noexcept;
  void run_two(std::span<float> left, std::span<float> right, std::uint32_t offset) noexcept;

  // Observers.
  const Prepared& prepared() const noexcept { return prepared_; }
  const Detector& detector(std::size_t channel) const noexcept { return detectors_[channel]; }
  const Smoothed& gain() const noexcept { return gain_; }
  const Smoothed& gamma_knob() const noexcept { return gamma_knob_; }
  const Smoothed& bits() const noexcept { return bits_; }
  const Smoothed& smoothing() const noexcept { return smoothing_; }
  const Smoothed& mix() const noexcept { return mix_; }
  Ramp gain_ramp() const noexcept { return {gain_start_, gain_step_}; }
  Ramp mix_ramp() const noexcept { return {mix_start_, mix_step_}; }
  float decay() const noexcept { return decay_; }
  float sample_rate() const noexcept { return sample_rate_; }
  // The mode run_two applies (any stored value other than 0 and 1 reads as Linked).
  StereoMode stereo_mode() const noexcept {
    return stereo_mode_ <= 1 ? static_cast<StereoMode>(stereo_mode_) : StereoMode::Linked;
  }
  bool auto_gain() const noexcept { return auto_gain_ != 0; }
  bool symmetric_setting() const noexcept { return symmetric_setting_ != 0; }
  bool detect_range() const noexcept { return detect_range_ != 0; }

 private:
  friend struct detail::ChainAccess;

  std::array<Detector, 2> detectors_;
  float gain_start_ = 0.0f;
  float gain_step_ = 0.0f;
  float mix_start_ = 0.0f;
  float mix_step_ = 0.0f;
  float sample_rate_;
  Smoothed gain_;
  Smoothed gamma_knob_;
  Smoothed bits_;
  Smoothed smoothing_;
  Smoothed mix_;
  float decay_ = 0.115f;
  float decay_applied_ = 0.115f;  // NaN forces the release coefficients to be recomputed
  Prepared prepared_;
  std::uint8_t stereo_mode_ = 2;
  std::uint8_t auto_gain_ = 0;
  std::uint8_t symmetric_setting_ = 0;
  std::uint8_t detect_range_ = 1;
  // Knob value the current gamma was computed from (NaN: none yet), so that the power is only
  // evaluated when the knob moved.
  float gamma_knob_applied_;
  // True when a tick would recompute exactly what the chain holds. (After a reset the release
  // coefficients are owed, so the next tick always does all its work.)
  bool settled() const noexcept;
};

}  // namespace qor_free_dsp
