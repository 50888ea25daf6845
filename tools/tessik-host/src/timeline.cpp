// Event placement per block and block lengths for render and bench. Main thread.
#include "timeline.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace tessik_host {

clap_event_param_value_t param_value_event(std::uint32_t time, clap_id id, double value) {
  clap_event_param_value_t event{};
  event.header = {sizeof(clap_event_param_value_t), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  event.param_id = id;
  event.cookie = nullptr;
  event.note_id = -1, event.port_index = -1, event.channel = -1, event.key = -1;
  event.value = value;
  return event;
}

void Timeline::set(clap_id id, double value) { settings_.push_back({id, value}); }

void Timeline::sweep(clap_id id, double from, double to, std::uint64_t total_frames, std::uint32_t step) {
  assert(step > 0);
  sweeps_.push_back({id, from, to, total_frames, step});
}

void Timeline::collect(std::uint64_t start, std::uint32_t frames, std::vector<clap_event_param_value_t>& out) const {
  out.clear();
  const std::uint64_t end = start + frames;
  const auto emit = [&](std::uint64_t frame, clap_id id, double value) {
    out.push_back(param_value_event(static_cast<std::uint32_t>(frame - start), id, value));
  };
  if (start == 0 && frames > 0)
    for (const Setting& s : settings_) emit(0, s.id, s.value);

  for (const Sweep& s : sweeps_) {
    if (s.total_frames == 0) continue;
    const std::uint64_t last = s.total_frames - 1;
    // std::lerp is exact at both ends, so the sweep starts on `from` and lands on `to`.
    const auto value_at = [&](std::uint64_t frame) {
      return last == 0 ? s.from : std::lerp(s.from, s.to, static_cast<double>(frame) / static_cast<double>(last));
    };
    const std::uint64_t stop = std::min(end, s.total_frames);
    for (std::uint64_t f = (start + s.step - 1) / s.step * s.step; f < stop; f += s.step) emit(f, s.id, value_at(f));
    if (last % s.step != 0 && last >= start && last < end) emit(last, s.id, value_at(last));
  }
  // CLAP wants a block's events in time order; stability keeps settings before sweeps.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.header.time < b.header.time; });
}

BlockPlan BlockPlan::fixed(std::uint32_t length) {
  assert(length > 0);
  return BlockPlan(length, false, 0);
}

BlockPlan BlockPlan::random(std::uint32_t max, std::uint64_t seed) {
  assert(max > 0);
  return BlockPlan(max, true, seed);
}

std::uint32_t BlockPlan::next() {
  if (!random_) return max_;
  // splitmix64 (Steele, Lea and Flood): a full-period sequence that is well mixed even for
  // neighbouring seeds such as 1, 2, 3.
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The modulo bias is below 2^-40 for our block sizes: irrelevant for cutting blocks.
  return 1u + static_cast<std::uint32_t>(z % max_);
}

}  // namespace tessik_host
