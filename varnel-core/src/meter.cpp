// Meter ballistics and the segmented LED meter. Main thread.
#include "varnel_core/meter.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel_core {

namespace {

constexpr float kSilent = MeterReadout::kSilent;
// Smaller moves are invisible at 2 dB per segment and would only cost redraws.
constexpr float kVisibleMove = 0.05f;

bool is_valid(Color c) noexcept {
  const auto ok = [](float v) { return v >= 0.0f && v <= 1.0f; };  // false for NaN
  return ok(c.r) && ok(c.g) && ok(c.b) && ok(c.a);
}

Color lerp(Color a, Color b, float t) noexcept {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A value staying at the same infinity is no move; NaN always counts, so it never hides.
bool moved(float before, float after) noexcept {
  if (before == after) return false;
  return !(std::fabs(after - before) < kVisibleMove);
}

float decibels(float linear) noexcept {
  if (linear == 0.0f) return kSilent;
  return 20.0f * std::log10(linear);  // NaN for a negative or NaN input
}

}  // namespace

Color MeterStyle::zone_color(float db) const noexcept {
  if (db <= stops.front().threshold) return stops.front().color;
  for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
    const MeterStop& lo = stops[k];
    const MeterStop& hi = stops[k + 1];
    if (db > lo.threshold && db <= hi.threshold) {
      // A NaN ratio (equal thresholds) survives the clamp and is caught by the validity check.
      const float t = std::clamp((db - lo.threshold) / (hi.threshold - lo.threshold), 0.0f, 1.0f);
      const Color c = lerp(lo.color, hi.color, t);
      return is_valid(c) ? c : lo.color;
    }
  }
  return stops.back().color;
}

Color MeterStyle::unlit_color(Color zone) const noexcept {
  const Color c = lerp(off, zone, tint);
  return is_valid(c) ? c : off;
}

bool Ballistics::update(std::uint32_t channels_reported, float x0, float x1, const MeterStyle& style,
                        double now) noexcept {
  const double dt = started ? (now - last) / 1000.0 : 0.0;
  started = true;
  last = now;

  const std::uint32_t before = channels;
  channels = std::max(channels, std::min(channels_reported, 2u));
  bool changed = channels > before;

  const float input[2] = {x0, x1};
  const float silent_below = style.floor - 1.0f;
  for (std::uint32_t c = 0; c < channels; ++c) {
    const double in = decibels(input[c]);
    const double fallen = static_cast<double>(level[c]) - static_cast<double>(style.fall) * dt;
    float new_level = static_cast<float>(std::isnan(in) ? fallen : std::max(in, fallen));

    float new_peak = peak[c];
    if (static_cast<double>(peak[c]) <= in) {
      new_peak = static_cast<float>(in);
      peak_time[c] = now;
    } else if (now - peak_time[c] > style.hold) {
      // Only the part of this interval beyond the hold counts, so the fall starts exactly when
      // the hold ends whatever the tick rate.
      double beyond = (now - peak_time[c] - style.hold) / 1000.0;
      if (std::isnan(beyond)) beyond = dt;
      const double dropped = static_cast<double>(peak[c]) - static_cast<double>(style.peak_fall) * std::min(beyond, dt);
      new_peak = static_cast<float>(std::max(static_cast<double>(new_level), dropped));
    }

    if (new_level < silent_below) new_level = kSilent;
    if (new_peak < silent_below) new_peak = kSilent;
    changed = changed || moved(level[c], new_level) || moved(peak[c], new_peak);
    level[c] = new_level;
    peak[c] = new_peak;
  }
  return changed;
}

Meter::Meter() : Meter(std::make_shared<MeterReadout>()) {}

Meter::Meter(std::shared_ptr<MeterReadout> readout, const MeterStyle& style)
    : readout_(std::move(readout)), style_(style) {}

void Meter::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState&) {
  const MeterReadout shown = readout_ ? *readout_ : MeterReadout{};
  const MeterStyle& s = style_;
  const std::uint16_t n = s.segment_count();
  const float count = static_cast<float>(n);
  const float g = s.gap;
  const float cw = (rect.width - g) / 2.0f;
  const float sh = (rect.height - (count - 1.0f) * g) / count;
  const float step = (s.top - s.floor) / count;

  Canvas canvas(target);
  for (std::uint32_t column = 0; column < 2; ++column) {
    const float cx = column == 0 ? rect.x : rect.x + g + cw;
    const std::uint32_t channel = column == 1 && shown.channels == 1 ? 0 : column;
    const bool has_channel = channel < shown.channels;
    const float level = shown.level[channel];
    const float peak = shown.peak[channel];
    for (std::uint16_t i = 0; i < n; ++i) {
      const float fi = static_cast<float>(i);
      const float bottom = s.floor + fi * step;
      const float centre = bottom + step / 2.0f;
      // The peak-hold segment lights on its own, above a lower level.
      const bool lit = has_channel && (bottom < level || (bottom < peak && bottom + step >= peak));
      const Color zone = s.zone_color(centre);
      const Rect segment{cx, rect.y + rect.height - (fi + 1.0f) * sh - fi * g, cw, sh};
      canvas.fill_rect(segment, lit ? zone : s.unlit_color(zone), transform);
    }
  }
}

}  // namespace varnel_core
