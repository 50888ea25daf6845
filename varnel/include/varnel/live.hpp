// Live: what the editor keeps of the engine's telemetry between ticks (scope window, engine
// values and frame, peaks, one meter feed entry per meter control with its ballistics).
// Refilled by the view on each tick. Main thread.
#pragma once

#include "varnel_bridge/telemetry.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_core/meter.hpp"
#include "varnel_core/scope.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace varnel {

// Where a meter's levels come from.
struct MeterSource {
  enum class Kind : std::uint8_t { Main, Engine };
  Kind kind = Kind::Main;
  std::uint32_t slot = 0;  // Engine: the engine peak slot; slots above 3 read as silence

  static constexpr MeterSource main() noexcept { return {}; }
  static constexpr MeterSource engine(std::uint32_t slot) noexcept { return {Kind::Engine, slot}; }
  // A meter control named "engine" and a slot number ("engine0" … "engine3") shows that engine
  // peak slot; any other meter shows the main peaks.
  static MeterSource for_control(const varnel_core::Control& control) noexcept;

  friend constexpr bool operator==(const MeterSource&, const MeterSource&) = default;
};

// One meter of the layout as the meter feed drives it.
struct MeterFeedEntry {
  varnel_core::ControlId id = 0;  // the meter control this entry feeds
  MeterSource source;
  varnel_core::Ballistics ballistics;
  varnel_core::MeterReadout snapshot;  // the ballistics' values at their last change
  std::uint64_t seq = 0;               // +1 on every change of the snapshot
};

struct Live {
  static constexpr std::size_t kCaptureLength = varnel_bridge::telemetry_words::kScopeLength;
  static constexpr std::size_t kWindowLength = 1024;
  static_assert(kWindowLength <= kCaptureLength);

  // No meters.
  Live() = default;
  // One meter feed entry per meter control, in layout order.
  explicit Live(const varnel_core::Layout& layout);

  // Refills everything from the feed at `now` (ms): a new scope capture when one is due and
  // available (a change counted only when its triggered window differs from the kept one), the
  // engine values, a new frame, the main and engine peaks taken this tick, and every meter's
  // ballistics (a change counted per meter that moved).
  void refresh(varnel_bridge::TelemetryReader& reader, double now);

  // The feed entry of meter control `id`; null when there is none.
  const MeterFeedEntry* meter(varnel_core::ControlId id) const noexcept;

  std::vector<float> capture = std::vector<float>(kCaptureLength);  // the latest 4096 samples, oldest first
  std::vector<float> scope_window;     // 1024 samples from the trigger point; empty before the first capture
  std::uint64_t scope_generation = 0;  // +1 whenever scope_window changes
  std::optional<double> last_capture;  // ms of the latest capture

  std::array<float, 16> engine_values{};
  std::uint64_t engine_values_generation = 0;
  std::vector<float> frame;  // the latest telemetry frame, its words read as f32
  std::uint64_t frame_generation = 0;

  varnel_bridge::TelemetryReader::Peaks peaks{0, {0.0f, 0.0f}};  // main peaks taken this tick (linear)
  std::array<std::pair<float, float>, 4> engine_peaks{};         // engine slots taken this tick (linear)
  std::vector<MeterFeedEntry> meters;

  varnel_core::MeterStyle meter_style;
  // Its refresh of 0 ms takes every new capture; its trigger level is 0.01.
  varnel_core::ScopeStyle scope_style;
};

}  // namespace varnel
