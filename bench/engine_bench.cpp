// The whole engine at 48 kHz stereo, as the plug-in runs it: default settings, and heavy settings
// (all bands on, gamma knob 0.37, 4.5 bits, 35 % smoothing, Separate stereo with range detectors,
// a parameter change every 64 samples), in 256- and 32-frame host blocks, on normal input and on
// 1e-39 (denormal) noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "bench_util.hpp"
#include "qor_free_dsp/denormals.hpp"
#include "tessik/engine.hpp"
#include "tessik/params.hpp"

namespace {

using tessik::band_param;

struct Change {
  std::uint32_t index;
  float a, b;  // alternates between the two
};

// Parameters a user automates: levels, mixes, the curve and both crossovers.
const std::array<Change, 8> kChanges = {{
    {band_param(0, tessik::kLevel), -1.0f, 0.0f},
    {band_param(1, tessik::kBandMix), 90.0f, 100.0f},
    {band_param(2, tessik::kGamma), 0.36f, 0.37f},
    {band_param(0, tessik::kBitDepth), 4.4f, 4.5f},
    {tessik::kLowXover, 210.0f, 200.0f},
    {band_param(1, tessik::kSmoothing), 36.0f, 35.0f},
    {tessik::kHighXover, 2600.0f, 2500.0f},
    {tessik::kMix, 95.0f, 100.0f},
}};

void make_heavy(tessik::TessikEngine& e) {
  for (std::uint32_t k = 0; k < tessik::kBandCount; ++k) {
    e.set_param(band_param(k, tessik::kOn), 1.0f);
    e.set_param(band_param(k, tessik::kAutoGain), 1.0f);
    e.set_param(band_param(k, tessik::kDetect), 1.0f);
    e.set_param(band_param(k, tessik::kGamma), 0.37f);
    e.set_param(band_param(k, tessik::kBitDepth), 4.5f);
    e.set_param(band_param(k, tessik::kSmoothing), 35.0f);
  }
  e.set_param(tessik::kStereo, 1.0f);
}

// Args: heavy (0/1), host block size, denormal input (0/1).
void BM_Engine(benchmark::State& state) {
  const qor_free_dsp::ScopedFlushDenormals ftz;  // as the host's processing loop does
  const bool heavy = state.range(0) != 0;
  const auto block = static_cast<std::size_t>(state.range(1));
  const bool denormal = state.range(2) != 0;
  constexpr std::size_t kFrames = 8192;  // per iteration; a multiple of every block size
  constexpr std::size_t kChangeEvery = 64;

  const std::vector<float> src_l = bench::noise(kFrames, denormal, 5), src_r = bench::noise(kFrames, denormal, 6);
  std::vector<float> l(block), r(block);
  tessik::TessikEngine engine(48000.0f);
  if (heavy) make_heavy(engine);
  engine.reset();
  std::size_t change = 0;

  for (auto _ : state) {
    for (std::size_t pos = 0; pos < kFrames; pos += block) {
      std::copy_n(src_l.begin() + static_cast<std::ptrdiff_t>(pos), block, l.begin());
      std::copy_n(src_r.begin() + static_cast<std::ptrdiff_t>(pos), block, r.begin());
      // The host splits its block at each event; with no events it passes the block whole.
      const std::size_t step = heavy ? std::min(block, kChangeEvery) : block;
      for (std::size_t at = 0; at < block; at += step) {
        if (heavy && (pos + at) % kChangeEvery == 0) {
          const Change& c = kChanges[change % kChanges.size()];
          engine.set_param(c.index, (change / kChanges.size()) % 2 == 0 ? c.a : c.b);
          ++change;
        }
        const std::span<float> channels[] = {std::span(l).subspan(at, step), std::span(r).subspan(at, step)};
        engine.process(channels);
      }
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  bench::report_frames(state, kFrames);
  char label[64];
  std::snprintf(label, sizeof label, "%s/%zu%s", heavy ? "heavy" : "default", block, denormal ? "/denormal" : "");
  state.SetLabel(label);
}
BENCHMARK(BM_Engine)->ArgsProduct({{0, 1}, {256, 32, 16, 1}, {0, 1}});

}  // namespace
