// TessikEngine: Tessik's sound. Splits each channel into three bands, crushes each band with its
// chain, applies per-band level, on/off and solo, sums the bands and mixes with the band-split dry
// signal. Smooths every parameter itself on a 32-sample control grid that does not depend on how
// the host cuts its blocks. Built on the main thread at activation; audio thread afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "qor_free_dsp/crossover.hpp"
#include "qor_free_dsp/crush.hpp"
#include "qor_free_dsp/multiband.hpp"
#include "qor_free_dsp/smoothed.hpp"
#include "varnel_bridge/engine.hpp"

namespace tessik {

class TessikEngine final : public varnel_bridge::Engine {
 public:
  // Per-band output weights; their ramps over the current control block are band_ramps().
  struct BandOutput {
    qor_free_dsp::Smoothed level;  // linear
    qor_free_dsp::Smoothed on;     // 0 or 1
    qor_free_dsp::Smoothed solo;   // 0 or 1
  };

  // [main-thread] Crossovers at 200 and 2500 Hz, every parameter at its default from
  // tessik::params(). Does not reset: activation resets right after construction.
  explicit TessikEngine(float sample_rate) noexcept;

  // [audio-thread] In place; the first two channels at most, over the shortest length. No
  // allocation, no locks; denormals are flushed for the duration of the call.
  void process(std::span<const std::span<float>> channels) noexcept override;
  // [audio-thread, or main thread during activation] Plain value of parameter `index` (position in
  // tessik::params()); converted on arrival and recorded as a target, applied from the next
  // control tick. An index outside the table and a value that is not finite are ignored.
  void set_param(std::uint32_t index, float value) noexcept override;
  // [audio-thread] Every smoothed quantity jumps to its target, filter and detector states are
  // cleared, and the next process starts with a control tick.
  void reset() noexcept override;

  // Observers.
  std::optional<std::uint32_t> solo() const noexcept { return solo_; }
  const qor_free_dsp::Chain& chain(std::size_t band) const noexcept { return chains_[band]; }
  const qor_free_dsp::ThreeBand& crossover(std::size_t channel) const noexcept { return crossovers_[channel]; }
  const BandOutput& band(std::size_t band) const noexcept { return bands_[band]; }
  const std::array<qor_free_dsp::BandGains, 3>& band_ramps() const noexcept { return band_ramps_; }
  const qor_free_dsp::Smoothed& low_xover() const noexcept { return low_xover_; }
  const qor_free_dsp::Smoothed& high_xover() const noexcept { return high_xover_; }
  const qor_free_dsp::Smoothed& mix() const noexcept { return mix_; }
  qor_free_dsp::Ramp mix_ramp() const noexcept { return mix_ramp_; }
  // Samples processed since the last control tick; 32 when a tick is due.
  std::uint32_t block_pos() const noexcept { return block_pos_; }

 private:
  void tick() noexcept;
  // Whether every glide of the engine's own (crossovers, band outputs, mix) is at rest, with a
  // flat ramp there.
  bool settled() const noexcept;
  float solo_target(std::size_t band) const noexcept;

  std::optional<std::uint32_t> solo_;
  std::array<qor_free_dsp::Chain, 3> chains_;
  std::array<qor_free_dsp::ThreeBand, 2> crossovers_;
  qor_free_dsp::Ramp mix_ramp_;
  std::uint32_t block_pos_ = qor_free_dsp::kControlBlock;
  qor_free_dsp::Smoothed low_xover_;
  qor_free_dsp::Smoothed high_xover_;
  std::array<BandOutput, 3> bands_;
  std::array<qor_free_dsp::BandGains, 3> band_ramps_;
  qor_free_dsp::MultibandSetup setup_;  // made again after every tick, setting and reset
  qor_free_dsp::Smoothed mix_;
};

// Four times the fastest audio interface rate.
constexpr float kMaxSampleRate = 3'072'000.0f;

// Whether the engine can run at `sample_rate` Hz: finite, high enough that every crossover
// setting fits below Nyquist (about 4.1 kHz), and at most kMaxSampleRate.
bool supports_sample_rate(float sample_rate) noexcept;

// [main-thread] The engine the plug-in hook builds at activation; null at a rate it cannot run.
std::unique_ptr<varnel_bridge::Engine> make_engine(float sample_rate);

}  // namespace tessik
