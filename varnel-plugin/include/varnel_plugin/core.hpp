// Core: everything one plug-in instance is, whatever format the host speaks: the shared part,
// the editor state it owns, the link, activation into a processor, the state blob and the
// editor window with its zoom and ticks. A format adapter owns one Core and translates its
// ABI's calls to it; the Core reaches the host only through HostCalls.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel_core/result.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_plugin/editor_window.hpp"
#include "varnel_plugin/link.hpp"
#include "varnel_plugin/param_ids.hpp"
#include "varnel_plugin/processor.hpp"
#include "varnel_plugin/product.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel_plugin {

enum class Severity : std::uint8_t { Error, HostMisbehaving, PluginMisbehaving };

// What an instance asks of its host, in the format's own terms.
class HostCalls {
 public:
  virtual ~HostCalls() = default;
  // [any thread] One line for the user; fixed texts on the audio thread, so no alloc there.
  virtual void log(Severity severity, const char* message) const noexcept = 0;
  // [main-thread] The editor queued edits while the host is not processing: run a parameter
  // flush soon. Default: nothing (a host that keeps processing runs the link pass anyway).
  virtual void request_flush() noexcept {}
  // [main-thread] The editor window wants this size; false when the host refuses it.
  virtual bool request_resize(std::uint32_t width, std::uint32_t height) noexcept;
  // [main-thread] Every parameter value may have changed (a state was loaded).
  virtual void values_changed() noexcept {}
};

// Readable from every thread.
struct Shared {
  ParamIds ids;
  std::atomic<bool> processing{false};  // set while the host processes; read on the main thread
};

// Host main thread only.
struct MainThread {
  std::optional<Link> link;  // present while deactivated
  varnel_core::SharedCell<varnel::EditorState> editor;  // lives as long as the instance
  bool badge_dirty = true;
  double scale = 1.0;
  std::uint64_t ticks = 0;
  float zoom = 1.0f;
  // Declared last so it closes first, while everything it ends a drag towards still exists.
  std::unique_ptr<EditorWindowHandle> window;  // the open editor; null while closed
};

class Core {
 public:
  // Nothing product-specific runs until init. `host` outlives the core.
  Core(const Product& product, HostCalls& host) noexcept;
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // [main-thread] Builds the id table, the bridge and the editor state; false (logged) for a
  // parameter table that cannot be served.
  bool init();
  // [main-thread] Audio side first, then a window without a word to the host (it may be
  // tearing itself down), then the editor state.
  void destroy() noexcept;

  // [main-thread] False, logged at host-misbehaving severity, for a rate the engine cannot
  // run ("sample rate 0 Hz is not supported"), or when already activated.
  bool activate(double sample_rate);
  void deactivate() noexcept;
  bool is_activated() const noexcept { return activated_.load(std::memory_order_acquire); }

  const Product& product() const noexcept { return product_; }
  HostCalls& host() const noexcept { return host_; }
  Shared& shared() noexcept { return *shared_; }
  MainThread& main() noexcept { return *main_; }
  Processor* processor() noexcept { return processor_.get(); }

  // [main-thread] Parameter i's value as the editor's model holds it after taking in what
  // the host sent; none while the editor state is borrowed (the host re-entered).
  std::optional<float> value(std::uint32_t index);
  // [main-thread, deactivated] A parameter flush: editor edits reach `out` (and the next
  // activation), host changes reach the editor.
  void flush_deactivated(const InputEvents& events, HostOutput* out);

  // [main-thread] The state blob of every value, the zoom and the editor's UI facts; none
  // (logged) while the editor state is borrowed.
  std::optional<std::vector<std::uint8_t>> save_state();
  // [main-thread] Loads a state blob; false (logged, details on stderr) for one that is not
  // ours or is damaged. The host hears values_changed, then a zoom request when it differs.
  bool load_state(std::span<const std::uint8_t> bytes);

  // [main-thread] Asks the host to flush parameters when the editor queued edits and the host
  // is not processing.
  void request_flush_if_wanted() noexcept;

  // ---- editor hosting ----
  // [main-thread] Opens the editor as a child of the host's native window `parent`, replacing
  // an open one; false (logged) when the window shell fails.
  bool open_editor(std::uintptr_t parent);
  enum class HostCalling : std::uint8_t { Allowed, None };
  // [main-thread] Closes an open editor window; the editor state stays. With None the host
  // hears nothing (it is destroying us).
  void close_editor(HostCalling calls = HostCalling::Allowed) noexcept;
  // [main-thread] The host's periodic tick (16 ms): host values reach the editor, the window
  // drains its events and draws, a zoom the editor asked for goes to the host, and a flush
  // is requested when edits wait.
  void tick();
  // [main-thread] One of the window's descriptors became readable.
  void on_fd(int fd);
  // [main-thread] The host sized the window: snap to the nearest zoom step.
  void set_host_size(std::uint32_t width, std::uint32_t height);
  // Sets the zoom and resizes an open window through the host; false when the host refuses
  // the new size (the zoom then stays). [main-thread]
  bool rezoom_through_host(float zoom);

 private:
  void mirror_zoom() noexcept;
  void take_zoom_request();
  std::string badge_text() const;

  const Product& product_;
  HostCalls& host_;
  std::atomic<bool> activated_{false};
  std::unique_ptr<Shared> shared_;
  std::unique_ptr<MainThread> main_;
  std::unique_ptr<Processor> processor_;
};

}  // namespace varnel_plugin
