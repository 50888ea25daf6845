// LiveMeter and LiveScope: the editor widgets that show the state's telemetry read-outs. Each
// copies what changed into its drawing widget on `update`, so unchanged meters and a steady
// trace cause no redraw. Main thread.
#pragma once

#include "varnel/editor_widget.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_core/meter.hpp"
#include "varnel_core/scope.hpp"

#include <cstdint>
#include <optional>

namespace varnel {

// Shows the meter feed entry of one meter control.
class LiveMeter final : public EditorWidget {
 public:
  LiveMeter(varnel_core::ControlId id, const varnel_core::MeterStyle& style);

  // True on the first call and whenever the entry's sequence moved; false when the state has
  // no entry for this meter.
  bool update(EditorState& state) override;
  void draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
            const varnel_core::ControlState& state) override;

  const varnel_core::Meter& meter() const noexcept { return meter_; }
  varnel_core::ControlId id() const noexcept { return id_; }

 private:
  std::optional<std::uint64_t> last_seq_;
  varnel_core::Meter meter_;
  varnel_core::ControlId id_;
};

// Shows the state's triggered scope window.
class LiveScope final : public EditorWidget {
 public:
  explicit LiveScope(const varnel_core::ScopeStyle& style);

  // True on the first call and whenever the window's generation moved.
  bool update(EditorState& state) override;
  void draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
            const varnel_core::ControlState& state) override;

  const varnel_core::Scope& scope() const noexcept { return scope_; }

 private:
  std::optional<std::uint64_t> last_generation_;
  varnel_core::Scope scope_;
};

}  // namespace varnel
