// The bridge's shared record and both ends. The engine end is used by one thread at a time
// (main while deactivated, audio while active) and never allocates, locks or waits.
#include "varnel_bridge/bridge.hpp"

#include "varnel_core/internal_error.hpp"

#include <algorithm>
#include <bit>

namespace varnel_bridge {

struct BridgeShared {
  BridgeShared(std::span<const float> initial, std::size_t capacity)
      : n(initial.size()),
        ui_words(new std::atomic<std::uint32_t>[n]),
        host_words(new std::atomic<std::uint32_t>[n]),
        host_dirty(new std::atomic<std::uint64_t>[(n + 63) / 64]),
        queue(capacity) {
    for (std::size_t i = 0; i < n; ++i) {
      ui_words[i].store(std::bit_cast<std::uint32_t>(initial[i]), std::memory_order_relaxed);
      host_words[i].store(std::bit_cast<std::uint32_t>(initial[i]), std::memory_order_relaxed);
    }
    for (std::size_t k = 0; k < (n + 63) / 64; ++k) host_dirty[k].store(0, std::memory_order_relaxed);
  }

  float ui_value(std::size_t i) const noexcept {
    return std::bit_cast<float>(ui_words[i].load(std::memory_order_relaxed));
  }

  const std::size_t n;
  std::unique_ptr<std::atomic<std::uint32_t>[]> ui_words;    // written by the editor only
  std::unique_ptr<std::atomic<std::uint32_t>[]> host_words;  // written by the engine end only
  std::unique_ptr<std::atomic<std::uint64_t>[]> host_dirty;  // bit i%64 of word i/64
  std::atomic<std::uint64_t> dropped{0};
  std::atomic<bool> resync{false};
  std::atomic<bool> load_pending{false};
  SpscQueue<Message> queue;
};

std::pair<UiLink, EngineEnd> bridge_with_frame(std::span<const float> initial, std::size_t queue_capacity,
                                               std::size_t telemetry_frame) {
  auto shared = std::make_shared<BridgeShared>(initial, queue_capacity);
  auto [tap, reader] = telemetry_with_frame(telemetry_frame);
  return {UiLink(shared, std::move(reader)), EngineEnd(shared, initial, std::move(tap))};
}

// ---- editor end ----

UiLink::UiLink(std::shared_ptr<BridgeShared> shared, TelemetryReader reader)
    : shared_(std::move(shared)), reader_(std::move(reader)) {}

void UiLink::send(const Message& message) {
  BridgeShared& s = *shared_;
  const bool names_param = message.kind == MessageKind::Value || message.kind == MessageKind::GestureBegin ||
                           message.kind == MessageKind::GestureEnd;
  if (names_param && message.index >= s.n) varnel_core::internal_error("editor message for a parameter beyond the table");
  // The word first: whatever happens to the queue, ui_words hold the editor's latest value.
  if (message.kind == MessageKind::Value)
    s.ui_words[message.index].store(std::bit_cast<std::uint32_t>(message.value), std::memory_order_relaxed);
  if (!s.queue.try_push(message)) {
    s.dropped.fetch_add(1, std::memory_order_relaxed);
    s.resync.store(true, std::memory_order_release);  // pairs with the exchange in drain
  }
}

void UiLink::poll_host(ValueFn callback) {
  BridgeShared& s = *shared_;
  for (std::size_t k = 0; k < (s.n + 63) / 64; ++k) {
    // acq_rel: the engine end stored the value before setting the bit (release via the or).
    std::uint64_t bits = s.host_dirty[k].exchange(0, std::memory_order_acq_rel);
    while (bits != 0) {
      const int bit = std::countr_zero(bits);
      bits &= bits - 1;
      const std::size_t i = 64 * k + static_cast<std::size_t>(bit);
      callback(static_cast<std::uint32_t>(i),
               std::bit_cast<float>(s.host_words[i].load(std::memory_order_relaxed)));
    }
  }
}

void UiLink::load(std::span<const float> values) {
  BridgeShared& s = *shared_;
  const std::size_t count = std::min(values.size(), s.n);
  for (std::size_t i = 0; i < count; ++i)
    s.ui_words[i].store(std::bit_cast<std::uint32_t>(values[i]), std::memory_order_relaxed);
  s.load_pending.store(true, std::memory_order_release);  // pairs with the exchange in take_load
}

std::uint64_t UiLink::dropped() const noexcept { return shared_->dropped.load(std::memory_order_relaxed); }

// ---- engine end ----

EngineEnd::EngineEnd(std::shared_ptr<BridgeShared> shared, std::span<const float> initial, TelemetryTap tap)
    : shared_(std::move(shared)), values_(initial.begin(), initial.end()), tap_(std::move(tap)) {}

float EngineEnd::seed(std::uint32_t index) const noexcept {
  if (shared_->load_pending.load(std::memory_order_acquire)) return shared_->ui_value(index);
  return values_[index];
}

bool EngineEnd::take_load(ValueFn apply) noexcept {
  BridgeShared& s = *shared_;
  if (!s.load_pending.exchange(false, std::memory_order_acq_rel)) return false;  // pairs with load's release
  // The loaded set supersedes everything queued before it.
  s.queue.clear();
  for (std::size_t i = 0; i < s.n; ++i) {
    values_[i] = s.ui_value(i);
    apply(static_cast<std::uint32_t>(i), values_[i]);
  }
  return true;
}

bool EngineEnd::drain(MessageFn handler) noexcept {
  BridgeShared& s = *shared_;
  const bool resynced = s.resync.exchange(false, std::memory_order_acq_rel);  // pairs with send's release
  if (resynced) {
    s.queue.clear();
    for (std::size_t i = 0; i < s.n; ++i) {
      values_[i] = s.ui_value(i);
      handler(Message::value_of(static_cast<std::uint32_t>(i), values_[i]));
    }
  }
  while (auto message = s.queue.try_pop()) {
    if (message->kind == MessageKind::Value) values_[message->index] = message->value;
    handler(*message);
  }
  return resynced;
}

void EngineEnd::publish_host(std::uint32_t index, float value) noexcept {
  BridgeShared& s = *shared_;
  values_[index] = value;
  s.host_words[index].store(std::bit_cast<std::uint32_t>(value), std::memory_order_relaxed);
  // Release: a poll that sees the bit also sees this value or a newer one.
  s.host_dirty[index / 64].fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_release);
}

}  // namespace varnel_bridge
