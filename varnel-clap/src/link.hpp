// Link: the engine's end of the editor connection, moved between the main thread (while
// deactivated) and the processor (while activated); never shared.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace varnel_clap {

class Link {
 public:
  explicit Link(std::span<const float> defaults) : values_(defaults.begin(), defaults.end()) {}

  // [main-thread, at activation] The value the engine should start from for parameter i.
  float seed(std::uint32_t i) const noexcept { return values_[i]; }

  // [active ? audio-thread : main-thread] Records a host change so the editor can follow it. No alloc.
  void publish_host(std::uint32_t i, float value) noexcept { values_[i] = value; }

 private:
  std::vector<float> values_;  // last value known for each parameter, in table order
};

}  // namespace varnel_clap
