// The three-band crusher in one pass: split each channel into three bands, crush band k with
// chain k, then weight, sum and mix the bands. Bit for bit the same as running ThreeBand::split,
// Chain::run_one/run_two and the band mix one after another, but fused and vectorised across
// channels and bands. Audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "qor_free_dsp/crossover.hpp"
#include "qor_free_dsp/crush.hpp"
#include "qor_free_dsp/smoothed.hpp"

namespace qor_free_dsp {

// Per-band output weights of one control block, each a ramp evaluated at t = offset + i + 1.
struct BandGains {
  Ramp level;
  Ramp on;    // 1: the crushed band; 0: the band as split
  Ramp solo;  // 0 silences the band in the dry and the wet sum
};

namespace detail {
struct SetupAccess;
}

// [audio-thread] What run_multiband works out from the chains and gains once per control block
// (curves, detector tables), kept for the block's later stretches: a host that splits its blocks
// finely would otherwise pay for it on every stretch. Call invalidate() whenever the chains are
// ticked, reset or given a setting, or the gains change; the next stretch then makes it again.
class MultibandSetup {
 public:
  void invalidate() noexcept { valid_ = false; }

 private:
  friend struct detail::SetupAccess;
  alignas(64) unsigned char storage_[2560];
  bool valid_ = false;
};

// [audio-thread] Processes `count` <= 32 samples of one or two channels in place, `offset`
// samples into the current control block. For every sample, with dry_k the band signals of
// crossovers[c] and wet_k the outputs of chains[k] (run_one for one channel, run_two for two):
//   D = (solo_0 dry_0 + solo_1 dry_1) + solo_2 dry_2
//   W = sum in the same order of (solo_k level_k) (dry_k + on_k (wet_k - dry_k))
//   out = D + mix (W - D)
// `crossovers` holds one ThreeBand per channel. No allocation, no locks.
void run_multiband(std::span<ThreeBand> crossovers, std::span<Chain, 3> chains,
                   const std::array<BandGains, 3>& gains, Ramp mix, std::span<float* const> channels,
                   std::uint32_t count, std::uint32_t offset) noexcept;
// The same, reusing `setup` while it is valid (the same result bit for bit).
void run_multiband(std::span<ThreeBand> crossovers, std::span<Chain, 3> chains,
                   const std::array<BandGains, 3>& gains, Ramp mix, std::span<float* const> channels,
                   std::uint32_t count, std::uint32_t offset, MultibandSetup& setup) noexcept;

}  // namespace qor_free_dsp
