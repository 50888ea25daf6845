// The audio-thread half of a CLAP instance: buffer checks and channel pairing in CLAP's
// records; the core's processor does the rest. Nothing here allocates, locks or waits.
#include "clap_events.hpp"
#include "host_log.hpp"
#include "instance.hpp"

namespace varnel_clap {

namespace {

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

clap_process_status Instance::process(const clap_process_t& block) noexcept {
  varnel_plugin::DenormalGuard denormals;
  varnel_plugin::Processor& processor = *core_.processor();
  const auto table = processor.table;
  // Editor edits reach the engine and the host before any host event of this block.
  link_pass(processor.link, table, block.out_events, processor.engine.get());

  const ClapInputEvents events(block.in_events, shared().ids, table);
  if (block.audio_inputs_count == 0 && block.audio_outputs_count == 0) {
    processor.apply(events);
    return CLAP_PROCESS_CONTINUE;
  }

  const clap_audio_buffer_t* in = block.audio_inputs_count > 0 ? block.audio_inputs : nullptr;
  clap_audio_buffer_t* out = block.audio_outputs_count > 0 ? block.audio_outputs : nullptr;
  Width in_width = Width::Absent;
  Width out_width = Width::Absent;
  if (!port_width(in, in_width) || !port_width(out, out_width)) {
    report(CLAP_LOG_ERROR, "Invalid port channels buffers: both the data32 and data64 pointers were null");
    return CLAP_PROCESS_ERROR;
  }
  if ((in_width == Width::F32 && out_width == Width::F64) || (in_width == Width::F64 && out_width == Width::F32)) {
    report(CLAP_LOG_ERROR,
           "Invalid channel buffer pairing: attempted to read/write a 32-bit buffer and a 64-bit buffer together");
    return CLAP_PROCESS_ERROR;
  }
  if (in_width == Width::F64 || out_width == Width::F64) {
    report(CLAP_LOG_ERROR, "expected f32 audio");
    return CLAP_PROCESS_ERROR;
  }

  std::span<const float* const> inputs;
  if (in_width == Width::F32) inputs = {in->data32, in->channel_count};
  std::span<float* const> outputs;
  if (out_width == Width::F32) outputs = {out->data32, out->channel_count};
  processor.render(inputs, outputs, block.frames_count, events);
  return CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
}

}  // namespace varnel_clap
