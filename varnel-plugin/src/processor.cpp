// The audio-thread half of an instance. Nothing here allocates, locks or waits.
#include "varnel_plugin/processor.hpp"

#include <xmmintrin.h>

#include <array>
#include <cstring>

namespace varnel_plugin {

// Bits 15 (flush to zero) and 6 (denormals are zero). Many hosts already run their audio
// threads with both set; a write to MXCSR costs far more than a read, and for short blocks it
// shows, so it is written only when a bit is missing.
constexpr unsigned kFlushBits = 0x8040u;
DenormalGuard::DenormalGuard() noexcept : saved_(_mm_getcsr()) {
  if ((saved_ & kFlushBits) != kFlushBits) _mm_setcsr(saved_ | kFlushBits);
}
DenormalGuard::~DenormalGuard() {
  if ((saved_ & kFlushBits) != kFlushBits) _mm_setcsr(saved_);
}

void Processor::take(const InputEvents& events, std::uint32_t i) noexcept {
  if (auto change = events.change(i)) {
    engine->set_param(change->index, change->value);
    link.publish_host(change->index, change->value);
  }
}

void Processor::apply(const InputEvents& events) noexcept {
  for (std::uint32_t i = 0; i < events.size(); ++i) take(events, i);
}

void Processor::render(std::span<const float* const> inputs, std::span<float* const> outputs, std::uint32_t frames,
                       const InputEvents& events) noexcept {
  std::array<float*, 2> channels{};
  std::uint32_t count = 0;
  for (std::size_t k = 0; k < outputs.size() && count < 2; ++k) {
    float* dst = outputs[k];
    if (k < inputs.size()) {
      const float* src = inputs[k];
      if (src != dst) std::memcpy(dst, src, sizeof(float) * frames);
    } else {
      std::memset(dst, 0, sizeof(float) * frames);
    }
    channels[count++] = dst;
  }

  const auto apply_one = [&](std::uint32_t i) noexcept { take(events, i); };
  const auto run = [&](std::uint32_t start, std::uint32_t end) noexcept {
    if (start >= end) return;
    std::array<std::span<float>, 2> slices;
    for (std::uint32_t c = 0; c < count; ++c) slices[c] = std::span<float>(channels[c] + start, end - start);
    engine->process(std::span<const std::span<float>>(slices.data(), count));
  };

  for_each_batch(events, frames, apply_one, run);

  std::array<std::span<float>, 2> whole;
  for (std::uint32_t c = 0; c < count; ++c) whole[c] = std::span<float>(channels[c], frames);
  link.end().tap().write_block(std::span<const std::span<float>>(whole.data(), count));
  link.end().tap().meters(*engine);
}

}  // namespace varnel_plugin
