// The telemetry feed: the audio thread publishes per-channel peaks, a scope trace and engine
// peaks into shared atomic words after every block; the editor reads them on its timer.
#pragma once

#include "varnel_bridge/engine.hpp"
#include "varnel_bridge/shared_words.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace varnel_bridge {

// Word positions of the feed (relative to a base of 0).
namespace telemetry_words {
constexpr std::size_t kSampleCounter = 0;
constexpr std::size_t kChannelCount = 1;
constexpr std::size_t kChannelPeaks = 2;   // 2 words
constexpr std::size_t kEnginePeaks = 4;    // 4 slots x 2 words
constexpr std::size_t kEngineValues = 12;  // 16 words
constexpr std::size_t kScope = 28;         // 4096 words
constexpr std::size_t kScopeLength = 4096;
constexpr std::size_t kFrameSequence = 4124;
constexpr std::size_t kFrameSize = 4125;
constexpr std::size_t kFrameHalves = 4126;  // two halves of (1 + F) words
constexpr std::size_t kMaxFrame = 65536;
constexpr std::size_t total(std::size_t frame) { return 2 * frame + 4128; }
}  // namespace telemetry_words

// Audio side: one writer. It works only while the reader is attached (an editor is open), so
// a session with the editor closed pays nothing for the feed.
class TelemetryTap final : private MeterSink {
 public:
  // [audio-thread] After each processed block: scope ring, counter, channel peaks, count.
  void write_block(std::span<const std::span<float>> channels) noexcept;
  // [audio-thread] Lets the engine raise its peak slots.
  void meters(Engine& engine) noexcept {
    if (attached()) engine.meters(*this);
  }
  // [any thread] Whether the reader is attached.
  bool attached() const noexcept { return readers_.load(0) != 0; }

 private:
  friend std::pair<TelemetryTap, class TelemetryReader> telemetry_with_frame(std::size_t frame);
  TelemetryTap(WordArray words, WordArray readers, std::size_t frame)
      : words_(std::move(words)), readers_(std::move(readers)), frame_(frame) {}
  void report(std::uint32_t slot, float a, float b) noexcept override;

  WordArray words_;
  WordArray readers_;  // one word: how many attachments live
  std::size_t frame_;
  std::uint32_t counter_ = 0;
};

// Editor side: one reader.
class TelemetryReader {
 public:
  struct Peaks {
    std::uint32_t count;  // channels in the last block, at most 2
    std::array<float, 2> peak;
  };
  // [main-thread] Channel peaks since the last take (then cleared).
  Peaks take_peaks() noexcept;
  // [main-thread] Engine peak slot 0..3 since the last take (then cleared); other slots (0, 0).
  std::pair<float, float> take_engine_peaks(std::uint32_t slot) noexcept;
  // [main-thread]
  std::array<float, 16> engine_values() const noexcept;
  // [main-thread] The ring oldest first; true when samples arrived since the previous call.
  bool scope(std::span<float, telemetry_words::kScopeLength> out) noexcept;
  // [main-thread] Whether `scope` would report new samples now: one word read instead of the
  // whole ring, for readers that only want new traces.
  bool scope_fresh() const noexcept;
  // [main-thread] Copies a newly published frame; false when there is none.
  bool poll_frame() noexcept;
  std::span<const std::uint32_t> frame() const noexcept { return frame_; }

  const SharedWords& words() const noexcept { return words_; }

  // [main-thread] The tap writes while at least one returned token lives; what it skipped
  // while none did is not made up (peaks and the scope start again from the next block).
  std::shared_ptr<const void> attach();

 private:
  friend std::pair<TelemetryTap, TelemetryReader> telemetry_with_frame(std::size_t frame);
  TelemetryReader(WordArray words, WordArray readers, std::size_t frame);

  WordArray words_;
  WordArray readers_;
  std::size_t frame_capacity_;
  std::vector<std::uint32_t> frame_;
  std::vector<std::uint32_t> scratch_;
  std::vector<std::uint32_t> ring_;
  std::uint32_t last_counter_ = 0;
  std::uint32_t last_sequence_ = 0;
};

// [main-thread] A feed with frames of `frame` words (at most 65536).
std::pair<TelemetryTap, TelemetryReader> telemetry_with_frame(std::size_t frame);

}  // namespace varnel_bridge
