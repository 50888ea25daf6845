// Reading the host's input events on the audio thread: the parameter-change filter and the
// cutting of a block into batches of equal event time. No alloc; events are read in place.
#pragma once

#include "varnel_clap/clap_abi.h"
#include "varnel_clap/param_ids.hpp"
#include "varnel_model/param.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

// A core-space parameter value event for a known id with a finite value, clamped by its spec;
// anything else none. This is the one door host values come in by: a NaN or an infinity let
// through would silence the engine for good and reach the editor and the saved state.
inline std::optional<ParamChange> param_value(const clap_event_header_t& event, const ParamIds& ids,
                                              std::span<const varnel_model::ParamSpec> table) noexcept {
  if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE) return std::nullopt;
  // A short record would make us read past the host's event.
  if (event.size < sizeof(clap_event_param_value_t)) return std::nullopt;
  const auto& value_event = reinterpret_cast<const clap_event_param_value_t&>(event);
  const std::optional<std::uint32_t> index = ids.index(value_event.param_id);
  if (!index || *index >= table.size()) return std::nullopt;
  const double value = value_event.value;
  if (!std::isfinite(value)) return std::nullopt;
  // Into float range first: converting a larger double to float is undefined.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  const auto narrowed = static_cast<float>(std::clamp(value, -kFloatMax, kFloatMax));
  return ParamChange{*index, table[*index].clamp(narrowed)};
}

// Applies each run of equal-time events, then runs the samples up to the next time. When the
// first event is late, the samples before it form a batch of their own with no events. A host
// that breaks the time order gets its early events at the current position: no sample is ever
// run twice, and every sample of the block is run once.
template <typename Apply, typename Run>
void for_each_batch(const EventList& events, std::uint32_t frames, Apply&& apply, Run&& run) noexcept {
  const std::uint32_t n = events.size();
  std::uint32_t position = 0;  // samples [0, position) are done
  const auto time_of = [&](std::uint32_t i) noexcept { return std::max(events.get(i)->time, position); };
  std::uint32_t i = 0;
  while (i < n) {
    const std::uint32_t time = time_of(i);
    if (time > position && position < frames) {
      const std::uint32_t end = std::min(time, frames);
      run(position, end);
      position = end;
    }
    while (i < n && time_of(i) == time) apply(*events.get(i++));
  }
  if (position < frames) run(position, frames);
}

}  // namespace varnel_clap
