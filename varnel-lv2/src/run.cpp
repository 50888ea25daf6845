// The LV2 instance's audio side: port connection and run. Control ports are per block, so a
// port whose value differs from the one last taken in becomes a parameter change at frame 0
// through the core's processing loop. Nothing here allocates, locks or waits.
#include "instance.hpp"

#include "varnel_lv2/names.hpp"

#include <bit>

namespace varnel_lv2 {

namespace {

// This block's control port changes, all at its first frame.
class PortChanges final : public varnel_plugin::InputEvents {
 public:
  PortChanges(const varnel_plugin::ParamChange* changes, std::uint32_t count) noexcept
      : changes_(changes), count_(count) {}
  std::uint32_t size() const noexcept override { return count_; }
  std::uint32_t time(std::uint32_t) const noexcept override { return 0; }
  std::optional<varnel_plugin::ParamChange> change(std::uint32_t i) const noexcept override { return changes_[i]; }

 private:
  const varnel_plugin::ParamChange* changes_;
  std::uint32_t count_;
};

// The link pass's host output, queued for the UI, which alone may write the host's ports.
// A full queue drops the message: the next edit of that control carries its value again.
class ToUi final : public varnel_plugin::HostOutput {
 public:
  explicit ToUi(varnel_bridge::SpscQueue<HostMessage>& queue) noexcept : queue_(queue) {}
  void value(std::uint32_t index, float value) noexcept override {
    queue_.try_push({HostMessage::Kind::Value, index, value});
  }
  void gesture_begin(std::uint32_t index) noexcept override {
    queue_.try_push({HostMessage::Kind::GestureBegin, index, 0.0f});
  }
  void gesture_end(std::uint32_t index) noexcept override {
    queue_.try_push({HostMessage::Kind::GestureEnd, index, 0.0f});
  }

 private:
  varnel_bridge::SpscQueue<HostMessage>& queue_;
};

}  // namespace

void Instance::connect(std::uint32_t port, void* data) noexcept {
  switch (port) {
    case kAudioInLeft: inputs_[0] = static_cast<const float*>(data); return;
    case kAudioInRight: inputs_[1] = static_cast<const float*>(data); return;
    case kAudioOutLeft: outputs_[0] = static_cast<float*>(data); return;
    case kAudioOutRight: outputs_[1] = static_cast<float*>(data); return;
    default: break;
  }
  const std::uint32_t k = port - kFirstControlPort;
  if (port >= kFirstControlPort && k < names_.order.size()) controls_[names_.order[k]] = static_cast<const float*>(data);
}

void Instance::run(std::uint32_t frames) noexcept {
  varnel_plugin::Processor* processor = core_.processor();
  if (processor == nullptr) return;  // activation failed, or the host skipped it
  varnel_plugin::DenormalGuard denormals;
  ToUi to_ui(to_ui_);
  // Editor edits reach the engine and the UI before the host's port changes of this block.
  processor->begin(&to_ui);

  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < controls_.size(); ++i) {
    const float* port = controls_[i];
    if (port == nullptr) continue;
    const float value = *port;
    // Bitwise: a NaN sitting on a port is looked at once, not on every block.
    if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(applied_[i])) continue;
    applied_[i] = value;
    if (auto change = varnel_plugin::host_value(processor->table, i, static_cast<double>(value)))
      changes_[count++] = *change;
  }
  const PortChanges events(changes_.data(), count);

  if (outputs_[0] == nullptr || outputs_[1] == nullptr) {
    // Nowhere to write: the parameters still move, the audio is skipped.
    processor->apply(events);
    bad_buffers_.store(true, std::memory_order_relaxed);  // told at deactivation, off this thread
    return;
  }
  const bool has_inputs = inputs_[0] != nullptr && inputs_[1] != nullptr;
  if (!has_inputs) bad_buffers_.store(true, std::memory_order_relaxed);
  // A missing input is silence on both channels, so the stereo engine never sees half a pair.
  std::span<const float* const> inputs;
  if (has_inputs) inputs = std::span<const float* const>(inputs_, 2);
  processor->render(inputs, std::span<float* const>(outputs_, 2), frames, events);
}

}  // namespace varnel_lv2
