// The telemetry feed. The writer runs on the audio thread: relaxed stores, one atomic maximum
// per channel, no allocation. The reader allocates its arrays once, at creation.
#include "varnel_bridge/telemetry.hpp"

#include "varnel_core/internal_error.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace varnel_bridge {

namespace w = telemetry_words;

std::pair<TelemetryTap, TelemetryReader> telemetry_with_frame(std::size_t frame) {
  if (frame > w::kMaxFrame) {
    varnel_core::internal_error("a frame of " + std::to_string(frame) + " words is over MAX_FRAME");
  }
  // For a frame of 10 the halves begin at 4126 and 4137 and end at 4148, which is 2 * 10 + 4128
  // words.
  WordArray words(w::total(frame));
  words.store(w::kFrameSize, static_cast<std::uint32_t>(frame));
  WordArray readers(1);
  // Both ends receive copies of the same two handles, so they share the words. The reader count
  // starts at 0, so the tap stays idle until attach is called.
  return {TelemetryTap(words, readers, frame), TelemetryReader(words, readers, frame)};
}

void TelemetryTap::write_block(std::span<const std::span<float>> channels) noexcept {
  if (channels.empty() || !attached()) return;
  const std::size_t c = std::min<std::size_t>(channels.size(), 2);
  std::size_t n = channels[0].size();
  // Channels of unequal length are cut to the shortest, so the mixing loop below never reads past
  // a span.
  for (std::size_t k = 1; k < c; ++k) n = std::min(n, channels[k].size());

  const float divisor = static_cast<float>(c);
  for (std::size_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < c; ++k) sum += channels[k][i];
    // 4096 divides 2^32, so the position runs on without a jump when counter_ wraps. With counter_
    // at 4090, sample 10 lands at position 4. A block longer than the ring leaves just its last
    // 4096 samples.
    const std::size_t pos = (counter_ + i) % w::kScopeLength;
    words_.store(w::kScope + pos, std::bit_cast<std::uint32_t>(sum / divisor));
  }
  counter_ += static_cast<std::uint32_t>(n);  // wraps modulo 2^32 by design
  words_.store(w::kSampleCounter, counter_);

  for (std::size_t k = 0; k < c; ++k) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const float a = std::fabs(channels[k][i]);
      if (a > peak) peak = a;  // a NaN compares false and is skipped
    }
    // The maximum keeps the loudest block since the last take_peaks, however many blocks run
    // between two editor timer ticks.
    words_.fetch_max(w::kChannelPeaks + k, std::bit_cast<std::uint32_t>(peak));
  }
  words_.store(w::kChannelCount, static_cast<std::uint32_t>(c));
}

void TelemetryTap::report(std::uint32_t slot, float a, float b) noexcept {
  if (slot > 3) return;
  // fabs clears the sign bit, since as an unsigned word a negative float would beat every finite
  // positive one.
  words_.fetch_max(w::kEnginePeaks + 2 * slot, std::bit_cast<std::uint32_t>(std::fabs(a)));
  words_.fetch_max(w::kEnginePeaks + 2 * slot + 1, std::bit_cast<std::uint32_t>(std::fabs(b)));
}

TelemetryReader::TelemetryReader(WordArray words, WordArray readers, std::size_t frame)
    : words_(std::move(words)),
      readers_(std::move(readers)),
      frame_capacity_(frame),
      scratch_(frame),
      ring_(w::kScopeLength) {
  // Reserving the full frame here lets poll_frame assign any length up to it without allocating.
  frame_.reserve(frame);
}

// Each call adds one attachment, while copies of a returned pointer share theirs. Two calls
// therefore need both tokens gone before the tap stops.
std::shared_ptr<const void> TelemetryReader::attach() {
  // The token keeps its own handle on the counter word, so it may outlive the reader.
  struct Attachment {
    explicit Attachment(WordArray readers) : readers_(std::move(readers)) { readers_.fetch_add(0, 1); }
    ~Attachment() { readers_.fetch_add(0, ~std::uint32_t{0}); }  // minus one, modulo 2^32
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    WordArray readers_;
  };
  return std::make_shared<const Attachment>(readers_);
}

TelemetryReader::Peaks TelemetryReader::take_peaks() noexcept {
  Peaks peaks{std::min<std::uint32_t>(words_.load(w::kChannelCount), 2), {0.0f, 0.0f}};
  for (std::uint32_t k = 0; k < peaks.count; ++k)
    peaks.peak[k] = std::bit_cast<float>(words_.swap(w::kChannelPeaks + k, 0));
  return peaks;
}

std::pair<float, float> TelemetryReader::take_engine_peaks(std::uint32_t slot) noexcept {
  if (slot > 3) return {0.0f, 0.0f};
  return {std::bit_cast<float>(words_.swap(w::kEnginePeaks + 2 * slot, 0)),
          std::bit_cast<float>(words_.swap(w::kEnginePeaks + 2 * slot + 1, 0))};
}

std::array<float, 16> TelemetryReader::engine_values() const noexcept {
  std::array<std::uint32_t, 16> raw{};
  words_.load_range(w::kEngineValues, raw);
  std::array<float, 16> values{};
  for (std::size_t i = 0; i < raw.size(); ++i) values[i] = std::bit_cast<float>(raw[i]);
  return values;
}

bool TelemetryReader::scope(std::span<float, w::kScopeLength> out) noexcept {
  const std::uint32_t k = words_.load(w::kSampleCounter);
  words_.load_range(w::kScope, ring_);
  // The counter modulo the ring length is the next position to write, hence the oldest sample.
  // With k = 5000, out starts at ring position 904 and ends at 903. Before the ring has filled
  // once, the trace begins with zeros.
  for (std::size_t j = 0; j < w::kScopeLength; ++j)
    out[j] = std::bit_cast<float>(ring_[(k + j) % w::kScopeLength]);
  // Inequality, not greater-than, so a wrapped counter still counts as fresh.
  const bool fresh = k != last_counter_;
  last_counter_ = k;
  return fresh;
}

// This leaves last_counter_ alone, so it stays true until scope takes the trace.
bool TelemetryReader::scope_fresh() const noexcept { return words_.load(w::kSampleCounter) != last_counter_; }

bool TelemetryReader::poll_frame() noexcept {
  std::uint32_t s = words_.load(w::kFrameSequence);
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (s == 0 || s == last_sequence_) return false;
    // The lowest bit of the sequence picks the half; each half is one length word followed by the
    // frame's words.
    const std::size_t half = w::kFrameHalves + (s & 1u) * (frame_capacity_ + 1);
    // Capping the stored length keeps the copy inside scratch_ and inside this half.
    const std::size_t len = std::min<std::size_t>(frame_capacity_, words_.load(half));
    words_.load_range(half + 1, std::span<std::uint32_t>(scratch_.data(), len));
    const std::uint32_t again = words_.load(w::kFrameSequence);
    if (again == s) {
      frame_.assign(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(len));
      last_sequence_ = s;
      return true;
    }
    s = again;  // a writer moved on while we copied: read the newer half
  }
  // After four changed sequences, frame_ and last_sequence_ are untouched, so the next poll tries
  // again.
  return false;
}

}  // namespace varnel_bridge
