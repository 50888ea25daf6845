// Three-band crossover: a fourth-order Linkwitz-Riley split (squared Butterworth state-variable
// sections) whose three bands add back up to an all-pass. Audio thread, one instance per channel;
// built on the main thread.
#pragma once

namespace qor_free_dsp {

// One second-order section: topology-preserving trapezoidal state-variable filter.
struct Svf {
  // Damping 1/Q; Butterworth.
  static constexpr float kButterworthDamping = 1.4142135f;

  float k = kButterworthDamping;
  float a1 = 0.0f;  // 1 / (1 + g (g + k)), g = tan(pi f / fs)
  float a2 = 0.0f;  // g a1
  float a3 = 0.0f;  // g a2
  float ic1 = 0.0f;
  float ic2 = 0.0f;

  struct Outputs {
    float lowpass;
    float highpass;
    float allpass;
  };

  // Coefficients for cutoff `hz` at `sample_rate`; the integrator states are kept.
  void set_cutoff(float hz, float sample_rate) noexcept;
  Outputs tick(float x) noexcept;
};

struct Bands {
  float low;
  float mid;
  float high;
};

// The crossover network of one channel. Fields in signal order; kernels that run both channels
// at once read and write them directly.
struct ThreeBand {
  Svf low_allpass;  // at the high crossover: gives the low band the phase of mid + high
  Svf lo1;          // low crossover, first stage
  Svf lo_lp2;       // low crossover, second low-pass  -> low band
  Svf lo_hp2;       // low crossover, second high-pass -> mid + high
  float fs_lo = 0.0f;
  Svf hi1;          // high crossover, first stage
  Svf hi_lp2;       // -> mid band
  Svf hi_hp2;       // -> high band
  float fs_hi = 0.0f;
  float fs_ap = 0.0f;
  // The cutoff and sample rate each group's coefficients were last computed for (low, high,
  // all-pass), so that a sweep of one crossover does not pay for the other's tangents.
  struct Applied {
    float hz = __builtin_nanf("");
    float fs = __builtin_nanf("");
  };
  Applied applied[3];

  // Crossovers in Hz; all states 0. A sample rate below about 2.05 Hz (0.49 fs < 1) is an
  // internal error and aborts.
  ThreeBand(float low_hz, float high_hz, float sample_rate) noexcept;

  // [audio-thread] Recomputes the coefficients of the groups whose cutoff moved (a tangent
  // each; the all-pass shares the high group's); states are kept so a sweep stays smooth. The high crossover is kept at least an octave above the low one, and both are
  // limited to [1 Hz, 0.49 fs].
  void set_frequencies(float low_hz, float high_hz) noexcept;

  // [audio-thread] One sample through the network.
  Bands split(float x) noexcept;

  // [audio-thread] The coefficients (and sample rates) of `from`, states kept: what
  // set_frequencies with from's frequencies gives, without its tangents.
  void copy_coefficients(const ThreeBand& from) noexcept;

  // [audio-thread] Sets all fourteen integrator states to 0.
  void clear() noexcept;
  // [audio-thread] Clears the states when any of them is NaN or infinite (non-finite input
  // would otherwise keep the channel NaN for good); true when it cleared.
  bool clear_if_not_finite() noexcept;
};

}  // namespace qor_free_dsp
