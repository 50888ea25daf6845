// CLAP event records in and out of the core.
#include "clap_events.hpp"

namespace varnel_clap {

std::optional<varnel_plugin::ParamChange> param_value(const clap_event_header_t& event,
                                                      const varnel_plugin::ParamIds& ids,
                                                      std::span<const varnel_model::ParamSpec> table) noexcept {
  if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE) return std::nullopt;
  // A short record would make us read past the host's event.
  if (event.size < sizeof(clap_event_param_value_t)) return std::nullopt;
  // Valid only after the space, type and size checks above: the header is the first member, so
  // both share one address.
  const auto& value_event = reinterpret_cast<const clap_event_param_value_t&>(event);
  const std::optional<std::uint32_t> index = ids.index(value_event.param_id);
  if (!index) return std::nullopt;
  // From here on the parameter is known by its table position, not its CLAP id.
  return varnel_plugin::host_value(table, *index, value_event.value);
}

// The size is read once. A list lacking either function counts as empty, which keeps a caller that
// stays below size() from reaching get, where list_ is used unchecked.
ClapInputEvents::ClapInputEvents(const clap_input_events_t* list, const varnel_plugin::ParamIds& ids,
                                 std::span<const varnel_model::ParamSpec> table) noexcept
    : list_(list),
      size_(list != nullptr && list->size != nullptr && list->get != nullptr ? list->size(list) : 0),
      ids_(ids),
      table_(table) {}

void ClapOutput::value(std::uint32_t index, float value) noexcept {
  clap_event_param_value_t ev{};
  // Time 0 places the event at the start of the block.
  ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  ev.param_id = table_[index].id;
  ev.cookie = nullptr;
  // -1 in all four addresses the parameter as a whole; the zeros from ev{} would name one note on
  // port 0.
  ev.note_id = -1, ev.port_index = -1, ev.channel = -1, ev.key = -1;
  ev.value = static_cast<double>(value);
  out_->try_push(out_, &ev.header);  // a refused push is not retried
}

namespace {

void push_gesture(const clap_output_events_t* out, std::uint16_t type, clap_id id) noexcept {
  clap_event_param_gesture_t ev{};
  // sizeof ev covers the whole gesture record, 20 bytes, not just the 16-byte header.
  ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
  ev.param_id = id;
  out->try_push(out, &ev.header);
}

}  // namespace

void ClapOutput::gesture_begin(std::uint32_t index) noexcept {
  push_gesture(out_, CLAP_EVENT_PARAM_GESTURE_BEGIN, table_[index].id);
}

void ClapOutput::gesture_end(std::uint32_t index) noexcept {
  push_gesture(out_, CLAP_EVENT_PARAM_GESTURE_END, table_[index].id);
}

void link_pass(varnel_plugin::Link& link, std::span<const varnel_model::ParamSpec> table,
               const clap_output_events_t* out, varnel_bridge::Engine* engine) noexcept {
  // The pass still runs with the engine but gets no output object, because ClapOutput calls
  // try_push without a check.
  if (out == nullptr || out->try_push == nullptr) {
    link.ui_to_host(nullptr, engine);
    return;
  }
  ClapOutput output(out, table);
  link.ui_to_host(&output, engine);
}

}  // namespace varnel_clap
