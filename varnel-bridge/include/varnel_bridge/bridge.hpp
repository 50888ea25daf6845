// The bridge between the editor (main thread) and the engine (audio thread): a bounded SPSC
// queue of editor messages, the editor's latest value of every parameter in shared words (for
// loads and overflow recovery), and host values flowing back through words and dirty bits.
#pragma once

#include "varnel_bridge/spsc_queue.hpp"
#include "varnel_bridge/telemetry.hpp"
#include "varnel_core/function_ref.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace varnel_bridge {

enum class MessageKind : std::uint16_t { Value = 0, GestureBegin = 1, GestureEnd = 2, Page = 3, PresetLoad = 4 };

struct Message {
  MessageKind kind = MessageKind::Value;
  std::uint16_t group = 0;  // page messages: the page group
  std::uint32_t index = 0;  // value and gesture messages: the parameter; page: the page (low 16 bits)
  float value = 0.0f;       // value messages: the plain value

  static constexpr Message value_of(std::uint32_t index, float v) { return {MessageKind::Value, 0, index, v}; }
  static constexpr Message gesture_begin(std::uint32_t index) { return {MessageKind::GestureBegin, 0, index, 0.0f}; }
  static constexpr Message gesture_end(std::uint32_t index) { return {MessageKind::GestureEnd, 0, index, 0.0f}; }
  static constexpr Message page(std::uint16_t group, std::uint16_t page) { return {MessageKind::Page, group, page, 0.0f}; }
  static constexpr Message preset_load() { return {MessageKind::PresetLoad, 0, 0, 0.0f}; }
  bool operator==(const Message&) const = default;
};

using ValueFn = varnel_core::FunctionRef<void(std::uint32_t index, float value)>;
using MessageFn = varnel_core::FunctionRef<void(const Message&)>;

// The editor's handle on the engine.
class EngineLink {
 public:
  virtual ~EngineLink() = default;
  // [main-thread] Never blocks; a full queue drops the message, counts it and asks for a resync.
  virtual void send(const Message& message) = 0;
  // [main-thread] Each parameter whose host value changed since the last poll, once, latest value.
  virtual void poll_host(ValueFn callback) = 0;
  // [main-thread] Publishes a complete value set, taken whole by the next link pass.
  virtual void load(std::span<const float> values) = 0;
  // [main-thread]
  virtual TelemetryReader& telemetry() = 0;
};

struct BridgeShared;

class UiLink final : public EngineLink {
 public:
  void send(const Message& message) override;
  void poll_host(ValueFn callback) override;
  void load(std::span<const float> values) override;
  TelemetryReader& telemetry() override { return reader_; }

  // [any thread] Messages lost to a full queue so far.
  std::uint64_t dropped() const noexcept;

 private:
  friend std::pair<UiLink, class EngineEnd> bridge_with_frame(std::span<const float>, std::size_t, std::size_t);
  UiLink(std::shared_ptr<BridgeShared> shared, TelemetryReader reader);

  std::shared_ptr<BridgeShared> shared_;
  TelemetryReader reader_;
};

class EngineEnd {
 public:
  // [main-thread, at activation] The loaded value when a load is pending, else the last known one.
  float seed(std::uint32_t index) const noexcept;
  // [active ? audio-thread : main-thread] Takes a pending complete value set: drops the queued
  // messages, adopts the set and hands each value to `apply`. No alloc, no lock.
  bool take_load(ValueFn apply) noexcept;
  // [active ? audio-thread : main-thread] Hands every queued message to `handler` in order,
  // first replaying all values when the queue overflowed; true when it replayed. No alloc, no lock.
  bool drain(MessageFn handler) noexcept;
  // [active ? audio-thread : main-thread] Makes a host value visible to the editor. No alloc.
  void publish_host(std::uint32_t index, float value) noexcept;

  std::span<const float> values() const noexcept { return values_; }
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(values_.size()); }
  TelemetryTap& tap() noexcept { return tap_; }

 private:
  friend std::pair<UiLink, EngineEnd> bridge_with_frame(std::span<const float>, std::size_t, std::size_t);
  EngineEnd(std::shared_ptr<BridgeShared> shared, std::span<const float> initial, TelemetryTap tap);

  std::shared_ptr<BridgeShared> shared_;
  std::vector<float> values_;  // the engine end's record of every parameter's current value
  TelemetryTap tap_;
};

// [main-thread] A bridge for initial.size() parameters.
std::pair<UiLink, EngineEnd> bridge_with_frame(std::span<const float> initial, std::size_t queue_capacity,
                                               std::size_t telemetry_frame);

}  // namespace varnel_bridge
