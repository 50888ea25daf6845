// `tessik-host bench PLUGIN.clap`: how fast the plug-in runs through the ABI, as nanoseconds per
// stereo frame and real-time factor, for Tessik's default and heavy settings in 256- and
// 32-frame blocks at 48 kHz. Timing covers the whole host loop a DAW would run.
#include "commands.hpp"
#include "instance.hpp"
#include "timeline.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace tessik_host {

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

constexpr std::uint32_t kSampleRate = 48000;
constexpr int kRuns = 5;  // the median of five ignores one cold start and one interruption

struct Setting {
  clap_id id;
  double value;
};

// All bands on with gamma knob 0.37, 4.5 bits, 35 % smoothing and range detectors, the stereo
// mode Separate (two detector sets): the most work the engine can be given through settings.
std::vector<Setting> heavy_settings() {
  std::vector<Setting> settings;
  for (clap_id band = 0; band < 3; ++band) {
    const clap_id base = 11 * band + 1;  // ids of band k are 11k + 1 ... 11k + 11
    settings.push_back({base + 8, 1.0});   // On
    settings.push_back({base + 2, 0.37});  // Gamma (knob)
    settings.push_back({base + 3, 4.5});   // Bit Depth
    settings.push_back({base + 4, 35.0});  // Smoothing, %
    settings.push_back({base + 9, 1.0});   // Detect: Range
  }
  settings.push_back({36, 1.0});  // Stereo: Separate
  return settings;
}

// On top of the heavy settings, a parameter change every 64 frames: the low crossover sweeps
// 150 -> 250 Hz, so the engine keeps retargeting a filter while it runs.
constexpr clap_id kSweepId = 34;
constexpr double kSweepFrom = 150.0;
constexpr double kSweepTo = 250.0;
constexpr std::uint32_t kSweepStep = 64;

// Sines in both channels (different on each side) plus white noise, peaking at -6 dBFS.
// Deterministic: every run and machine measures the same signal.
std::vector<float> test_signal(std::uint32_t channel, std::uint64_t frames) {
  std::vector<double> x(frames);
  std::uint32_t noise = channel == 0 ? 0x12345678u : 0x9abcdef1u;
  const double f1 = channel == 0 ? 110.0 : 165.0;
  const double f2 = channel == 0 ? 1375.0 : 2750.0;
  const double two_pi = 2.0 * std::numbers::pi;
  double peak = 0.0;
  for (std::uint64_t n = 0; n < frames; ++n) {
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;  // xorshift32
    const double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
    const double t = static_cast<double>(n) / kSampleRate;
    x[n] = 0.5 * std::sin(two_pi * f1 * t) + 0.3 * std::sin(two_pi * f2 * t + 0.3 * channel) + 0.2 * white;
    peak = std::max(peak, std::abs(x[n]));
  }
  const double gain = std::pow(10.0, -6.0 / 20.0) / std::max(peak, 1e-12);
  std::vector<float> out(frames);
  for (std::uint64_t n = 0; n < frames; ++n) out[n] = static_cast<float>(x[n] * gain);
  return out;
}

struct Case {
  const char* name;
  bool heavy;
  std::uint32_t block;
};

// Median nanoseconds for one pass over the signal, or a failure.
// `noted` keeps the remark about unchecked ids to one line per bench.
Result<double> measure(const PluginLibrary& library, const Case& c, const std::vector<float> (&signal)[2],
                       bool& noted) {
  auto instance = Instance::create(library);
  if (!instance) return failure(instance.error());
  if (instance->main_port_channels(true) < 2 || instance->main_port_channels(false) < 2)
    return failure("bench needs a plug-in with stereo main audio ports");

  const std::uint64_t frames = signal[0].size();
  Timeline timeline;
  if (c.heavy) {
    const ParamCatalog catalog = ParamCatalog::read(instance->plugin());
    if (!catalog.has_params() && !noted) {
      std::fprintf(stderr, "tessik-host: note: the plug-in has no clap.params extension; parameter ids go unchecked\n");
      noted = true;
    }
    for (const Setting& s : heavy_settings()) {
      if (auto known = catalog.resolve_id(std::to_string(s.id)); !known) return failure("heavy settings: " + known.error());
      if (auto in_range = catalog.check_range(s.id, s.value); !in_range) return failure("heavy settings: " + in_range.error());
      timeline.set(s.id, s.value);
    }
    for (const double end : {kSweepFrom, kSweepTo})
      if (auto in_range = catalog.check_range(kSweepId, end); !in_range) return failure("heavy settings: " + in_range.error());
    timeline.sweep(kSweepId, kSweepFrom, kSweepTo, frames, kSweepStep);
  }
  if (auto started = instance->start(kSampleRate, c.block); !started) return failure(started.error());

  const std::uint32_t port_in = instance->main_port_channels(true);
  PortBuffers buffers(port_in, instance->main_port_channels(false), c.block);
  std::vector<clap_event_param_value_t> events;
  events.reserve(c.block / kSweepStep + 64);
  std::vector<double> runs;
  std::uint64_t steady_time = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    for (std::uint64_t position = 0; position < frames;) {
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.block, frames - position));
      for (std::uint32_t k = 0; k < 2; ++k) std::memcpy(buffers.input(k), signal[k].data() + position, n * sizeof(float));
      timeline.collect(position, n, events);
      if (instance->process(buffers, n, events, steady_time) == CLAP_PROCESS_ERROR)
        return failure("the plug-in failed to process a block (" + std::string(c.name) + " settings)");
      position += n;
      steady_time += n;
    }
    const auto end = std::chrono::steady_clock::now();
    runs.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count()));
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

Status run(const BenchOptions& options) {
  auto library = PluginLibrary::open(options.plugin_path);
  if (!library) return failure(library.error());
  const auto frames = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(options.seconds * kSampleRate)));
  const std::vector<float> signal[2] = {test_signal(0, frames), test_signal(1, frames)};

  std::printf("bench %s\n  %u Hz stereo, %.3g s of test signal per run, median of %d runs\n",
              options.plugin_path.c_str(), kSampleRate, static_cast<double>(frames) / kSampleRate, kRuns);
  std::printf("  settings  block  ns/frame  real-time factor\n");
  std::fflush(stdout);
  constexpr Case kCases[] = {{"default", false, 256}, {"default", false, 32}, {"heavy", true, 256}, {"heavy", true, 32}};
  bool noted = false;
  for (const Case& c : kCases) {
    const auto median = measure(*library, c, signal, noted);
    if (!median) return failure(median.error());
    const double ns_per_frame = *median / static_cast<double>(frames);
    const double realtime = 1e9 / kSampleRate / ns_per_frame;
    std::printf("  %-8s  %5u  %8.1f  %.1fx\n", c.name, c.block, ns_per_frame, realtime);
    std::fflush(stdout);
  }
  return {};
}

}  // namespace

int bench(const BenchOptions& options) {
  if (auto done = run(options); !done) {
    std::fprintf(stderr, "tessik-host: %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace tessik_host
