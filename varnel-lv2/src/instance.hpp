// Instance: one LV2 plug-in instance around the format-neutral core. Control ports become
// parameter changes at the block start, the link pass's host output goes to the editor's UI
// through a queue (only the UI can write the host's ports), and the state interface carries
// the core's state blob.
#pragma once

#include "varnel_bridge/spsc_queue.hpp"
#include "varnel_plugin/core.hpp"
#include "varnel_plugin/product.hpp"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel_lv2 {

// The data of the host's feature `uri`, or null when the host does not offer it.
inline const void* find_feature(const LV2_Feature* const* features, const char* uri) noexcept {
  if (features == nullptr) return nullptr;
  for (const LV2_Feature* const* f = features; *f != nullptr; ++f)
    if ((*f)->URI != nullptr && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

// What the link pass told the host, on its way to the UI's port writes and touches.
struct HostMessage {
  enum class Kind : std::uint8_t { Value, GestureBegin, GestureEnd };
  Kind kind;
  std::uint32_t index;  // parameter table position
  float value;
};

// The host's log feature (or standard error), and the UI's resize feature while a UI is open.
class Lv2HostCalls final : public varnel_plugin::HostCalls {
 public:
  Lv2HostCalls(const LV2_Log_Log* log, const LV2_URID_Map* map) noexcept;
  void log(varnel_plugin::Severity severity, const char* message) const noexcept override;
  bool request_resize(std::uint32_t width, std::uint32_t height) noexcept override;

  // [main-thread] The UI's ui:resize feature; null when no UI is open or the host has none.
  struct Resizer {
    void* handle;
    int (*resize)(void* handle, int width, int height);
  };
  void set_resizer(std::optional<Resizer> resizer) noexcept { resizer_ = resizer; }

 private:
  const LV2_Log_Log* log_;
  LV2_URID error_ = 0;
  LV2_URID warning_ = 0;
  std::optional<Resizer> resizer_;
};

// The product's URIs and port order, built once per process by the descriptor holder.
struct Names {
  std::string plugin;
  std::string ui;
  std::string state_key;
  std::vector<std::uint32_t> order;  // table positions in port order
};

class Instance {
 public:
  // [instantiation] Null (logged) for a rate the engine cannot run or a table that cannot be
  // served.
  static Instance* create(const varnel_plugin::Product& product, const Names& names, double sample_rate,
                          const LV2_Feature* const* features);

  // [audio-thread] Records where the host keeps port `port`'s data; no alloc.
  void connect(std::uint32_t port, void* data) noexcept;
  // [instantiation] Builds the engine; a failure is logged and leaves run silent.
  void activate();
  void deactivate() noexcept;
  // [audio-thread] No alloc, no lock, no wait.
  void run(std::uint32_t frames) noexcept;

  LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
  LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

  varnel_plugin::Core& core() noexcept { return core_; }
  Lv2HostCalls& host() noexcept { return host_; }
  // [UI thread, consumer] What the editor's edits should tell the host.
  varnel_bridge::SpscQueue<HostMessage>& to_ui() noexcept { return to_ui_; }
  // The control port of table position `index`.
  std::uint32_t port_of(std::uint32_t index) const noexcept { return port_of_[index]; }

 private:
  Instance(const varnel_plugin::Product& product, const Names& names, double sample_rate, const LV2_Log_Log* log,
           const LV2_URID_Map* map);

  Lv2HostCalls host_;
  varnel_plugin::Core core_;
  const Names& names_;
  double sample_rate_;
  LV2_URID chunk_type_ = 0;
  LV2_URID state_key_ = 0;
  const float* inputs_[2] = {nullptr, nullptr};
  float* outputs_[2] = {nullptr, nullptr};
  std::vector<const float*> controls_;           // by table position
  std::vector<std::uint32_t> port_of_;           // table position -> port
  std::vector<float> applied_;                   // [audio-thread] the port values last taken in
  std::vector<varnel_plugin::ParamChange> changes_;  // [audio-thread] this block's, sized at creation
  std::atomic<bool> bad_buffers_{false};  // run met an unconnected audio port
  bool told_bad_buffers_ = false;
  varnel_bridge::SpscQueue<HostMessage> to_ui_;
};

}  // namespace varnel_lv2
