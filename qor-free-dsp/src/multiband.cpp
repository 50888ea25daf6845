// The three-band crusher's block entry: the fused vector kernel when the chains share a stereo
// mode (the engine always sets one mode for all three), else the same result one stage after
// another. Audio thread.
#include "qor_free_dsp/multiband.hpp"

#include <cassert>

#include "kernels.hpp"

namespace qor_free_dsp {
namespace {

// Split, crush and mix as three separate passes; used only when the chains' stereo modes differ.
void run_staged(std::span<ThreeBand> crossovers, std::span<Chain, 3> chains, const std::array<BandGains, 3>& gains,
                Ramp mix, std::span<float* const> channels, std::uint32_t count, std::uint32_t offset) noexcept {
  // At most two channels are handled; a third or later one is left as it came.
  const std::size_t used = channels.size() < 2 ? channels.size() : 2;
  // The stack buffers hold one control block, so count may not exceed kControlBlock. The chains
  // overwrite wet in place, so dry keeps the unprocessed bands for the blend below.
  float dry[3][2][kControlBlock];
  float wet[3][2][kControlBlock];
  for (std::size_t c = 0; c < used; ++c) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const Bands b = crossovers[c].split(channels[c][i]);
      dry[0][c][i] = wet[0][c][i] = b.low;
      dry[1][c][i] = wet[1][c][i] = b.mid;
      dry[2][c][i] = wet[2][c][i] = b.high;
    }
  }
  for (std::size_t k = 0; k < 3; ++k) {
    if (used == 1) {
      chains[k].run_one({wet[k][0], count}, offset);
    } else {
      chains[k].run_two({wet[k][0], count}, {wet[k][1], count}, offset);
    }
  }
  for (std::size_t c = 0; c < used; ++c) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Ramps are read at a one-based position in the control block: offset 16 and i 3 give t =
      // 20. A block cut into several calls therefore continues its ramps without a jump.
      const float t = static_cast<float>(offset + i + 1);
      float d = 0.0f;
      float w = 0.0f;
      for (std::size_t k = 0; k < 3; ++k) {
        const float solo = gains[k].solo.at(t);
        const float dk = dry[k][c][i];
        const float dterm = solo * dk;
        // on fades the band from unprocessed to crushed, and level scales only the wet sum. With
        // solo 1, level 0.5, on 1, dk 0.8 and a crushed 0.4, dterm is 0.8 and wterm 0.2.
        const float wterm = solo * gains[k].level.at(t) * (dk + gains[k].on.at(t) * (wet[k][c][i] - dk));
        // Band 0 is assigned rather than added to 0.0f, because 0.0f + -0.0f is +0.0f and would
        // drop the sign of a negative zero.
        d = k == 0 ? dterm : d + dterm;
        w = k == 0 ? wterm : w + wterm;
      }
      channels[c][i] = d + mix.at(t) * (w - d);
    }
  }
}

void run(std::span<ThreeBand> crossovers, std::span<Chain, 3> chains, const std::array<BandGains, 3>& gains, Ramp mix,
         std::span<float* const> channels, std::uint32_t count, std::uint32_t offset, MultibandSetup* setup) noexcept {
  assert(count <= kControlBlock && offset + count <= kControlBlock);
  assert(crossovers.size() >= (channels.size() < 2 ? channels.size() : 2));
  // An empty call returns before the crossovers, chains or setup are touched.
  if (count == 0 || channels.empty()) return;
  // One channel has no stereo mode to agree on, so it takes the kernel whatever modes the chains
  // hold.
  if (channels.size() == 1) {
    detail::run_bands(crossovers[0], nullptr, chains, gains, mix, channels[0], nullptr, count, offset, setup);
    return;
  }
  const StereoMode mode = chains[0].stereo_mode();
  if (chains[1].stereo_mode() == mode && chains[2].stereo_mode() == mode) {
    detail::run_bands(crossovers[0], &crossovers[1], chains, gains, mix, channels[0], channels[1], count, offset,
                      setup);
  } else {
    // The staged form moves the chains' detectors itself.
    if (setup != nullptr) setup->invalidate();
    run_staged(crossovers, chains, gains, mix, channels, count, offset);
  }
}

}  // namespace

void run_multiband(std::span<ThreeBand> crossovers, std::span<Chain, 3> chains, const std::array<BandGains, 3>& gains,
                   Ramp mix, std::span<float* const> channels, std::uint32_t count, std::uint32_t offset) noexcept {
  run(crossovers, chains, gains, mix, channels, count, offset, nullptr);
}

// The caller keeps setup between calls; a block that takes the staged path invalidates it, so
// values prepared earlier are not reused with detectors that have since moved.
void run_multiband(std::span<ThreeBand> crossovers, std::span<Chain, 3> chains, const std::array<BandGains, 3>& gains,
                   Ramp mix, std::span<float* const> channels, std::uint32_t count, std::uint32_t offset,
                   MultibandSetup& setup) noexcept {
  run(crossovers, chains, gains, mix, channels, count, offset, &setup);
}

}  // namespace qor_free_dsp
