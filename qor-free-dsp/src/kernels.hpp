// Entry points of the vector kernels behind Chain::run_one/run_two and run_multiband, and the
// instruction-set choice made once at load time. Private to the module; audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "qor_free_dsp/crossover.hpp"
#include "qor_free_dsp/crush.hpp"
#include "qor_free_dsp/multiband.hpp"

namespace qor_free_dsp::detail {

enum class Isa : std::uint8_t { Sse2, Avx2, Avx512 };

bool is_supported(Isa isa) noexcept;

enum class CpuVendor : std::uint8_t { Other, Intel, Amd };
struct CpuModel {
  CpuVendor vendor = CpuVendor::Other;
  unsigned family = 0, model = 0;  // display family and model (base plus extended)
  bool avx2 = false, avx512 = false;
};
CpuModel this_cpu() noexcept;

// A family of parts measured to run another set faster than the widest it supports.
struct IsaPreference {
  CpuVendor vendor;
  unsigned family, model_from, model_to;
  Isa use;
};
// The parts measured so far (tessik-host bench and engine_bench, 256-frame blocks) all run the
// AVX-512 set fastest, so none is listed:
//   AMD Zen 5 (family 0x1a):           AVX-512 19.4 / 27.0 ns per frame, AVX2 23.6 / 48.1
//                                      (default / heavy settings)
//   Intel Skylake-SP (family 6, 0x55): AVX-512 106-110 ns per frame, AVX2 142 (default)
// Short stretches take the 8-lane row path whichever set is chosen; on Zen 5 it costs the same
// compiled for AVX2 or AVX-512.
inline constexpr std::array<IsaPreference, 0> kIsaPreferences{};

// The set that runs fastest on `cpu`: the first entry of `table` matching its vendor, family and
// model (if the part can run it), else the widest it supports (AVX-512 F/VL/DQ/BW, AVX2, SSE2).
Isa fastest_isa(const CpuModel& cpu, std::span<const IsaPreference> table = kIsaPreferences) noexcept;

// The kernels in use: fastest_isa for this CPU, chosen once at load time. For tests and
// benchmarks only, the environment variable QOR_FREE_DSP_ISA ("sse2", "avx2", "avx512") names
// another set when the CPU supports it.
Isa active_isa() noexcept;
// Tests and benchmarks: run the kernels on `isa` (it must be supported); nullopt restores the
// automatic choice. Not for use while another thread processes.
void force_isa(std::optional<Isa> isa) noexcept;

// The AVX-512 columns' power (pow01 by other means) over `count` values, a multiple of 16; the
// CPU must support AVX-512. For tests: it must give pow01's bits.
void pow_avx512_for_test(float* values, std::size_t count, float exponent) noexcept;

// Chain::run_one (right == nullptr) or run_two over `count` <= 32 samples.
void run_chain(Chain& chain, float* left, float* right, std::uint32_t count, std::uint32_t offset) noexcept;

// run_multiband for chains that share one stereo mode; ch1 == nullptr processes one channel
// (xo1 is then unused). `setup` may be null: the block's setup is then made for this call alone.
void run_bands(ThreeBand& xo0, ThreeBand* xo1, std::span<Chain, 3> chains,
               const std::array<BandGains, 3>& gains, Ramp mix, float* ch0, float* ch1,
               std::uint32_t count, std::uint32_t offset, MultibandSetup* setup) noexcept;

}  // namespace qor_free_dsp::detail
