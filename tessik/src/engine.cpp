// TessikEngine: parameter conversion, the control tick and the block loop. The per-sample work is
// qor_free_dsp::run_multiband. Audio thread after construction.
#include "tessik/engine.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "qor_free_dsp/denormals.hpp"
#include "tessik/params.hpp"

namespace tessik {
namespace {

using qor_free_dsp::Chain;
using qor_free_dsp::kControlBlock;
using qor_free_dsp::Ramp;
using qor_free_dsp::Smoothed;
using qor_free_dsp::ThreeBand;

constexpr float kLowXoverStart = 200.0f;
constexpr float kHighXoverStart = 2500.0f;

float db_to_gain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }
bool is_on(float x) noexcept { return x >= 0.5f; }

// Rounds halves away from zero and saturates; NaN gives 0.
std::int64_t round_saturating(float x) noexcept {
  if (std::isnan(x)) return 0;
  const float r = std::round(x);
  if (r >= 9.2e18f) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

bool same_bits(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// A value at rest stays where it is, and the ramp a step makes then runs flat from it: the
// value's last ramp already does when it started there (a ramp that started elsewhere starts
// at another value).
bool resting(const Smoothed& s, Ramp ramp) noexcept { return s.at_rest() && same_bits(ramp.start, s.current); }

// Steps `s` and returns the straight line from its old to its new value.
Ramp step_ramp(Smoothed& s) noexcept {
  const float before = s.current;
  s.step();
  return Ramp::between(before, s.current);
}

}  // namespace

TessikEngine::TessikEngine(float sample_rate) noexcept
    : chains_{Chain(sample_rate), Chain(sample_rate), Chain(sample_rate)},
      crossovers_{ThreeBand(kLowXoverStart, kHighXoverStart, sample_rate),
                  ThreeBand(kLowXoverStart, kHighXoverStart, sample_rate)} {
  const float c = qor_free_dsp::control_coefficient(sample_rate);
  low_xover_ = {kLowXoverStart, kLowXoverStart, c};
  high_xover_ = {kHighXoverStart, kHighXoverStart, c};
  for (BandOutput& b : bands_) b.level = b.on = b.solo = {1.0f, 1.0f, c};
  mix_ = {1.0f, 1.0f, c};
  const auto table = params();
  for (std::uint32_t i = 0; i < table.size(); ++i) set_param(i, table[i].default_value);
}

void TessikEngine::set_param(std::uint32_t index, float x) noexcept {
  // A non-finite target would leave every later sample NaN, through resets too.
  if (!std::isfinite(x)) return;
  // Most settings are taken up at the next control tick (a glide's target, the crush mode, the
  // decay), and a tick that changes anything the kernel's setup holds drops the setup itself;
  // the setup is made again for another stereo mode anyway. The detector and the automatic gain
  // act at once: they drop it here. So automating a crossover or a level no longer rebuilds the
  // setup at every event.
  if (index < kBandCount * kBandParams) {
    const std::uint32_t k = index / kBandParams;
    Chain& chain = chains_[k];
    switch (static_cast<BandOffset>(index % kBandParams)) {
      case kGain: chain.set_gain(db_to_gain(x)); break;
      case kAutoGain: chain.set_auto_gain(is_on(x)), setup_.invalidate(); break;
      case kGamma: chain.set_gamma_knob(x); break;
      case kBitDepth: chain.set_bits(x); break;
      case kSmoothing: chain.set_smoothing(0.01f * x); break;
      case kCrushMode: chain.set_symmetric(is_on(x)); break;
      case kBandMix: chain.set_mix(0.01f * x); break;
      case kLevel: bands_[k].level.target = db_to_gain(x); break;
      case kOn: bands_[k].on.target = is_on(x) ? 1.0f : 0.0f; break;
      case kDetect: chain.set_detect_range(is_on(x)), setup_.invalidate(); break;
      case kDecay: chain.set_decay(0.001f * x); break;
    }
    return;
  }
  switch (index) {
    case kLowXover: low_xover_.target = x; break;
    case kHighXover: high_xover_.target = x; break;
    case kStereo: {
      const std::int64_t n = round_saturating(x);
      const std::uint8_t mode = n == 0 ? 0 : n == 1 ? 1 : 2;
      for (Chain& chain : chains_) chain.set_stereo_mode(mode);
      break;
    }
    case kMix: mix_.target = 0.01f * x; break;
    case kSolo: {
      const std::int64_t n = round_saturating(x);  // negative reads as 0: no solo
      solo_ = n >= 1 && n <= 3 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(n - 1)) : std::nullopt;
      break;
    }
    default: break;
  }
}

float TessikEngine::solo_target(std::size_t band) const noexcept {
  return !solo_ || *solo_ == band ? 1.0f : 0.0f;
}

bool TessikEngine::settled() const noexcept {
  for (std::size_t k = 0; k < bands_.size(); ++k) {
    const BandOutput& b = bands_[k];
    const qor_free_dsp::BandGains& r = band_ramps_[k];
    if (!resting(b.level, r.level) || !resting(b.on, r.on) || !resting(b.solo, r.solo) ||
        !same_bits(b.solo.target, solo_target(k))) {
      return false;
    }
  }
  return resting(mix_, mix_ramp_) && low_xover_.at_rest() && high_xover_.at_rest();
}

void TessikEngine::tick() noexcept {
  // A NaN or infinite input sample poisons the filter and detector states it passed through;
  // checking once per control block costs nothing and makes the output finite again after
  // one block of clean input. Finite input never trips it, so its sound is unchanged.
  for (ThreeBand& x : crossovers_) x.clear_if_not_finite();
  // The kernel's setup holds the curves, ramps and detectors: made again only if one changed.
  bool changed = false;
  for (Chain& c : chains_) changed = c.clear_detectors_if_not_finite() || changed;
  // Most ticks find the engine's own glides at rest, where stepping them would give the same
  // values and the same flat ramps again.
  if (settled()) {
    for (Chain& c : chains_) changed = c.tick() || changed;
    if (changed) setup_.invalidate();
    return;
  }
  const float low_before = low_xover_.current;
  const float high_before = high_xover_.current;
  low_xover_.step();
  high_xover_.step();
  // Three tangents, only when a frequency moved (a NaN always counts as moved); both channels
  // share the coefficients.
  if (!(low_xover_.current == low_before) || !(high_xover_.current == high_before)) {
    crossovers_[0].set_frequencies(low_xover_.current, high_xover_.current);
    crossovers_[1].copy_coefficients(crossovers_[0]);
  }
  for (Chain& c : chains_) changed = c.tick() || changed;
  const auto before = band_ramps_;
  const Ramp mix_before = mix_ramp_;
  for (std::size_t k = 0; k < bands_.size(); ++k) {
    BandOutput& b = bands_[k];
    b.solo.target = solo_target(k);
    band_ramps_[k] = {step_ramp(b.level), step_ramp(b.on), step_ramp(b.solo)};
  }
  mix_ramp_ = step_ramp(mix_);
  changed = changed || std::memcmp(&before, &band_ramps_, sizeof before) != 0 ||
            std::memcmp(&mix_before, &mix_ramp_, sizeof mix_before) != 0;
  if (changed) setup_.invalidate();
}

void TessikEngine::process(std::span<const std::span<float>> channels) noexcept {
  const std::size_t used = channels.size() < 2 ? channels.size() : 2;
  if (used == 0) return;
  std::size_t frames = channels[0].size();
  if (used == 2 && channels[1].size() < frames) frames = channels[1].size();
  const qor_free_dsp::ScopedFlushDenormals flush_denormals;

  std::size_t done = 0;
  while (done < frames) {
    if (block_pos_ == kControlBlock) {
      tick();
      block_pos_ = 0;
    }
    const std::size_t left = frames - done;
    const auto n = static_cast<std::uint32_t>(left < kControlBlock - block_pos_ ? left : kControlBlock - block_pos_);
    float* io[2] = {channels[0].data() + done, used == 2 ? channels[1].data() + done : nullptr};
    qor_free_dsp::run_multiband(crossovers_, chains_, band_ramps_, mix_ramp_, std::span(io, used), n, block_pos_, setup_);
    block_pos_ += n;
    done += n;
  }
}

void TessikEngine::reset() noexcept {
  setup_.invalidate();
  for (std::size_t k = 0; k < bands_.size(); ++k) {
    BandOutput& b = bands_[k];
    b.solo.target = solo_target(k);
    b.level.jump(), b.on.jump(), b.solo.jump();
  }
  low_xover_.jump();
  high_xover_.jump();
  for (ThreeBand& x : crossovers_) {
    x.set_frequencies(low_xover_.current, high_xover_.current);
    x.clear();
  }
  mix_.jump();
  for (Chain& c : chains_) c.reset();
  block_pos_ = kControlBlock;
}

bool supports_sample_rate(float sample_rate) noexcept {
  // Every crossover setting must fit under the filters' 0.49 fs limit: the low crossover at
  // its highest and the high one an octave above it. Past the top, nothing is audio.
  const float highest_low_xover = params()[kLowXover].max;
  return std::isfinite(sample_rate) && 0.49f * sample_rate >= 2.0f * highest_low_xover &&
         sample_rate <= kMaxSampleRate;
}

std::unique_ptr<varnel_bridge::Engine> make_engine(float sample_rate) {
  if (!supports_sample_rate(sample_rate)) return nullptr;
  return std::make_unique<TessikEngine>(sample_rate);
}

}  // namespace tessik
