// The audio-thread half of an instance: buffer checks, channel pairing, and cutting the block
// at the host's parameter events. Nothing here allocates, locks or waits.
#include "host_log.hpp"
#include "instance.hpp"
#include "process_events.hpp"

#include <xmmintrin.h>

#include <array>
#include <cstring>

namespace varnel_clap {

namespace {

// Flush-to-zero and denormals-are-zero for the whole call: decaying filter and detector
// states would otherwise fall into denormals and slow the block down many times over.
class DenormalGuard {
 public:
  DenormalGuard() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
  ~DenormalGuard() { _mm_setcsr(saved_); }
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned saved_;
};

enum class Width : std::uint8_t { Absent, Empty, F32, F64 };

// A port with both pointers counts as 32-bit; one with neither is empty only without channels.
bool port_width(const clap_audio_buffer_t* port, Width& width) noexcept {
  if (port == nullptr) {
    width = Width::Absent;
  } else if (port->data32 != nullptr) {
    width = Width::F32;
  } else if (port->data64 != nullptr) {
    width = Width::F64;
  } else if (port->channel_count == 0) {
    width = Width::Empty;
  } else {
    return false;
  }
  return true;
}

}  // namespace

clap_process_status Processor::process(const clap_process_t& block) noexcept {
  DenormalGuard denormals;
  // Editor edits reach the engine and the host before any host event of this block.
  link.ui_to_host(table, block.out_events, engine.get());

  const EventList events(block.in_events);
  const auto apply = [this](const clap_event_header_t& event) noexcept {
    if (auto change = param_value(event, shared->ids, table)) {
      engine->set_param(change->index, change->value);
      link.publish_host(change->index, change->value);
    }
  };

  if (block.audio_inputs_count == 0 && block.audio_outputs_count == 0) {
    for (std::uint32_t i = 0; i < events.size(); ++i) apply(*events.get(i));
    return CLAP_PROCESS_CONTINUE;
  }

  const clap_audio_buffer_t* in = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;
  clap_audio_buffer_t* out = block.audio_outputs_count > 0 ? block.audio_outputs : nullptr;
  Width in_width = Width::Absent;
  Width out_width = Width::Absent;
  if (!port_width(in, in_width) || !port_width(out, out_width)) {
    report(host, CLAP_LOG_ERROR, "Invalid port channels buffers: both the data32 and data64 pointers were null");
    return CLAP_PROCESS_ERROR;
  }
  if ((in_width == Width::F32 && out_width == Width::F64) || (in_width == Width::F64 && out_width == Width::F32)) {
    report(host, CLAP_LOG_ERROR,
           "Invalid channel buffer pairing: attempted to read/write a 32-bit buffer and a 64-bit buffer together");
    return CLAP_PROCESS_ERROR;
  }
  if (in_width == Width::F64 || out_width == Width::F64) {
    report(host, CLAP_LOG_ERROR, "expected f32 audio");
    return CLAP_PROCESS_ERROR;
  }

  const std::uint32_t frames = block.frames_count;
  std::array<float*, 2> channels{};
  std::uint32_t count = 0;
  if (out_width == Width::F32) {
    for (std::uint32_t k = 0; k < out->channel_count && count < 2; ++k) {
      float* dst = out->data32[k];
      const bool has_input = in_width == Width::F32 && k < in->channel_count;
      if (has_input) {
        const float* src = in->data32[k];
        if (src != dst) std::memcpy(dst, src, sizeof(float) * frames);
      } else {
        std::memset(dst, 0, sizeof(float) * frames);
      }
      channels[count++] = dst;
    }
  }

  const auto run = [&](std::uint32_t start, std::uint32_t end) noexcept {
    if (start >= end) return;
    std::array<std::span<float>, 2> slices;
    for (std::uint32_t c = 0; c < count; ++c) slices[c] = std::span<float>(channels[c] + start, end - start);
    engine->process(std::span<const std::span<float>>(slices.data(), count));
  };

  for_each_batch(events, frames, apply, run);

  std::array<std::span<float>, 2> whole;
  for (std::uint32_t c = 0; c < count; ++c) whole[c] = std::span<float>(channels[c], frames);
  link.end().tap().write_block(std::span<const std::span<float>>(whole.data(), count));
  link.end().tap().meters(*engine);
  return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
}

}  // namespace varnel_clap
