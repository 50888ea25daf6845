// Driving one plug-in instance through the ABI; every call from the main thread.
#include "instance.hpp"

#include <string>

namespace tessik_host {

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

// An input event list over a span of value events, as the ABI reads it: by index, in place.
struct InputEvents {
  // A view of the caller's events, not a copy: they must stay in place until the plug-in call that
  // reads them returns.
  std::span<const clap_event_param_value_t> events;

  static std::uint32_t size(const clap_input_events_t* list) {
    return static_cast<std::uint32_t>(static_cast<const InputEvents*>(list->ctx)->events.size());
  }
  static const clap_event_header_t* get(const clap_input_events_t* list, std::uint32_t index) {
    const auto& events = static_cast<const InputEvents*>(list->ctx)->events;
    return index < events.size() ? &events[index].header : nullptr;
  }
};

// The tool has no use for what the plug-in sends back (its own edits, gestures), so it takes all.
bool accept_output(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// Covers every function pointer that Instance calls, so the methods below call them without
// testing for null again.
bool is_complete(const clap_plugin_t& p) {
  return p.init != nullptr && p.destroy != nullptr && p.activate != nullptr && p.deactivate != nullptr &&
         p.start_processing != nullptr && p.stop_processing != nullptr && p.process != nullptr &&
         p.get_extension != nullptr;
}

}  // namespace

// Samples lie channel after channel in one vector per side: with 2 channels of 256 frames it holds
// 512 floats and channel 1 starts at 256. Widening to size_t before multiplying keeps large
// products from wrapping in 32 bits.
PortBuffers::PortBuffers(std::uint32_t in_channels, std::uint32_t out_channels, std::uint32_t max_frames)
    : in_data_(std::size_t{in_channels} * max_frames, 0.0f), out_data_(std::size_t{out_channels} * max_frames, 0.0f) {
  for (std::uint32_t c = 0; c < in_channels; ++c) in_pointers_.push_back(in_data_.data() + std::size_t{c} * max_frames);
  for (std::uint32_t c = 0; c < out_channels; ++c)
    out_pointers_.push_back(out_data_.data() + std::size_t{c} * max_frames);
  // Taken after the loops, since push_back may move the pointer arrays. Nothing grows them later
  // and the class cannot be copied, so the addresses stay valid. The null marks the absent 64-bit
  // buffers.
  in_ = clap_audio_buffer_t{in_pointers_.data(), nullptr, in_channels, 0, 0};
  out_ = clap_audio_buffer_t{out_pointers_.data(), nullptr, out_channels, 0, 0};
}

// The library must outlive the returned instance, whose code it holds; Instance keeps no reference
// to it.
Result<Instance> Instance::create(const PluginLibrary& library) {
  const clap_plugin_factory_t& factory = library.factory();
  if (factory.get_plugin_count(&factory) == 0) return failure(library.path() + ": the library holds no plug-in");
  const clap_plugin_descriptor_t* descriptor = factory.get_plugin_descriptor(&factory, 0);
  if (descriptor == nullptr || descriptor->id == nullptr) return failure(library.path() + ": plug-in 0 has no descriptor");
  // On the heap so that the address handed to the plug-in stays the same when the Instance is
  // moved.
  auto host = std::make_unique<Host>();
  const clap_plugin_t* plugin = factory.create_plugin(&factory, host->clap(), descriptor->id);
  if (plugin == nullptr) return failure(library.path() + ": could not create \"" + descriptor->id + "\"");
  if (!is_complete(*plugin)) {
    // Without destroy there is no clean way back; the process ends soon anyway.
    if (plugin->destroy != nullptr) plugin->destroy(plugin);
    return failure(library.path() + ": \"" + descriptor->id + "\" has an incomplete clap_plugin record");
  }
  if (!plugin->init(plugin)) {
    plugin->destroy(plugin);
    return failure(library.path() + ": could not initialise \"" + descriptor->id + "\"");
  }
  return Instance(std::move(host), plugin);
}

// A null plugin_ marks the moved-from object, so its destructor returns before looking at the
// flags and the plug-in is torn down once.
Instance::Instance(Instance&& other) noexcept
    : host_(std::move(other.host_)), plugin_(other.plugin_), active_(other.active_), processing_(other.processing_) {
  other.plugin_ = nullptr;
}

// Undoes start in reverse, guided by the two flags. host_ is a member and goes after this body, so
// the plug-in can still reach its host during destroy.
Instance::~Instance() {
  if (plugin_ == nullptr) return;
  if (processing_) plugin_->stop_processing(plugin_);
  if (active_) plugin_->deactivate(plugin_);
  plugin_->destroy(plugin_);
}

const char* Instance::id() const {
  return plugin_->desc != nullptr && plugin_->desc->id != nullptr ? plugin_->desc->id : "?";
}

std::uint32_t Instance::main_port_channels(bool is_input) const {
  const auto* ports =
      static_cast<const clap_plugin_audio_ports_t*>(plugin_->get_extension(plugin_, CLAP_EXT_AUDIO_PORTS));
  if (ports == nullptr || ports->count == nullptr || ports->get == nullptr) return 0;
  if (ports->count(plugin_, is_input) == 0) return 0;
  clap_audio_port_info_t info{};
  return ports->get(plugin_, 0, is_input, &info) ? info.channel_count : 0;
}

bool Instance::flush(std::span<const clap_event_param_value_t> events) {
  const auto* params = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
  // Returns before anything is sent, so on false the caller can deliver the same events another
  // way.
  if (params == nullptr || params->flush == nullptr) return false;
  InputEvents in_events{events};
  const clap_input_events_t in_list{&in_events, InputEvents::size, InputEvents::get};
  const clap_output_events_t out_list{nullptr, accept_output};
  params->flush(plugin_, &in_list, &out_list);
  return true;
}

Status Instance::start(double sample_rate, std::uint32_t max_frames) {
  if (!plugin_->activate(plugin_, sample_rate, 1, max_frames))
    return failure("the plug-in refused to activate at " + std::to_string(static_cast<long long>(sample_rate)) + " Hz");
  // Set between the two calls: if start_processing refuses, the destructor deactivates but does
  // not stop processing.
  active_ = true;
  if (!plugin_->start_processing(plugin_)) return failure("the plug-in refused to start processing");
  processing_ = true;
  return {};
}

// The caller keeps frames within the max_frames given to start and to the buffers.
clap_process_status Instance::process(PortBuffers& buffers, std::uint32_t frames,
                                      std::span<const clap_event_param_value_t> events, std::uint64_t steady_time) {
  InputEvents in_events{events};
  const clap_input_events_t in_list{&in_events, InputEvents::size, InputEvents::get};
  const clap_output_events_t out_list{nullptr, accept_output};
  // No transport is passed, and one port goes each way. The lists live on this stack frame, so
  // they last only for the call.
  const clap_process_t block{static_cast<std::int64_t>(steady_time), frames, nullptr, buffers.in(), buffers.out(),
                             1, 1, &in_list, &out_list};
  return plugin_->process(plugin_, &block);
}

}  // namespace tessik_host
