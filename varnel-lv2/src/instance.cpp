// The LV2 instance's main-thread side: creation with the host's features, activation and the
// state interface. The audio side is in run.cpp.
#include "instance.hpp"

#include "varnel_lv2/names.hpp"

#include <lv2/atom/atom.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace varnel_lv2 {

namespace {

// Room for every message a burst of editor edits between two UI idles can make.
constexpr std::size_t kToUiCapacity = 4096;

LV2_URID map_uri(const LV2_URID_Map* map, const char* uri) noexcept {
  return map != nullptr && map->map != nullptr ? map->map(map->handle, uri) : 0;
}

}  // namespace

Lv2HostCalls::Lv2HostCalls(const LV2_Log_Log* log, const LV2_URID_Map* map) noexcept
    : log_(log), error_(map_uri(map, LV2_LOG__Error)), warning_(map_uri(map, LV2_LOG__Warning)) {}

void Lv2HostCalls::log(varnel_plugin::Severity severity, const char* message) const noexcept {
  // A host's own mistakes are warnings in LV2's terms; our failures are errors.
  const LV2_URID type = severity == varnel_plugin::Severity::HostMisbehaving ? warning_ : error_;
  if (log_ != nullptr && log_->printf != nullptr && type != 0) {
    log_->printf(log_->handle, type, "%s\n", message);
    return;
  }
  std::fprintf(stderr, "[LV2_PLUGIN_ERROR] %s\n", message);
}

bool Lv2HostCalls::request_resize(std::uint32_t width, std::uint32_t height) noexcept {
  if (!resizer_ || resizer_->resize == nullptr) return false;
  return resizer_->resize(resizer_->handle, static_cast<int>(width), static_cast<int>(height)) == 0;
}

Instance::Instance(const varnel_plugin::Product& product, const Names& names, double sample_rate,
                   const LV2_Log_Log* log, const LV2_URID_Map* map)
    : host_(log, map),
      core_(product, host_),
      names_(names),
      sample_rate_(sample_rate),
      chunk_type_(map_uri(map, LV2_ATOM__Chunk)),
      state_key_(map_uri(map, names.state_key.c_str())),
      to_ui_(kToUiCapacity) {
  const auto table = product.params();
  controls_.assign(table.size(), nullptr);
  port_of_.assign(table.size(), 0);
  for (std::uint32_t k = 0; k < names.order.size(); ++k) port_of_[names.order[k]] = kFirstControlPort + k;
  applied_.reserve(table.size());
  for (const varnel_model::ParamSpec& spec : table) applied_.push_back(spec.default_value);
  changes_.resize(table.size());
}

Instance* Instance::create(const varnel_plugin::Product& product, const Names& names, double sample_rate,
                           const LV2_Feature* const* features) {
  const auto* log = static_cast<const LV2_Log_Log*>(find_feature(features, LV2_LOG__log));
  const auto* map = static_cast<const LV2_URID_Map*>(find_feature(features, LV2_URID__map));
  std::unique_ptr<Instance> self(new Instance(product, names, sample_rate, log, map));
  if (!self->core_.init()) return nullptr;
  // The engine is built once here to refuse a rate it cannot run, as early as LV2 allows.
  if (!self->core_.activate(sample_rate)) return nullptr;
  self->core_.deactivate();
  return self.release();
}

void Instance::activate() {
  if (core_.is_activated()) return;
  core_.activate(sample_rate_);
}

void Instance::deactivate() noexcept {
  core_.deactivate();
  // The audio thread only marks it; the host hears of it once, here.
  if (bad_buffers_.load(std::memory_order_relaxed) && !told_bad_buffers_) {
    told_bad_buffers_ = true;
    host_.log(varnel_plugin::Severity::HostMisbehaving, "run was called with an unconnected audio port");
  }
}

LV2_State_Status Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
  if (store == nullptr || chunk_type_ == 0 || state_key_ == 0) return LV2_STATE_ERR_NO_FEATURE;
  const std::optional<std::vector<std::uint8_t>> bytes = core_.save_state();
  if (!bytes) return LV2_STATE_ERR_UNKNOWN;
  return store(handle, state_key_, bytes->data(), bytes->size(), chunk_type_,
               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
  if (retrieve == nullptr || chunk_type_ == 0 || state_key_ == 0) return LV2_STATE_ERR_NO_FEATURE;
  std::size_t size = 0;
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  const void* data = retrieve(handle, state_key_, &size, &type, &flags);
  if (data == nullptr) return LV2_STATE_ERR_NO_PROPERTY;
  if (type != chunk_type_) return LV2_STATE_ERR_BAD_TYPE;
  if (!core_.load_state(std::span(static_cast<const std::uint8_t*>(data), size))) return LV2_STATE_ERR_UNKNOWN;
  // The host's ports still hold the values from before; the restored state wins until the
  // host changes a port. Restore never runs beside run, so the audio side's record is ours.
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i] != nullptr) applied_[i] = *controls_[i];
  return LV2_STATE_SUCCESS;
}

}  // namespace varnel_lv2
