// Entry points of the vector kernels behind Chain::run_one/run_two and run_multiband, and the
// instruction-set choice made once at load time. Private to the module; audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qor_free_dsp/crossover.hpp"
#include "qor_free_dsp/crush.hpp"
#include "qor_free_dsp/multiband.hpp"

namespace qor_free_dsp::detail {

enum class Isa : std::uint8_t { Sse2, Avx2, Avx512 };

bool is_supported(Isa isa) noexcept;
// The kernels in use: the widest the CPU and OS support (AVX-512 F/VL/DQ/BW, AVX2, SSE2), or
// the one named by the environment variable QOR_FREE_DSP_ISA ("sse2", "avx2", "avx512") at
// load time when it is supported (for comparing them in benchmarks).
Isa active_isa() noexcept;
// Tests and benchmarks: run the kernels on `isa` (it must be supported); nullopt restores the
// automatic choice. Not for use while another thread processes.
void force_isa(std::optional<Isa> isa) noexcept;

// Chain::run_one (right == nullptr) or run_two over `count` <= 32 samples.
void run_chain(Chain& chain, float* left, float* right, std::uint32_t count, std::uint32_t offset) noexcept;

// run_multiband for chains that share one stereo mode; ch1 == nullptr processes one channel
// (xo1 is then unused). `setup` may be null: the block's setup is then made for this call alone.
void run_bands(ThreeBand& xo0, ThreeBand* xo1, std::span<Chain, 3> chains,
               const std::array<BandGains, 3>& gains, Ramp mix, float* ch0, float* ch1,
               std::uint32_t count, std::uint32_t offset, MultibandSetup* setup) noexcept;

}  // namespace qor_free_dsp::detail
