// The three-band crossover alone: both channels of a stereo signal through ThreeBand::split.
#include <benchmark/benchmark.h>

#include "bench_util.hpp"
#include "qor_free_dsp/crossover.hpp"
#include "qor_free_dsp/denormals.hpp"

namespace {

void BM_CrossoverStereo(benchmark::State& state) {
  const qor_free_dsp::ScopedFlushDenormals ftz;
  constexpr std::size_t kFrames = 4096;
  const std::vector<float> left = bench::noise(kFrames, false, 1), right = bench::noise(kFrames, false, 2);
  // One splitter per channel keeps the two signals apart. Both are built outside the loop and
  // carry on from one pass over the noise to the next.
  qor_free_dsp::ThreeBand xl(200.0f, 2500.0f, 48000.0f), xr(200.0f, 2500.0f, 48000.0f);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kFrames; ++i) {
      const qor_free_dsp::Bands l = xl.split(left[i]);
      const qor_free_dsp::Bands r = xr.split(right[i]);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  // A frame is one left and right pair, so the time per frame covers two split calls.
  bench::report_frames(state, kFrames);
}
BENCHMARK(BM_CrossoverStereo);

}  // namespace
