// Reading the host's input events on the audio thread: the parameter-change filter and the
// cutting of a block into batches of equal event time. No alloc; events are read in place.
#pragma once

#include "varnel_clap/clap_abi.h"
#include "varnel_clap/param_ids.hpp"
#include "varnel_model/param.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace varnel_clap {

// A host event list that may be absent or lack its functions.
class EventList {
 public:
  explicit EventList(const clap_input_events_t* list) noexcept
      : list_(list), size_(list != nullptr && list->size != nullptr && list->get != nullptr ? list->size(list) : 0) {}
  std::uint32_t size() const noexcept { return size_; }
  const clap_event_header_t* get(std::uint32_t i) const noexcept { return list_->get(list_, i); }

 private:
  const clap_input_events_t* list_;
  std::uint32_t size_;
};

struct ParamChange {
  std::uint32_t index;
  float value;
};

// A core-space parameter value event for a known id, clamped by its spec; anything else none.
inline std::optional<ParamChange> param_value(const clap_event_header_t& event, const ParamIds& ids,
                                              std::span<const varnel_model::ParamSpec> table) noexcept {
  if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE) return std::nullopt;
  // A short record would make us read past the host's event.
  if (event.size < sizeof(clap_event_param_value_t)) return std::nullopt;
  const auto& value_event = reinterpret_cast<const clap_event_param_value_t&>(event);
  const std::optional<std::uint32_t> index = ids.index(value_event.param_id);
  if (!index || *index >= table.size()) return std::nullopt;
  return ParamChange{*index, table[*index].clamp(static_cast<float>(value_event.value))};
}

// The samples one batch covers: [min(time, frames), min(next time, frames)).
struct BatchRange {
  std::uint32_t start;
  std::uint32_t end;
};

inline BatchRange batch_range(std::uint32_t time, std::optional<std::uint32_t> next_time,
                              std::uint32_t frames) noexcept {
  return {std::min(time, frames), next_time ? std::min(*next_time, frames) : frames};
}

// Applies each run of equal-time events, then runs the samples up to the next time. When the
// first event is late, the samples before it form a batch of their own with no events.
template <typename Apply, typename Run>
void for_each_batch(const EventList& events, std::uint32_t frames, Apply&& apply, Run&& run) noexcept {
  const std::uint32_t n = events.size();
  if (n == 0) {
    run(0u, frames);
    return;
  }
  std::uint32_t i = 0;
  const std::uint32_t first_time = events.get(0)->time;
  if (first_time != 0) {
    const BatchRange r = batch_range(0, first_time, frames);
    run(r.start, r.end);
  }
  while (i < n) {
    const std::uint32_t time = events.get(i)->time;
    while (i < n && events.get(i)->time == time) apply(*events.get(i++));
    const std::optional<std::uint32_t> next = i < n ? std::optional<std::uint32_t>(events.get(i)->time) : std::nullopt;
    const BatchRange r = batch_range(time, next, frames);
    run(r.start, r.end);
  }
}

}  // namespace varnel_clap
