// Shared helpers of the benchmarks: per-frame counters and test signals.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace bench {

constexpr double kSampleRate = 48000.0;

// Reports nanoseconds per (stereo) frame and the real-time factor at 48 kHz.
inline void report_frames(benchmark::State& state, std::int64_t frames_per_iteration) {
  const auto frames = static_cast<double>(frames_per_iteration);
  state.counters["ns_per_frame"] =
      benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(frames / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// White noise at about -10 dBFS, or at 1e-39 (denormal) amplitude.
inline std::vector<float> noise(std::size_t n, bool denormal, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = denormal ? 1e-39f * u(rng) : 0.3f * u(rng);
  return v;
}

}  // namespace bench
