// Instance: one plug-in instance behind a clap_plugin record. Its callbacks check the pointer
// and the lifecycle state, route to the main-thread or processor part, and catch every
// failure at the C boundary.
#pragma once

#include "link.hpp"
#include "varnel/editor_state.hpp"
#include "varnel_clap/clap_abi.h"
#include "varnel_clap/editor_window.hpp"
#include "varnel_clap/param_ids.hpp"
#include "varnel_clap/plugin.hpp"
#include "varnel_core/shared_cell.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace varnel_clap {

// Readable from every thread.
struct Shared {
  ParamIds ids;
  std::atomic<bool> processing{false};  // written by start/stop_processing, read on the main thread
};

// The host timer that drives an open editor.
struct TimerRegistration {
  const clap_host_timer_support_t* timers;
  clap_id id;
};

// Host main thread only.
struct MainThread {
  std::optional<Link> link;  // present while deactivated
  varnel_core::SharedCell<varnel::EditorState> editor;  // lives as long as the instance
  std::optional<TimerRegistration> timer;
  std::vector<int> watched_fds;  // the window's descriptors the host watches for us
  bool badge_dirty = true;
  double scale = 1.0;
  std::uint64_t ticks = 0;
  float zoom = 1.0f;
  // Declared last so it closes first, while everything it ends a drag towards still exists.
  std::unique_ptr<EditorWindowHandle> window;  // the open editor; null while closed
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
  // What a callback needs of the instance's lifecycle.
  enum class Need : std::uint8_t { Init, Destroy, Initialized, Activated };

  // [main-thread] A new instance in state Uninitialized; nothing product-specific runs yet.
  static const clap_plugin_t* create(const VarnelPlugin& product, const clap_plugin_descriptor_t& descriptor,
                                     const clap_host_t* host);

  // The instance behind `plugin` when the call is allowed in its state; otherwise logs why
  // (host misbehaviour) and returns null.
  static Instance* enter(const clap_plugin_t* plugin, Need need) noexcept;

  // Logs through the host (or standard error). Any thread.
  void report(clap_log_severity severity, const char* message) const noexcept;
  // Logs a failure caught at the C boundary.
  void boundary_failure(const char* what, const char* detail) const noexcept;

  const VarnelPlugin& product() const noexcept { return product_; }
  const clap_host_t* host() const noexcept { return host_; }
  const clap_plugin_t* plugin() const noexcept { return &plugin_; }
  Shared& shared() noexcept { return *shared_; }
  MainThread& main() noexcept { return *main_; }
  Processor* processor() noexcept { return processor_.get(); }
  bool is_activated() const noexcept { return activated_.load(std::memory_order_acquire); }

  // Asks the host to flush parameters when the editor queued edits and the host is not
  // processing (every process call runs the link pass anyway). [main-thread]
  void request_flush_if_wanted() noexcept;

  enum class HostCalls : std::uint8_t { Allowed, None };
  // Unregisters the host timer and the watched descriptors and closes an open editor window;
  // the editor state stays. With HostCalls::None the host hears nothing (it is destroying us).
  // [main-thread]
  void close_editor(HostCalls calls = HostCalls::Allowed) noexcept;
  // Sets the zoom and resizes an open window through the host; false when the host refuses
  // the new size (the zoom then stays). [main-thread]
  bool rezoom_through_host(float zoom);

  struct Callbacks;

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

// Runs `body` on the instance behind `plugin` when `need` allows; no exception crosses the C
// boundary. `what` names the callback in the message of a caught failure.
template <typename R, typename Body>
R guarded(const clap_plugin_t* plugin, Instance::Need need, R failed, const char* what, Body&& body) noexcept {
  Instance* self = Instance::enter(plugin, need);
  if (self == nullptr) return failed;
  try {
    return body(*self);
  } catch (const std::exception& e) {
    self->boundary_failure(what, e.what());
  } catch (...) {
    self->boundary_failure(what, "unknown exception");
  }
  return failed;
}

template <typename Body>
void guarded_void(const clap_plugin_t* plugin, Instance::Need need, const char* what, Body&& body) noexcept {
  guarded(plugin, need, 0, what, [&](Instance& self) {
    body(self);
    return 0;
  });
}

// Extension tables served by their own files.
extern const clap_plugin_params_t kParamsExtension;
extern const clap_plugin_state_t kStateExtension;
extern const clap_plugin_gui_t kGuiExtension;
extern const clap_plugin_timer_support_t kTimerExtension;
extern const clap_plugin_posix_fd_support_t kPosixFdExtension;

}  // namespace varnel_clap
