// The interface through which the framework drives a product's sound. Built on the main
// thread at activation, then used only by the audio thread until it is dropped.
#pragma once

#include <cstdint>
#include <span>

namespace varnel_bridge {

// Receives engine-specific peak pairs for the telemetry feed.
class MeterSink {
 public:
  virtual ~MeterSink() = default;
  // [audio-thread] slots 0..3 are kept; others are ignored by the feed.
  virtual void report(std::uint32_t slot, float a, float b) noexcept = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // [audio-thread] Processes 0 to 2 channels in place; any length, 0 included. Never
  // allocates or blocks.
  virtual void process(std::span<const std::span<float>> channels) noexcept = 0;

  // [audio-thread, or main thread during activation] Records the target of parameter
  // `index` (its position in the product's table) as a plain value. An index beyond the
  // table and a value that is not finite are ignored. Never processes audio, allocates or
  // blocks.
  virtual void set_param(std::uint32_t index, float value) noexcept = 0;

  // [audio-thread] Jumps every smoothed quantity to its target and clears all filter and
  // detector states.
  virtual void reset() noexcept = 0;

  // [audio-thread] Reports engine-specific peaks after each block; by default nothing.
  virtual void meters(MeterSink& sink) noexcept { (void)sink; }
};

}  // namespace varnel_bridge
