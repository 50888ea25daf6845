// Instance lifecycle, callback trampolines and the extensions this binding serves. Main-thread
// callbacks touch MainThread and Shared; audio-thread callbacks touch Processor and Shared.
#include "instance.hpp"

#include "host_log.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

namespace varnel_clap {

namespace {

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

std::string unsupported_rate_message(double sample_rate) {
  // Plain digits for any rate a host could mean ("4000000", "3.5"), exponents beyond that.
  char number[64];
  const bool plain = std::fabs(sample_rate) < 1e15;
  const auto written = plain ? std::to_chars(number, number + sizeof number, sample_rate, std::chars_format::fixed)
                             : std::to_chars(number, number + sizeof number, sample_rate);
  return "sample rate " + std::string(number, written.ptr) + " Hz is not supported";
}

}  // namespace

Instance::Instance(const VarnelPlugin& product, const clap_plugin_descriptor_t& descriptor,
                   const clap_host_t* host)
    : product_(product), host_(host) {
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

bool Instance::init() {
  const std::span<const varnel_model::ParamSpec> table = product_.params();
  auto ids = ParamIds::build(table);
  if (!ids) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(product_.identity().id.size()),
                 product_.identity().id.data(), ids.error().c_str());
    report(CLAP_LOG_ERROR, "invalid parameter table (details on stderr)");
    return false;
  }
  auto shared = std::make_unique<Shared>();
  shared->ids = std::move(ids).value();

  std::vector<float> defaults;
  defaults.reserve(table.size());
  for (const varnel_model::ParamSpec& spec : table) defaults.push_back(spec.default_value);

  // Queue room for any burst of editor edits between two blocks; overflow still recovers.
  constexpr std::size_t kQueueCapacity = 1024;
  auto [ui, end] = varnel_bridge::bridge_with_frame(defaults, kQueueCapacity, 0);

  auto main = std::make_unique<MainThread>();
  // The editor state exists before the first host call that reads a value.
  main->editor = varnel_core::SharedCell<varnel::EditorState>::adopt(
      product_.make_editor(std::make_unique<varnel_bridge::UiLink>(std::move(ui))));
  {
    // Presets from outside are checked against this product and version.
    auto editor = main->editor.try_borrow();
    editor->set_presets(product_.preset_store(), product_.factory_presets());
    if (!editor->presets.app_version) {
      editor->presets.app_version = varnel_model::AppVersion{std::string(product_.identity().name),
                                                             std::string(product_.identity().version)};
    }
  }
  main->link.emplace(std::move(end));
  shared_ = std::move(shared);
  main_ = std::move(main);
  return true;
}

void Instance::request_flush_if_wanted() noexcept {
  {
    // The borrow ends before the host is called: a host that flushes at once must find the
    // editor state free.
    auto editor = main_->editor.try_borrow();
    if (!editor || !editor->host_flush_wanted) return;
    editor->host_flush_wanted = false;
  }
  if (shared_->processing.load(std::memory_order_relaxed)) return;  // process runs the link pass anyway
  if (host_->get_extension == nullptr) return;
  const auto* params = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
  if (params != nullptr && params->request_flush != nullptr) params->request_flush(host_);
}

void Instance::destroy() noexcept {
  // Audio side first: it may refer to Shared.
  processor_.reset();
  // A host that destroys the instance with its editor still open may be tearing itself down:
  // the window closes without a word to the host (no timer or descriptor unregistration, no
  // flush request), which drops our registrations with the instance.
  if (main_) close_editor(HostCalls::None);
  main_.reset();
  shared_.reset();
}

bool Instance::activate(double sample_rate) {
  if (!main_->link) {
    report(CLAP_LOG_ERROR, "activated twice");
    return false;
  }
  // A rate outside float range, or none at all, never reaches the product.
  std::unique_ptr<varnel_bridge::Engine> engine;
  if (sample_rate > 0.0 && sample_rate <= static_cast<double>(std::numeric_limits<float>::max()))
    engine = product_.make_engine(static_cast<float>(sample_rate));
  if (!engine) {
    report(CLAP_LOG_HOST_MISBEHAVING, unsupported_rate_message(sample_rate).c_str());
    return false;
  }
  const auto table = product_.params();
  // Edits made while deactivated and not flushed yet reach the link first, so the engine
  // starts at the values the editor shows instead of gliding to them; the host hears of
  // them on the first pass that has an output list.
  main_->link->ui_to_host(table, nullptr, nullptr);
  for (std::uint32_t i = 0; i < table.size(); ++i) engine->set_param(i, main_->link->seed(i));
  engine->reset();
  processor_ = std::make_unique<Processor>(
      Processor{std::move(engine), std::move(*main_->link), host_, shared_.get(), table});
  main_->link.reset();
  activated_.store(true, std::memory_order_release);
  return true;
}

void Instance::deactivate() noexcept {
  if (!activated_.load(std::memory_order_acquire)) return;
  activated_.store(false, std::memory_order_release);
  shared_->processing.store(false, std::memory_order_relaxed);
  main_->link.emplace(std::move(processor_->link));
  processor_.reset();
}

// ---- callbacks ----

Instance* Instance::enter(const clap_plugin_t* plugin, Need need) noexcept {
  if (plugin == nullptr) {
    varnel_clap::report(nullptr, CLAP_LOG_HOST_MISBEHAVING, kNullPlugin);
    return nullptr;
  }
  auto* self = static_cast<Instance*>(plugin->plugin_data);
  if (self == nullptr) {
    varnel_clap::report(nullptr, CLAP_LOG_HOST_MISBEHAVING, kDestroyed);
    return nullptr;
  }
  const State state = self->state_.load(std::memory_order_acquire);
  const char* refusal = nullptr;
  switch (state) {
    case State::Uninitialized:
      if (need != Need::Init && need != Need::Destroy) refusal = kNotInitialised;
      break;
    case State::Initializing: refusal = kDuringInit; break;
    case State::Initialized:
      if (need == Need::Init) refusal = kAlreadyInitialised;
      if (need == Need::Activated && !self->activated_.load(std::memory_order_acquire)) refusal = kNotActivated;
      break;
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
  try {
    const std::string message = std::string("internal failure in ") + what + ": " + detail;
    report(CLAP_LOG_PLUGIN_MISBEHAVING, message.c_str());
  } catch (...) {
    report(CLAP_LOG_PLUGIN_MISBEHAVING, "internal failure");
  }
}

struct Instance::Callbacks {
  // -- clap_plugin --

  static bool init(const clap_plugin_t* plugin) noexcept {
    Instance* self = enter(plugin, Need::Init);
    if (self == nullptr) return false;
    self->state_.store(State::Initializing, std::memory_order_release);
    bool ok = false;
    try {
      ok = self->init();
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
    self->state_.store(State::Destroying, std::memory_order_release);
    self->destroy();
    delete self;
  }

  static bool activate(const clap_plugin_t* plugin, double sample_rate, std::uint32_t, std::uint32_t) noexcept {
    return guarded(plugin, Need::Initialized, false, "activate", [&](Instance& self) {
      if (self.activated_.load(std::memory_order_acquire)) {
        self.report(CLAP_LOG_HOST_MISBEHAVING, kAlreadyActivated);
        return false;
      }
      return self.activate(sample_rate);
    });
  }

  static void deactivate(const clap_plugin_t* plugin) noexcept {
    guarded_void(plugin, Need::Initialized, "deactivate", [](Instance& self) { self.deactivate(); });
  }

  static bool start_processing(const clap_plugin_t* plugin) noexcept {
    return guarded(plugin, Need::Activated, false, "start_processing", [](Instance& self) {
      self.shared_->processing.store(true, std::memory_order_relaxed);
      return true;
    });
  }

  static void stop_processing(const clap_plugin_t* plugin) noexcept {
    guarded_void(plugin, Need::Activated, "stop_processing",
                 [](Instance& self) { self.shared_->processing.store(false, std::memory_order_relaxed); });
  }

  static void reset(const clap_plugin_t* plugin) noexcept {
    guarded_void(plugin, Need::Activated, "reset", [](Instance& self) { self.processor_->engine->reset(); });
  }

  static clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* block) noexcept {
    return guarded(plugin, Need::Activated, clap_process_status{CLAP_PROCESS_ERROR}, "process",
                   [&](Instance& self) -> clap_process_status {
                     if (block == nullptr) {
                       self.report(CLAP_LOG_HOST_MISBEHAVING, "process was called with a null clap_process pointer");
                       return CLAP_PROCESS_ERROR;
                     }
                     return self.processor_->process(*block);
                   });
  }

  static const void* get_extension(const clap_plugin_t* plugin, const char* id) noexcept {
    return guarded(plugin, Need::Initialized, static_cast<const void*>(nullptr), "get_extension",
                   [&](Instance& self) { return self.extension(id); });
  }

  static void on_main_thread(const clap_plugin_t* plugin) noexcept {
    guarded_void(plugin, Need::Initialized, "on_main_thread", [](Instance&) {});
  }

  // -- audio ports --

  static std::uint32_t audio_ports_count(const clap_plugin_t* plugin, bool) noexcept {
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
      std::memcpy(info->name, "main", 5);
      info->flags = CLAP_AUDIO_PORT_IS_MAIN;
      info->channel_count = 2;
      info->port_type = CLAP_PORT_STEREO;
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
    return guarded(plugin, Need::Initialized, false, "note_ports.get", [](Instance&) { return false; });
  }

  // -- latency --

  static std::uint32_t latency_get(const clap_plugin_t* plugin) noexcept {
    return guarded(plugin, Need::Initialized, std::uint32_t{0}, "latency.get",
                   [](Instance&) { return std::uint32_t{0}; });
  }

  static constexpr clap_plugin_audio_ports_t kAudioPorts{audio_ports_count, audio_ports_get};
  static constexpr clap_plugin_note_ports_t kNotePorts{note_ports_count, note_ports_get};
  static constexpr clap_plugin_latency_t kLatency{latency_get};
};

const clap_plugin_t* Instance::create(const VarnelPlugin& product, const clap_plugin_descriptor_t& descriptor,
                                      const clap_host_t* host) {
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
  return nullptr;
}

}  // namespace varnel_clap
