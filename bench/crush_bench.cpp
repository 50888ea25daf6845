// One crush chain over a stereo band signal, per stereo mode and level detector, in 32-sample
// control blocks (tick + run_two), with plain settings (gamma 1, 4 bits, hard steps) and with
// heavy ones (gamma 10^0.37, 4.5 bits, 35 % smoothing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <span>

#include "bench_util.hpp"
#include "qor_free_dsp/crush.hpp"
#include "qor_free_dsp/denormals.hpp"

namespace {

enum Detect : int { kFixedGain = 0, kPeak = 1, kRange = 2 };

// Args: stereo mode (0 Mono, 1 Separate, 2 Linked), detector, heavy settings (0/1).
void BM_ChainRunTwo(benchmark::State& state) {
  const qor_free_dsp::ScopedFlushDenormals ftz;
  constexpr std::size_t kFrames = 4096;
  std::vector<float> left = bench::noise(kFrames, false, 3), right = bench::noise(kFrames, false, 4);
  qor_free_dsp::Chain chain(48000.0f);
  chain.set_stereo_mode(static_cast<std::uint8_t>(state.range(0)));
  chain.set_auto_gain(state.range(1) != kFixedGain);
  chain.set_detect_range(state.range(1) == kRange);
  if (state.range(2) != 0) {
    chain.set_gamma_knob(0.37f);
    chain.set_bits(4.5f);
    chain.set_smoothing(0.35f);
  }
  chain.reset();
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; i += 32) {
      chain.tick();
      chain.run_two(std::span(left).subspan(i, 32), std::span(right).subspan(i, 32), 0);
    }
    benchmark::ClobberMemory();
  }
  bench::report_frames(state, kFrames);
  static const char* const kModes[] = {"mono", "separate", "linked"};
  static const char* const kDetectors[] = {"fixed", "peak", "range"};
  char label[64];
  std::snprintf(label, sizeof label, "%s/%s/%s", kModes[state.range(0)], kDetectors[state.range(1)],
                state.range(2) != 0 ? "heavy" : "plain");
  state.SetLabel(label);
}
BENCHMARK(BM_ChainRunTwo)->ArgsProduct({{0, 1, 2}, {kFixedGain, kPeak, kRange}, {0, 1}});

}  // namespace
