// The oscilloscope: the trigger that picks a still window out of a running capture, and the
// widget that draws the window as a trace. Main thread.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/control_state.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/widget.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace varnel_core {

struct ScopeLine {
  Color color = {};
  float width = 1.0f;  // logical units

  friend constexpr bool operator==(const ScopeLine&, const ScopeLine&) = default;
};

struct ScopeStyle {
  std::optional<ScopeLine> centre_line = std::nullopt;  // drawn over the trace when set
  Color trace = Color::rgba8(226, 38, 46);
  double refresh = 0.0;        // minimum ms between two captures
  float range = 1.0f;          // the sample value drawn at the top edge; must not be negative
  float trigger_level = 0.01f; // the dip below -level that arms the trigger
  float width = 1.0f;          // trace width, logical units

  friend constexpr bool operator==(const ScopeStyle&, const ScopeStyle&) = default;
};

// Where a window of `window` samples should start in `samples` so that it is the newest one
// beginning on a rising zero crossing preceded by a dip below -level; without such a crossing,
// the newest window (samples.size() - window, or 0 when the samples do not exceed the window).
std::size_t trigger(std::span<const float> samples, std::size_t window, float level) noexcept;

// The trace of a window of samples; a flat line through the middle when there are none.
class Scope final : public Widget {
 public:
  // No samples of its own yet and the default style.
  Scope();
  explicit Scope(std::shared_ptr<std::vector<float>> samples, const ScopeStyle& style = {});

  // The control state is not used. A negative range is an internal error.
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;

  // Shared with whoever feeds the scope: writes show at the next draw.
  const std::shared_ptr<std::vector<float>>& samples() const noexcept { return samples_; }
  const ScopeStyle& style() const noexcept { return style_; }

 private:
  std::shared_ptr<std::vector<float>> samples_;
  ScopeStyle style_;
};

}  // namespace varnel_core
