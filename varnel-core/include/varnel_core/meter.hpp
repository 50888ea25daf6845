// Level meters: the ballistics that turn raw peaks into falling levels with peak hold, and the
// segmented two-column LED widget that draws them. Main thread.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/control_state.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/widget.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace varnel_core {

// One point of a meter's colour ramp.
struct MeterStop {
  float threshold = 0.0f;  // dB
  Color color = {};

  friend constexpr bool operator==(const MeterStop&, const MeterStop&) = default;
};

struct MeterStyle {
  Color off = Color::rgba8(20, 18, 19);  // an unlit segment before its tint
  double hold = 1500.0;                  // ms a peak stays before it falls
  float floor = -48.0f;                  // dB at the bottom edge
  float top = 6.0f;                      // dB at the top edge
  float gap = 1.0f;                      // logical units between segments and between the columns
  std::array<MeterStop, 3> stops = {{{-18.0f, Color::rgba8(47, 196, 75)},
                                     {-6.0f, Color::rgba8(242, 165, 26)},
                                     {0.0f, Color::rgba8(226, 38, 46)}}};
  float tint = 0.18f;       // share of its zone colour an unlit segment shows
  float fall = 24.0f;       // dB/s
  float peak_fall = 24.0f;  // dB/s once the hold has expired
  std::uint16_t segments = 27;  // per column; 0 counts as 1

  // Segments per column as drawn.
  std::uint16_t segment_count() const noexcept { return segments == 0 ? std::uint16_t{1} : segments; }
  // The ramp colour at `db`: the first stop's colour at or below its threshold, the last one's
  // above the last threshold, interpolated component-wise in between.
  Color zone_color(float db) const noexcept;
  // An unlit segment's colour: `off` moved `tint` of the way towards `zone`.
  Color unlit_color(Color zone) const noexcept;

  friend constexpr bool operator==(const MeterStyle&, const MeterStyle&) = default;
};

// What a meter shows; shared between the editor's meter feed and the drawing widget.
struct MeterReadout {
  static constexpr float kSilent = -std::numeric_limits<float>::infinity();

  std::uint32_t channels = 0;  // 0..2
  std::array<float, 2> level = {kSilent, kSilent};  // dB
  std::array<float, 2> peak = {kSilent, kSilent};   // dB

  friend constexpr bool operator==(const MeterReadout&, const MeterReadout&) = default;
};

// The smoothed level and held peak of one meter.
struct Ballistics {
  bool started = false;
  double last = 0.0;  // ms of the previous update
  std::uint32_t channels = 0;
  std::array<float, 2> level = {MeterReadout::kSilent, MeterReadout::kSilent};  // dB
  std::array<float, 2> peak = {MeterReadout::kSilent, MeterReadout::kSilent};   // dB
  std::array<double, 2> peak_time = {0.0, 0.0};  // ms at which each peak was set

  // Feeds the linear peaks of `channels` channels (at most 2 are used) at `now` (ms). True when
  // the channel count grew or a level or peak moved by at least 0.05 dB.
  bool update(std::uint32_t channels_reported, float x0, float x1, const MeterStyle& style, double now) noexcept;
  // The channels, levels and peaks as a meter shows them.
  MeterReadout readout() const noexcept { return {channels, level, peak}; }
};

// A segmented two-column LED meter with peak hold; column 1 repeats channel 0 for a mono readout.
class Meter final : public Widget {
 public:
  // A silent readout of its own and the default style.
  Meter();
  explicit Meter(std::shared_ptr<MeterReadout> readout, const MeterStyle& style = {});

  // The control state is not used.
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;

  // Shared with whoever feeds the meter: writes show at the next draw.
  const std::shared_ptr<MeterReadout>& readout() const noexcept { return readout_; }
  const MeterStyle& style() const noexcept { return style_; }

 private:
  std::shared_ptr<MeterReadout> readout_;
  MeterStyle style_;
};

}  // namespace varnel_core
