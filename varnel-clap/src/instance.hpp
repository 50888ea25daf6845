// Instance: one plug-in instance behind a clap_plugin record. Its callbacks check the pointer
// and the lifecycle state, translate CLAP's records and route to the core's main-thread or
// processor part, and catch every failure at the C boundary.
#pragma once

#include "varnel_clap/clap_abi.h"
#include "varnel_plugin/core.hpp"
#include "varnel_plugin/product.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace varnel_clap {

// The host timer that drives an open editor.
struct TimerRegistration {
  const clap_host_timer_support_t* timers;
  clap_id id;
};

// What the gui extension registered with the host for an open editor. Main thread.
struct GuiRegistrations {
  std::optional<TimerRegistration> timer;
  std::vector<int> watched_fds;  // the window's descriptors the host watches for us
};

// The core's requests in CLAP terms: clap.log, params.request_flush, gui.request_resize,
// params.rescan.
class ClapHostCalls final : public varnel_plugin::HostCalls {
 public:
  explicit ClapHostCalls(const clap_host_t* host) noexcept : host_(host) {}
  void log(varnel_plugin::Severity severity, const char* message) const noexcept override;
  void request_flush() noexcept override;
  bool request_resize(std::uint32_t width, std::uint32_t height) noexcept override;
  void values_changed() noexcept override;

 private:
  const clap_host_t* host_;
};

class Instance {
 public:
  enum class State : std::uint8_t { Uninitialized, Initializing, Initialized, InitFailed, Destroying };
  // What a callback needs of the instance's lifecycle.
  enum class Need : std::uint8_t { Init, Destroy, Initialized, Activated };

  // [main-thread] A new instance in state Uninitialized; nothing product-specific runs yet.
  static const clap_plugin_t* create(const varnel_plugin::Product& product, const clap_plugin_descriptor_t& descriptor,
                                     const clap_host_t* host);

  // The instance behind `plugin` when the call is allowed in its state; otherwise logs why
  // (host misbehaviour) and returns null.
  static Instance* enter(const clap_plugin_t* plugin, Need need) noexcept;

  // Logs through the host (or standard error). Any thread.
  void report(clap_log_severity severity, const char* message) const noexcept;
  // Logs a failure caught at the C boundary.
  void boundary_failure(const char* what, const char* detail) const noexcept;

  const varnel_plugin::Product& product() const noexcept { return core_.product(); }
  const clap_host_t* host() const noexcept { return host_; }
  const clap_plugin_t* plugin() const noexcept { return &plugin_; }
  varnel_plugin::Core& core() noexcept { return core_; }
  varnel_plugin::Shared& shared() noexcept { return core_.shared(); }
  varnel_plugin::MainThread& main() noexcept { return core_.main(); }
  varnel_plugin::Processor* processor() noexcept { return core_.processor(); }
  bool is_activated() const noexcept { return core_.is_activated(); }
  GuiRegistrations& gui() noexcept { return gui_; }

  // Unregisters the host timer and the watched descriptors and closes an open editor window;
  // the editor state stays. [main-thread]
  void close_editor() noexcept;

  // [audio-thread] The process call once the record was checked. No alloc, no lock.
  clap_process_status process(const clap_process_t& block) noexcept;

  struct Callbacks;

 private:
  Instance(const varnel_plugin::Product& product, const clap_plugin_descriptor_t& descriptor,
           const clap_host_t* host);

  void destroy() noexcept;
  const void* extension(const char* id) const noexcept;

  clap_plugin_t plugin_;
  const clap_host_t* host_;
  std::atomic<State> state_{State::Uninitialized};
  ClapHostCalls host_calls_;
  GuiRegistrations gui_;
  varnel_plugin::Core core_;  // last: it closes its window while the rest still exists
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
