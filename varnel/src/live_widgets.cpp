// The editor widgets over the state's telemetry read-outs. Main thread.
#include "varnel/live_widgets.hpp"

#include "varnel/editor_state.hpp"

#include <memory>

namespace varnel {

// Copies telemetry from the editor state into the read-outs that the drawing widgets hold. Each
// update compares a sequence or generation number with the last one it saw; when they differ it
// replaces the held data and returns true. Drawing paints whatever was copied last and does not
// look at the editor state.
LiveMeter::LiveMeter(varnel_core::ControlId id, const varnel_core::MeterStyle& style)
    : meter_(std::make_shared<varnel_core::MeterReadout>(), style), id_(id) {}

bool LiveMeter::update(EditorState& state) {
  const MeterFeedEntry* entry = state.live.meter(id_);
  // With no entry for this id the read-out and last_seq_ stay as they are, so the last snapshot
  // remains on show.
  if (entry == nullptr) return false;
  if (last_seq_ == entry->seq) return false;
  last_seq_ = entry->seq;
  *meter_.readout() = entry->snapshot;
  return true;
}

void LiveMeter::draw(varnel_core::PixelView target, const varnel_core::Rect& rect,
                     const varnel_core::Transform& transform, const varnel_core::ControlState& state) {
  meter_.draw(target, rect, transform, state);
}

LiveScope::LiveScope(const varnel_core::ScopeStyle& style)
    : scope_(std::make_shared<std::vector<float>>(), style) {}

bool LiveScope::update(EditorState& state) {
  if (last_generation_ == state.live.scope_generation) return false;
  last_generation_ = state.live.scope_generation;
  *scope_.samples() = state.live.scope_window;
  return true;
}

void LiveScope::draw(varnel_core::PixelView target, const varnel_core::Rect& rect,
                     const varnel_core::Transform& transform, const varnel_core::ControlState& state) {
  scope_.draw(target, rect, transform, state);
}

}  // namespace varnel
