// The "clap.params" extension: the host lists, reads, shows, parses and flushes parameters.
// Everything runs on the main thread except `flush` while activated, which runs on the audio
// thread and touches only the processor and the bridge.
#include "clap_events.hpp"
#include "instance.hpp"

#include "varnel_core/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace varnel_clap {

namespace {

using Need = Instance::Need;

// Answers the host's parameter queries from the product's spec table and the core's current
// values, and takes in event lists on flush. Host ids are turned into table indexes here, and the
// same index then selects both the spec and the core's value. Each callback runs its body through
// guarded, naming the state it needs and, where it returns something, a fallback result. flush
// takes one of two paths, depending on whether a processor exists.
const varnel_model::ParamSpec* spec_for(Instance& self, clap_id id, std::uint32_t* index = nullptr) {
  const auto found = self.shared().ids.index(id);
  if (!found) return nullptr;
  if (index != nullptr) *index = *found;
  return &self.product().params()[*found];
}

std::uint32_t count(const clap_plugin_t* plugin) noexcept {
  return guarded(plugin, Need::Initialized, std::uint32_t{0}, "params.count",
                 [](Instance& self) { return static_cast<std::uint32_t>(self.product().params().size()); });
}

bool get_info(const clap_plugin_t* plugin, std::uint32_t index, clap_param_info_t* info) noexcept {
  return guarded(plugin, Need::Initialized, false, "params.get_info", [&](Instance& self) {
    const auto table = self.product().params();
    // The index comes straight from the host, so it is checked before the table is touched; info
    // is written only once both checks pass.
    if (index >= table.size() || info == nullptr) return false;
    const varnel_model::ParamSpec& spec = table[index];
    *info = clap_param_info_t{};
    info->id = spec.id;
    // A discrete automatable parameter ends up with 1 + 65536 + 32 = 65569; a continuous one that
    // is not automatable gets only the hidden bit, 4.
    info->flags = spec.is_discrete() ? CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM : 0u;
    info->flags |= spec.automatable ? CLAP_PARAM_IS_AUTOMATABLE : CLAP_PARAM_IS_HIDDEN;
    info->cookie = nullptr;
    // At most 255 bytes are copied, which leaves room for the terminator.
    const std::size_t n = std::min<std::size_t>(spec.name.size(), CLAP_NAME_SIZE - 1);
    std::memcpy(info->name, spec.name.data(), n);
    info->name[n] = '\0';
    info->module[0] = '\0';
    info->min_value = static_cast<double>(spec.min);
    info->max_value = static_cast<double>(spec.max);
    info->default_value = static_cast<double>(spec.default_value);
    return true;
  });
}

bool get_value(const clap_plugin_t* plugin, clap_id id, double* out) noexcept {
  return guarded(plugin, Need::Initialized, false, "params.get_value", [&](Instance& self) {
    std::uint32_t index = 0;
    if (out == nullptr || spec_for(self, id, &index) == nullptr) return false;
    const std::optional<float> value = self.core().value(index);
    // The core may have no value for the index; out is then left unwritten.
    if (!value) return false;
    *out = static_cast<double>(*value);
    return true;
  });
}

bool value_to_text(const clap_plugin_t* plugin, clap_id id, double value, char* buffer, std::uint32_t capacity) noexcept {
  return guarded(plugin, Need::Initialized, false, "params.value_to_text", [&](Instance& self) {
    const varnel_model::ParamSpec* spec = spec_for(self, id);
    if (spec == nullptr || buffer == nullptr) return false;
    const std::string text = spec->format(static_cast<float>(value));
    // Below 2 there is no room for a character and its terminator, and a capacity of 0 would wrap
    // in the subtraction below. With capacity 5, "12.5 dB" is cut to "12.5".
    if (text.empty() || capacity < 2) return false;
    const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
  });
}

bool text_to_value(const clap_plugin_t* plugin, clap_id id, const char* text, double* out) noexcept {
  return guarded(plugin, Need::Initialized, false, "params.text_to_value", [&](Instance& self) {
    const varnel_model::ParamSpec* spec = spec_for(self, id);
    if (spec == nullptr || text == nullptr || out == nullptr) return false;
    const std::string_view view(text);
    // Host text is checked before the parser sees it, so parse gets only valid UTF-8.
    if (!varnel_core::is_valid_utf8(view)) return false;
    const std::optional<float> value = spec->parse(view);
    if (!value) return false;
    *out = static_cast<double>(*value);
    return true;
  });
}

void flush(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
  guarded_void(plugin, Need::Initialized, "params.flush", [&](Instance& self) {
    const auto table = self.product().params();
    const ClapInputEvents events(in, self.shared().ids, table);
    // A processor exists only while activated, and then this call must not go on to the core path
    // below.
    if (varnel_plugin::Processor* processor = self.processor()) {
      // Audio thread: the processor and the bridge only.
      link_pass(processor->link, table, out, processor->engine.get());
      // Applied after the link pass, so for a parameter changed on both sides the host's event
      // reaches the engine last.
      processor->apply(events);
      return;
    }
    // With no usable output list the input events are still handed to the core; only the reporting
    // back is left out.
    if (out == nullptr || out->try_push == nullptr) {
      self.core().flush_deactivated(events, nullptr);
    } else {
      ClapOutput output(out, table);
      self.core().flush_deactivated(events, &output);
    }
  });
}

}  // namespace

// Initialised by position, so the order must follow the members of clap_plugin_params_t.
const clap_plugin_params_t kParamsExtension{count, get_info, get_value, value_to_text, text_to_value, flush};

}  // namespace varnel_clap
