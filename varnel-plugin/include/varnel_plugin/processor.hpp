// The audio-thread half of an instance, the same for every format: the link pass, host
// parameter changes cut into batches of equal time, the engine run over each batch, the tap.
// A format adapter checks and pairs its buffers and lists its events; nothing here
// allocates, locks or waits.
#pragma once

#include "varnel_bridge/engine.hpp"
#include "varnel_model/param.hpp"
#include "varnel_plugin/link.hpp"
#include "varnel_plugin/param_ids.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

namespace varnel_plugin {

struct ParamChange {
  std::uint32_t index;
  float value;
};

// A host value for parameter `index`, finite and clamped by its spec; anything else none.
// This is the one door host values come in by, in every format: a NaN or an infinity let
// through would silence the engine for good and reach the editor and the saved state.
inline std::optional<ParamChange> host_value(std::span<const varnel_model::ParamSpec> table, std::uint32_t index,
                                             double value) noexcept {
  if (index >= table.size() || !std::isfinite(value)) return std::nullopt;
  // Into float range first: converting a larger double to float is undefined.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  const auto narrowed = static_cast<float>(std::clamp(value, -kFloatMax, kFloatMax));
  return ParamChange{index, table[index].clamp(narrowed)};
}

// A block's host events in the host's order, read in place. [audio-thread] No alloc.
class InputEvents {
 public:
  virtual ~InputEvents() = default;
  virtual std::uint32_t size() const noexcept = 0;
  // The frame the event is dated at within the block.
  virtual std::uint32_t time(std::uint32_t i) const noexcept = 0;
  // The parameter change event i carries (through host_value); none for other events.
  virtual std::optional<ParamChange> change(std::uint32_t i) const noexcept = 0;
};

// Applies each run of equal-time events, then runs the samples up to the next time. When the
// first event is late, the samples before it form a batch of their own with no events. A host
// that breaks the time order gets its early events at the current position: no sample is ever
// run twice, and every sample of the block is run once.
template <typename Apply, typename Run>
void for_each_batch(const InputEvents& events, std::uint32_t frames, Apply&& apply, Run&& run) noexcept {
  const std::uint32_t n = events.size();
  std::uint32_t position = 0;  // samples [0, position) are done
  const auto time_of = [&](std::uint32_t i) noexcept { return std::max(events.time(i), position); };
  std::uint32_t i = 0;
  while (i < n) {
    const std::uint32_t time = time_of(i);
    if (time > position && position < frames) {
      const std::uint32_t end = std::min(time, frames);
      run(position, end);
      position = end;
    }
    while (i < n && time_of(i) == time) apply(i++);
  }
  if (position < frames) run(position, frames);
}

// Flush-to-zero and denormals-are-zero for a whole audio callback: decaying filter and
// detector states would otherwise fall into denormals and slow the block down many times over.
class DenormalGuard {
 public:
  DenormalGuard() noexcept;
  ~DenormalGuard();
  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

 private:
  unsigned saved_;
};

// Exists while activated; the format's audio callbacks use it alone.
struct Processor {
  std::unique_ptr<varnel_bridge::Engine> engine;
  Link link;
  std::span<const varnel_model::ParamSpec> table;

  // [audio-thread] The link pass: editor edits reach the engine and `out` (null: owed)
  // before any host event of the block. No alloc, no lock.
  void begin(HostOutput* out) noexcept { link.ui_to_host(out, engine.get()); }

  // [audio-thread] Every parameter change of `events` reaches the engine and the editor,
  // with no audio to run. No alloc, no lock.
  void apply(const InputEvents& events) noexcept;

  // [audio-thread] Copies inputs to outputs (a missing input is silence; the two may be the
  // same buffers), then runs the engine over the block cut at the events' times, and feeds
  // the editor's tap. At most two channels; `frames` samples in every buffer. No alloc.
  void render(std::span<const float* const> inputs, std::span<float* const> outputs, std::uint32_t frames,
              const InputEvents& events) noexcept;

 private:
  // Event i's parameter change, if it carries one, to the engine and the editor.
  void take(const InputEvents& events, std::uint32_t i) noexcept;
};

}  // namespace varnel_plugin
