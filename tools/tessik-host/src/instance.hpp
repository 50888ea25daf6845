// One plug-in instance driven through the CLAP ABI as a DAW drives it: create, init, activate,
// start_processing, process, and back down. The tool has no separate audio thread, so every
// call, audio-thread ones included, is made from the main thread, one at a time.
#pragma once

#include "host.hpp"
#include "plugin_library.hpp"
#include "varnel_clap/clap_abi.h"
#include "varnel_core/result.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tessik_host {

// Host-owned buffers for the main input and output ports: separate (not in place), 32-bit,
// sized once. Input channels start silent; a channel nobody fills stays silent.
class PortBuffers {
 public:
  PortBuffers(std::uint32_t in_channels, std::uint32_t out_channels, std::uint32_t max_frames);
  PortBuffers(const PortBuffers&) = delete;
  PortBuffers& operator=(const PortBuffers&) = delete;

  float* input(std::uint32_t channel) { return in_pointers_[channel]; }
  const float* output(std::uint32_t channel) const { return out_pointers_[channel]; }
  const clap_audio_buffer_t* in() const { return &in_; }
  clap_audio_buffer_t* out() { return &out_; }

 private:
  std::vector<float> in_data_, out_data_;
  std::vector<float*> in_pointers_, out_pointers_;
  clap_audio_buffer_t in_{}, out_{};
};

class Instance {
 public:
  // The first plug-in of the library's factory, created and initialised.
  static varnel_core::Result<Instance> create(const PluginLibrary& library);

  Instance(Instance&& other) noexcept;
  Instance& operator=(Instance&&) = delete;
  Instance(const Instance&) = delete;
  ~Instance();  // stop_processing, deactivate and destroy, as far as the instance got

  const clap_plugin_t& plugin() const { return *plugin_; }
  const char* id() const;

  // Channel count of audio port 0 on that side; 0 without the audio-ports extension or ports.
  std::uint32_t main_port_channels(bool is_input) const;

  // Hands `events` to the plug-in's params.flush while it is not processing (before
  // activation, so it starts at these values); false when the plug-in has no flush.
  bool flush(std::span<const clap_event_param_value_t> events);

  // activate (sample_rate, 1, max_frames) then start_processing.
  varnel_core::Status start(double sample_rate, std::uint32_t max_frames);

  // One process call over `frames` frames of `buffers` with `events` (in time order); the
  // output event list accepts and drops everything. steady_time is the block's first frame.
  clap_process_status process(PortBuffers& buffers, std::uint32_t frames,
                              std::span<const clap_event_param_value_t> events, std::uint64_t steady_time);

 private:
  Instance(std::unique_ptr<Host> host, const clap_plugin_t* plugin) : host_(std::move(host)), plugin_(plugin) {}

  std::unique_ptr<Host> host_;  // the plug-in keeps its address
  const clap_plugin_t* plugin_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
};

}  // namespace tessik_host
