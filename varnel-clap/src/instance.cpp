// Instance lifecycle, callback trampolines and the extensions this binding serves. Main-thread
// callbacks touch MainThread and Shared; audio-thread callbacks touch Processor and Shared.
#include "instance.hpp"

#include "host_log.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace varnel_clap {

namespace {

// The first two texts are logged before an instance is known, so enter() sends them to standard
// error; the others go through the instance's own report() and can reach the host's log.
constexpr const char* kNullPlugin = "Plugin method was called with null clap_plugin pointer";
constexpr const char* kDestroyed =
    "Plugin instance was already destroyed (clap_plugin.plugin_data pointer is null)";
constexpr const char* kNotInitialised = "Plugin was not properly initialized before use";
constexpr const char* kDuringInit = "Host tried to call plugin function during initialization";
constexpr const char* kInitFailed = "Plugin initialization has already failed";
constexpr const char* kAlreadyInitialised = "Plugin is already initialized";
constexpr const char* kAlreadyActivated = "Plugin was already activated";
constexpr const char* kNotActivated = "Plugin was not activated before calling a audio-thread method";
constexpr const char* kBeingDestroyed = "Plugin is being destroyed";

}  // namespace

// host_calls_ is declared ahead of core_ in the class, so it is already built when core_ receives
// it. Keep that member order.
Instance::Instance(const varnel_plugin::Product& product, const clap_plugin_descriptor_t& descriptor,
                   const clap_host_t* host)
    : host_(host), host_calls_(host), core_(product, host_calls_) {
  // plugin_data holds this instance, which is how enter() finds it again from the host's pointer.
  // The ten callbacks stay null until create() fills them in. The descriptor is kept by address,
  // so it must outlive the instance.
  plugin_ = clap_plugin_t{&descriptor,
                          this,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};
}

void Instance::report(clap_log_severity severity, const char* message) const noexcept {
  varnel_clap::report(host_, severity, message);
}

void ClapHostCalls::log(varnel_plugin::Severity severity, const char* message) const noexcept {
  // The starting level also covers a severity outside the three cases, which is then logged as an
  // error.
  clap_log_severity level = CLAP_LOG_ERROR;
  switch (severity) {
    case varnel_plugin::Severity::Error: level = CLAP_LOG_ERROR; break;
    case varnel_plugin::Severity::HostMisbehaving: level = CLAP_LOG_HOST_MISBEHAVING; break;
    case varnel_plugin::Severity::PluginMisbehaving: level = CLAP_LOG_PLUGIN_MISBEHAVING; break;
  }
  varnel_clap::report(host_, level, message);
}

// host_ is used without a null check here and in the two requests below because the factory
// refuses a null host before an instance exists. Without the host's params extension the request
// is dropped silently.
void ClapHostCalls::request_flush() noexcept {
  if (host_->get_extension == nullptr) return;
  const auto* params = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
  if (params != nullptr && params->request_flush != nullptr) params->request_flush(host_);
}

// False means either that the host cannot resize or that it refused; the caller cannot tell the
// two apart.
bool ClapHostCalls::request_resize(std::uint32_t width, std::uint32_t height) noexcept {
  if (host_->get_extension == nullptr) return false;
  const auto* gui = static_cast<const clap_host_gui_t*>(host_->get_extension(host_, CLAP_EXT_GUI));
  return gui != nullptr && gui->request_resize != nullptr && gui->request_resize(host_, width, height);
}

void ClapHostCalls::values_changed() noexcept {
  if (host_->get_extension == nullptr) return;
  const auto* params = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
  if (params != nullptr && params->rescan != nullptr) params->rescan(host_, CLAP_PARAM_RESCAN_VALUES);
}

void Instance::destroy() noexcept {
  // A host that destroys the instance with its editor still open may be tearing itself down:
  // the window closes without a word to the host (no timer or descriptor unregistration, no
  // flush request), which drops our registrations with the instance.
  gui_ = GuiRegistrations{};
  core_.destroy();
}

// ---- callbacks ----

Instance* Instance::enter(const clap_plugin_t* plugin, Need need) noexcept {
  // With no instance there is no host to log to, so the null host passed here sends the message to
  // standard error.
  if (plugin == nullptr) {
    varnel_clap::report(nullptr, CLAP_LOG_HOST_MISBEHAVING, kNullPlugin);
    return nullptr;
  }
  auto* self = static_cast<Instance*>(plugin->plugin_data);
  if (self == nullptr) {
    varnel_clap::report(nullptr, CLAP_LOG_HOST_MISBEHAVING, kDestroyed);
    return nullptr;
  }
  // The acquire pairs with the release stores in init and destroy: a thread that reads Initialized
  // also sees everything core_.init() wrote before it.
  const State state = self->state_.load(std::memory_order_acquire);
  const char* refusal = nullptr;
  switch (state) {
    // Destroy is let through so that a host can drop an instance it never initialised.
    case State::Uninitialized:
      if (need != Need::Init && need != Need::Destroy) refusal = kNotInitialised;
      break;
    // Refuses every need, Destroy included. A host that calls get_extension while init is still
    // running gets null and a logged message.
    case State::Initializing: refusal = kDuringInit; break;
    case State::Initialized:
      if (need == Need::Init) refusal = kAlreadyInitialised;
      // Activation is no State of its own; it is asked of the core, and only once the state is
      // Initialized. Destroy passes both tests, so an instance that is still activated can be
      // destroyed.
      if (need == Need::Activated && !self->core_.is_activated()) refusal = kNotActivated;
      break;
    // A failed init is final: a second init is refused too, and destroy is the one call left.
    case State::InitFailed:
      if (need != Need::Destroy) refusal = kInitFailed;
      break;
    case State::Destroying: refusal = kBeingDestroyed; break;
  }
  if (refusal != nullptr) {
    self->report(CLAP_LOG_HOST_MISBEHAVING, refusal);
    return nullptr;
  }
  return self;
}

void Instance::boundary_failure(const char* what, const char* detail) const noexcept {
  // Building the text may allocate and throw, and an exception leaving this noexcept function
  // would end the process. The fallback is a fixed text that needs no allocation.
  try {
    const std::string message = std::string("internal failure in ") + what + ": " + detail;
    report(CLAP_LOG_PLUGIN_MISBEHAVING, message.c_str());
  } catch (...) {
    report(CLAP_LOG_PLUGIN_MISBEHAVING, "internal failure");
  }
}

// Nested in Instance so that these static functions, whose addresses fit the C record, can reach
// private members such as state_, core_ and destroy().
struct Instance::Callbacks {
  // -- clap_plugin --

  static bool init(const clap_plugin_t* plugin) noexcept {
    // Does its own catching instead of using guarded(), because the state has to leave
    // Initializing even after an exception. If core_.init() throws, ok is still false and the
    // state becomes InitFailed.
    Instance* self = enter(plugin, Need::Init);
    if (self == nullptr) return false;
    self->state_.store(State::Initializing, std::memory_order_release);
    bool ok = false;
    try {
      ok = self->core_.init();
    } catch (const std::exception& e) {
      self->boundary_failure("init", e.what());
    } catch (...) {
      self->boundary_failure("init", "unknown exception");
    }
    self->state_.store(ok ? State::Initialized : State::InitFailed, std::memory_order_release);
    return ok;
  }

  static void destroy(const clap_plugin_t* plugin) noexcept {
    Instance* self = enter(plugin, Need::Destroy);
    if (self == nullptr) return;
    // Set before the teardown starts, so a call the host makes back into the plug-in during it is
    // refused by enter() rather than run on a half-closed core.
    self->state_.store(State::Destroying, std::memory_order_release);
    self->destroy();
    // Frees the clap_plugin record along with the instance, since the record is a member; the
    // host's pointer is invalid from here on.
    delete self;
  }

  // Only the sample rate reaches the core; the block size limits are ignored. A second activate
  // without a deactivate is logged and returns false, leaving the running activation as it was.
  static bool activate(const clap_plugin_t* plugin, double sample_rate, std::uint32_t, std::uint32_t) noexcept {
    return guarded(plugin, Need::Initialized, false, "activate", [&](Instance& self) {
      if (self.core_.is_activated()) {
        self.report(CLAP_LOG_HOST_MISBEHAVING, kAlreadyActivated);
        return false;
      }
      return self.core_.activate(sample_rate);
    });
  }

  static void deactivate(const clap_plugin_t* plugin) noexcept {
    guarded_void(plugin, Need::Initialized, "deactivate", [](Instance& self) { self.core_.deactivate(); });
  }

  static bool start_processing(const clap_plugin_t* plugin) noexcept {
    return guarded(plugin, Need::Activated, false, "start_processing", [](Instance& self) {
      // Relaxed is enough for the flag by itself; it publishes no other data to a thread that
      // reads it.
      self.shared().processing.store(true, std::memory_order_relaxed);
      return true;
    });
  }

  static void stop_processing(const clap_plugin_t* plugin) noexcept {
    guarded_void(plugin, Need::Activated, "stop_processing",
                 [](Instance& self) { self.shared().processing.store(false, std::memory_order_relaxed); });
  }

  static void reset(const clap_plugin_t* plugin) noexcept {
    // processor() is used without a check and relies on Need::Activated, which enter() refuses
    // while the core is not activated.
    guarded_void(plugin, Need::Activated, "reset", [](Instance& self) { self.processor()->engine->reset(); });
  }

  static clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* block) noexcept {
    // A refused state, a null block and a caught exception all give the host CLAP_PROCESS_ERROR.
    return guarded(plugin, Need::Activated, clap_process_status{CLAP_PROCESS_ERROR}, "process",
                   [&](Instance& self) -> clap_process_status {
                     if (block == nullptr) {
                       self.report(CLAP_LOG_HOST_MISBEHAVING, "process was called with a null clap_process pointer");
                       return CLAP_PROCESS_ERROR;
                     }
                     return self.process(*block);
                   });
  }

  static const void* get_extension(const clap_plugin_t* plugin, const char* id) noexcept {
    return guarded(plugin, Need::Initialized, static_cast<const void*>(nullptr), "get_extension",
                   [&](Instance& self) { return self.extension(id); });
  }

  static void on_main_thread(const clap_plugin_t* plugin) noexcept {
    // There is no work to do, but going through the guard still logs a call made in the wrong
    // state.
    guarded_void(plugin, Need::Initialized, "on_main_thread", [](Instance&) {});
  }

  // -- audio ports --

  static std::uint32_t audio_ports_count(const clap_plugin_t* plugin, bool) noexcept {
    // The ignored flag is the direction, so this means one input port and one output port.
    return guarded(plugin, Need::Initialized, std::uint32_t{0}, "audio_ports.count",
                   [](Instance&) { return std::uint32_t{1}; });
  }

  static bool audio_ports_get(const clap_plugin_t* plugin, std::uint32_t index, bool,
                              clap_audio_port_info_t* info) noexcept {
    return guarded(plugin, Need::Initialized, false, "audio_ports.get", [&](Instance& self) {
      if (index != 0) return false;
      if (info == nullptr) {
        self.report(CLAP_LOG_HOST_MISBEHAVING, "audio_ports.get was called with a null info pointer");
        return false;
      }
      *info = clap_audio_port_info_t{};
      info->id = 0;
      // Five bytes are the four letters and the terminating zero.
      std::memcpy(info->name, "main", 5);
      info->flags = CLAP_AUDIO_PORT_IS_MAIN;
      info->channel_count = 2;
      info->port_type = CLAP_PORT_STEREO;
      // Names port 0 of the opposite direction as the pair, which allows the host to pass the same
      // buffers for input and output. The processing code must therefore cope with aliased
      // channels.
      info->in_place_pair = 0;
      return true;
    });
  }

  // -- note ports --

  static std::uint32_t note_ports_count(const clap_plugin_t* plugin, bool) noexcept {
    return guarded(plugin, Need::Initialized, std::uint32_t{0}, "note_ports.count",
                   [](Instance&) { return std::uint32_t{0}; });
  }

  static bool note_ports_get(const clap_plugin_t* plugin, std::uint32_t, bool, clap_note_port_info_t*) noexcept {
    // With a count of zero no index is valid, so every query fails.
    return guarded(plugin, Need::Initialized, false, "note_ports.get", [](Instance&) { return false; });
  }

  // -- latency --

  static std::uint32_t latency_get(const clap_plugin_t* plugin) noexcept {
    return guarded(plugin, Need::Initialized, std::uint32_t{0}, "latency.get",
                   [](Instance&) { return std::uint32_t{0}; });
  }

  // Static tables, so a pointer the host got from get_extension does not depend on the instance's
  // lifetime.
  static constexpr clap_plugin_audio_ports_t kAudioPorts{audio_ports_count, audio_ports_get};
  static constexpr clap_plugin_note_ports_t kNotePorts{note_ports_count, note_ports_get};
  static constexpr clap_plugin_latency_t kLatency{latency_get};
};

const clap_plugin_t* Instance::create(const varnel_plugin::Product& product, const clap_plugin_descriptor_t& descriptor,
                                      const clap_host_t* host) {
  // Ownership passes to the host with the returned record and ends in Callbacks::destroy, which
  // deletes the instance. A throwing constructor is caught by the factory's create_plugin.
  auto* self = new Instance(product, descriptor, host);
  clap_plugin_t& p = self->plugin_;
  p.init = Callbacks::init;
  p.destroy = Callbacks::destroy;
  p.activate = Callbacks::activate;
  p.deactivate = Callbacks::deactivate;
  p.start_processing = Callbacks::start_processing;
  p.stop_processing = Callbacks::stop_processing;
  p.reset = Callbacks::reset;
  p.process = Callbacks::process;
  p.get_extension = Callbacks::get_extension;
  p.on_main_thread = Callbacks::on_main_thread;
  return &p;
}

const void* Instance::extension(const char* id) const noexcept {
  if (id == nullptr) return nullptr;
  struct Served {
    const char* id;
    const void* table;
  };
  // An extension is visible to the host only if it is listed here; defining its table elsewhere is
  // not enough. Each id must be paired with the table type CLAP defines for it, because the void
  // pointer hides a mismatch from the compiler.
  static constexpr Served kServed[] = {
      {CLAP_EXT_AUDIO_PORTS, &Callbacks::kAudioPorts},
      {CLAP_EXT_NOTE_PORTS, &Callbacks::kNotePorts},
      {CLAP_EXT_LATENCY, &Callbacks::kLatency},
      {CLAP_EXT_PARAMS, &kParamsExtension},
      {CLAP_EXT_STATE, &kStateExtension},
      {CLAP_EXT_GUI, &kGuiExtension},
      {CLAP_EXT_TIMER_SUPPORT, &kTimerExtension},
      {CLAP_EXT_POSIX_FD_SUPPORT, &kPosixFdExtension},
  };
  for (const Served& s : kServed)
    if (std::strcmp(id, s.id) == 0) return s.table;
  // An unknown id is a normal question from a host, so it gets null without a log message.
  return nullptr;
}

}  // namespace varnel_clap
