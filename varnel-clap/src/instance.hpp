// Instance: one plug-in instance behind a clap_plugin record. Its callbacks check the pointer
// and the lifecycle state, route to the main-thread or processor part, and catch every
// failure at the C boundary.
#pragma once

#include "link.hpp"
#include "varnel_clap/clap_abi.h"
#include "varnel_clap/param_ids.hpp"
#include "varnel_clap/plugin.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace varnel_clap {

// Readable from every thread.
struct Shared {
  ParamIds ids;
  std::atomic<bool> processing{false};  // written by start/stop_processing, read on the main thread
};

// Host main thread only.
struct MainThread {
  std::optional<Link> link;  // present while deactivated
  // The editor's end of the bridge; the editor state takes it over once it exists.
  std::unique_ptr<varnel_bridge::UiLink> editor_link;
  const clap_host_t* host = nullptr;
  double scale = 1.0;
  std::uint64_t ticks = 0;
  float zoom = 1.0f;
};

// Host audio thread only; exists while activated.
struct Processor {
  std::unique_ptr<varnel_bridge::Engine> engine;
  Link link;
  const clap_host_t* host;
  const Shared* shared;
  std::span<const varnel_model::ParamSpec> table;

  // [audio-thread] No alloc, no lock.
  clap_process_status process(const clap_process_t& block) noexcept;
};

class Instance {
 public:
  enum class State : std::uint8_t { Uninitialized, Initializing, Initialized, InitFailed, Destroying };

  // [main-thread] A new instance in state Uninitialized; nothing product-specific runs yet.
  static const clap_plugin_t* create(const VarnelPlugin& product, const clap_plugin_descriptor_t& descriptor,
                                     const clap_host_t* host);

  // The callback table's entry points; each resolves the instance and checks its state.
  struct Callbacks;

  // Logs through the host (or standard error). Any thread.
  void report(clap_log_severity severity, const char* message) const noexcept;

 private:
  Instance(const VarnelPlugin& product, const clap_plugin_descriptor_t& descriptor, const clap_host_t* host);

  bool init();
  void destroy() noexcept;
  bool activate(double sample_rate);
  void deactivate() noexcept;
  const void* extension(const char* id) const noexcept;

  clap_plugin_t plugin_;
  const VarnelPlugin& product_;
  const clap_host_t* host_;
  std::atomic<State> state_{State::Uninitialized};
  std::atomic<bool> activated_{false};
  std::unique_ptr<Shared> shared_;
  std::unique_ptr<MainThread> main_;
  std::unique_ptr<Processor> processor_;
};

}  // namespace varnel_clap
