// Link: the engine end of the bridge plus what an instance keeps beside it (open host
// gestures, page slots). Moved between the main thread (while deactivated) and the processor
// (while activated); never shared, so it needs no synchronisation of its own.
#pragma once

#include "varnel_bridge/bridge.hpp"
#include "varnel_bridge/engine.hpp"
#include "varnel_model/param.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace varnel_plugin {

// Where the link pass tells the host what the editor did, by parameter position. A format
// adapter translates to its own events (CLAP output events, LV2 port writes).
class HostOutput {
 public:
  virtual ~HostOutput() = default;
  // [active ? audio-thread : main-thread] No alloc, no lock; a refused event is not retried.
  virtual void value(std::uint32_t index, float value) noexcept = 0;
  virtual void gesture_begin(std::uint32_t index) noexcept = 0;
  virtual void gesture_end(std::uint32_t index) noexcept = 0;
};

struct PageSlot {
  std::uint16_t set = 0;
  std::uint16_t page = 0;
};

class Link {
 public:
  explicit Link(varnel_bridge::EngineEnd end);

  // [main-thread, at activation] The value a new engine should start from for parameter i.
  float seed(std::uint32_t i) const noexcept { return end_.seed(i); }

  // [active ? audio-thread : main-thread] A host value reaches the editor. No alloc.
  void publish_host(std::uint32_t i, float value) noexcept { end_.publish_host(i, value); }

  // [active ? audio-thread : main-thread] The link pass: a pending load, then every queued
  // editor message, reach the engine (when present) and the host's output; gestures
  // left open by a load or an overflow are closed. Without an output (activation) what the
  // host should hear is owed and goes out first on the next pass that has one; a gesture
  // the host never saw begin is never ended to it. No alloc, no lock.
  void ui_to_host(HostOutput* out, varnel_bridge::Engine* engine) noexcept;

  varnel_bridge::EngineEnd& end() noexcept { return end_; }
  bool is_gesturing(std::uint32_t i) const noexcept { return gesturing_[i]; }
  const std::array<PageSlot, 8>& page_slots() const noexcept { return page_slots_; }

 private:
  varnel_bridge::EngineEnd end_;
  std::unique_ptr<bool[]> gesturing_;  // a gesture begin went to the host and its end not yet
  // What a pass without an output could not tell the host, per parameter.
  static constexpr std::uint8_t kValueOwed = 1;       // the engine's value
  static constexpr std::uint8_t kGestureEndOwed = 2;  // the end of a gesture the host saw begin
  std::unique_ptr<std::uint8_t[]> owed_;
  bool any_owed_ = false;  // so the audio thread's passes skip the scan of owed_
  std::array<PageSlot, 8> page_slots_{};
};

}  // namespace varnel_plugin
