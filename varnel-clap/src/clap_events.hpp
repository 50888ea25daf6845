// CLAP's event lists as the core reads and writes them: the host's input events as parameter
// changes by table position, and the core's host output as CLAP parameter and gesture events
// by id. Audio thread while activated, else main thread; no alloc; events are read in place.
#pragma once

#include "varnel_clap/clap_abi.h"
#include "varnel_model/param.hpp"
#include "varnel_plugin/link.hpp"
#include "varnel_plugin/param_ids.hpp"
#include "varnel_plugin/processor.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace varnel_clap {

// A core-space parameter value event for a known id with a finite value, clamped by its spec;
// anything else none.
std::optional<varnel_plugin::ParamChange> param_value(const clap_event_header_t& event,
                                                      const varnel_plugin::ParamIds& ids,
                                                      std::span<const varnel_model::ParamSpec> table) noexcept;

// A host event list that may be absent or lack its functions.
class ClapInputEvents final : public varnel_plugin::InputEvents {
 public:
  ClapInputEvents(const clap_input_events_t* list, const varnel_plugin::ParamIds& ids,
                  std::span<const varnel_model::ParamSpec> table) noexcept;
  std::uint32_t size() const noexcept override { return size_; }
  std::uint32_t time(std::uint32_t i) const noexcept override { return get(i).time; }
  std::optional<varnel_plugin::ParamChange> change(std::uint32_t i) const noexcept override {
    return param_value(get(i), ids_, table_);
  }

 private:
  const clap_event_header_t& get(std::uint32_t i) const noexcept { return *list_->get(list_, i); }
  const clap_input_events_t* list_;
  std::uint32_t size_;
  const varnel_plugin::ParamIds& ids_;
  std::span<const varnel_model::ParamSpec> table_;
};

// The core's host output onto a CLAP output list.
class ClapOutput final : public varnel_plugin::HostOutput {
 public:
  // `out` must have try_push; see output_for.
  ClapOutput(const clap_output_events_t* out, std::span<const varnel_model::ParamSpec> table) noexcept
      : out_(out), table_(table) {}
  void value(std::uint32_t index, float value) noexcept override;
  void gesture_begin(std::uint32_t index) noexcept override;
  void gesture_end(std::uint32_t index) noexcept override;

 private:
  const clap_output_events_t* out_;
  std::span<const varnel_model::ParamSpec> table_;
};

// The link pass onto a host's output list; a missing list (or one without try_push) owes
// what the host should hear to the next pass that has one.
void link_pass(varnel_plugin::Link& link, std::span<const varnel_model::ParamSpec> table,
               const clap_output_events_t* out, varnel_bridge::Engine* engine) noexcept;

}  // namespace varnel_clap
