// The editor's telemetry read-outs, refilled on each view tick. Main thread.
#include "varnel/live.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <string_view>
#include <tuple>

namespace varnel {

MeterSource MeterSource::for_control(const varnel_core::Control& control) noexcept {
  constexpr std::string_view kPrefix = "engine";
  std::string_view name = control.name;
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) return main();
  name.remove_prefix(kPrefix.size());
  std::uint64_t slot = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return main();
    // Saturates: any slot above 3 reads as silence, however large.
    slot = std::min<std::uint64_t>(slot * 10 + static_cast<std::uint64_t>(c - '0'),
                                   std::numeric_limits<std::uint32_t>::max());
  }
  return engine(static_cast<std::uint32_t>(slot));
}

Live::Live(const varnel_core::Layout& layout) {
  for (const varnel_core::Control& control : layout.controls) {
    if (control.kind == varnel_core::ControlKind::Meter) {
      MeterFeedEntry entry;
      entry.id = control.id;
      entry.source = MeterSource::for_control(control);
      meters.push_back(entry);
    }
  }
}

const MeterFeedEntry* Live::meter(varnel_core::ControlId id) const noexcept {
  const auto it = std::find_if(meters.begin(), meters.end(), [id](const MeterFeedEntry& e) { return e.id == id; });
  return it == meters.end() ? nullptr : &*it;
}

void Live::refresh(varnel_bridge::TelemetryReader& reader, double now) {
  // Scope: the reader says whether samples arrived; a capture whose triggered window equals the
  // kept one (a steady or silent signal) is no change, so it causes no redraw.
  // While no audio flows (a stopped host, an inactive instance) the ring is not copied at all:
  // at 60 ticks a second that copy was most of what an idle editor cost.
  if ((!last_capture || now - *last_capture >= scope_style.refresh) && reader.scope_fresh()) {
    if (reader.scope(std::span<float, kCaptureLength>(capture.data(), kCaptureLength))) {
      last_capture = now;
      const std::size_t start = varnel_core::trigger(capture, kWindowLength, scope_style.trigger_level);
      const auto window = std::span<const float>(capture).subspan(start, kWindowLength);
      // Float comparison on purpose: a NaN sample never matches, so such a window is always new.
      const bool same = scope_window.size() == kWindowLength && std::equal(window.begin(), window.end(), scope_window.begin());
      if (!same) {
        scope_window.assign(window.begin(), window.end());
        ++scope_generation;
      }
    }
  }

  // Engine values are compared as the published words, so a steady NaN is no change.
  const std::array<float, 16> values = reader.engine_values();
  if (!std::equal(values.begin(), values.end(), engine_values.begin(),
                  [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); })) {
    engine_values = values;
    ++engine_values_generation;
  }

  if (reader.poll_frame()) {
    const std::span<const std::uint32_t> words = reader.frame();
    frame.resize(words.size());
    std::transform(words.begin(), words.end(), frame.begin(), [](std::uint32_t w) { return std::bit_cast<float>(w); });
    ++frame_generation;
  }

  peaks = reader.take_peaks();
  for (std::uint32_t slot = 0; slot < engine_peaks.size(); ++slot) engine_peaks[slot] = reader.take_engine_peaks(slot);

  for (MeterFeedEntry& entry : meters) {
    std::uint32_t channels = 2;
    float x0 = 0.0f, x1 = 0.0f;
    if (entry.source.kind == MeterSource::Kind::Main) {
      channels = peaks.count;
      x0 = peaks.peak[0];
      x1 = peaks.peak[1];
    } else if (entry.source.slot < engine_peaks.size()) {
      std::tie(x0, x1) = engine_peaks[entry.source.slot];
    }
    if (entry.ballistics.update(channels, x0, x1, meter_style, now)) {
      entry.snapshot = entry.ballistics.readout();
      ++entry.seq;
    }
  }
}

}  // namespace varnel
