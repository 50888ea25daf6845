/*
 * Drives a telemetry tap and its reader over shared words and checks what crosses between them: a
 * 4096-sample scope trace, peaks per channel, peaks per engine slot, and published frames. The tap
 * writes only while an attachment is held, so Feed attaches on construction and a test can release
 * it. Taking peaks resets them, so a second read finds zero; reading the scope ends its freshness
 * but leaves the trace. The order of reads within a test therefore matters.
 */
#include "varnel_bridge/telemetry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using varnel_bridge::telemetry_with_frame;
namespace w = varnel_bridge::telemetry_words;

namespace {

// A feed with an editor attached, so the tap writes.
struct Feed {
  Feed() : parts(telemetry_with_frame(0)), attached(parts.second.attach()) {}
  void write(std::vector<std::vector<float>>& channels) {
    std::vector<std::span<float>> spans(channels.begin(), channels.end());
    parts.first.write_block(spans);
  }
  std::vector<float> scope() {
    std::vector<float> out(w::kScopeLength);
    // The span has a fixed extent, so the pointer must come with exactly kScopeLength elements;
    // the result says whether there was new audio.
    fresh = parts.second.scope(std::span<float, w::kScopeLength>(out.data(), w::kScopeLength));
    return out;
  }
  // Must stay declared before attached: members are initialised in declaration order, and attached
  // is made by calling into this pair.
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts;
  std::shared_ptr<const void> attached;
  bool fresh = false;
};

class PeakEngine final : public varnel_bridge::Engine {
 public:
  void process(std::span<const std::span<float>>) noexcept override {}
  void set_param(std::uint32_t, float) noexcept override {}
  void reset() noexcept override {}
  void meters(varnel_bridge::MeterSink& sink) noexcept override {
    sink.report(0, -0.5f, 0.25f);
    sink.report(3, 2.0f, -3.0f);
    sink.report(4, 9.0f, 9.0f);  // beyond the slots: ignored
  }
};

}  // namespace

TEST(TelemetryTest, LayoutHasRoomForTwoFrameHalves) {
  EXPECT_EQ(w::total(0), 4128u);
  auto [tap, reader] = telemetry_with_frame(10);
  // Each of the two halves grows by 10 words: 4128 + 2 * 10 = 4148.
  EXPECT_EQ(reader.words().len(), 4148u);
  EXPECT_EQ(reader.words().load(w::kFrameSize), 10u);
}

TEST(TelemetryTest, MonoBlockStoresTheSamplesAndOnePeak) {
  Feed feed;
  std::vector<std::vector<float>> mono = {{0.5f, -0.75f, 0.25f}};
  feed.write(mono);
  const std::vector<float> trace = feed.scope();
  EXPECT_TRUE(feed.fresh);
  // New samples enter at the end of the trace, so three samples fill 4093 to 4095.
  EXPECT_EQ(trace[4093], 0.5f);
  EXPECT_EQ(trace[4094], -0.75f);
  EXPECT_EQ(trace[4095], 0.25f);
  const auto peaks = feed.parts.second.take_peaks();
  EXPECT_EQ(peaks.count, 1u);
  EXPECT_EQ(peaks.peak[0], 0.75f);
}

TEST(TelemetryTest, StereoScopeIsTheMonoSumAndPeaksHoldUntilTaken) {
  Feed feed;
  std::vector<std::vector<float>> a = {{0.5f, 0.1f}, {0.25f, -0.9f}};
  // The NaN falls in the fourth and last frame; the scope checks below stop at the third.
  std::vector<std::vector<float>> b = {{0.2f, NAN}, {0.3f, 0.4f}};
  feed.write(a);
  feed.write(b);
  const std::vector<float> trace = feed.scope();
  // Two blocks of two frames fill 4092 to 4095; 4092 holds (0.5 + 0.25) / 2 = 0.375.
  EXPECT_EQ(trace[4092], (0.5f + 0.25f) / 2.0f);
  EXPECT_EQ(trace[4093], (0.1f + -0.9f) / 2.0f);
  EXPECT_EQ(trace[4094], (0.2f + 0.3f) / 2.0f);
  auto peaks = feed.parts.second.take_peaks();
  EXPECT_EQ(peaks.count, 2u);
  EXPECT_EQ(peaks.peak[0], 0.5f);  // the larger of the two blocks; NaN ignored
  EXPECT_EQ(peaks.peak[1], 0.9f);
  peaks = feed.parts.second.take_peaks();
  EXPECT_EQ(peaks.peak[0], 0.0f);
  EXPECT_EQ(peaks.peak[1], 0.0f);
}

TEST(TelemetryTest, ALongBlockKeepsItsLast4096SamplesInOrder) {
  Feed feed;
  std::vector<std::vector<float>> block(1, std::vector<float>(5000));
  std::iota(block[0].begin(), block[0].end(), 0.0f);
  feed.write(block);
  const std::vector<float> trace = feed.scope();
  // The first 904 samples drop out: trace[0] is 904 and trace[4095] is 4999. Whole numbers this
  // small are exact in float, so equality can be tested.
  for (std::size_t j = 0; j < w::kScopeLength; ++j) ASSERT_EQ(trace[j], static_cast<float>(5000 - 4096 + j)) << j;
  // The counter covers all 5000 frames, not just the 4096 kept.
  EXPECT_EQ(feed.parts.second.words().load(w::kSampleCounter), 5000u);
}

TEST(TelemetryTest, ScopeWithoutNewAudioReportsNothingNew) {
  Feed feed;
  EXPECT_FALSE(feed.parts.second.scope_fresh());
  std::vector<std::vector<float>> block = {{1.0f}};
  feed.write(block);
  EXPECT_TRUE(feed.parts.second.scope_fresh());
  EXPECT_TRUE(feed.parts.second.scope_fresh());  // asking takes nothing
  const std::vector<float> first = feed.scope();
  EXPECT_TRUE(feed.fresh);
  EXPECT_FALSE(feed.parts.second.scope_fresh());
  const std::vector<float> second = feed.scope();
  EXPECT_FALSE(feed.fresh);
  EXPECT_EQ(first, second);
}

TEST(TelemetryTest, EnginePeaksAreMaximaOfAbsoluteValuesPerSlot) {
  Feed feed;
  PeakEngine engine;
  feed.parts.first.meters(engine);
  // A second pass with the same values must leave the maxima as they are, not add to them.
  feed.parts.first.meters(engine);
  auto& reader = feed.parts.second;
  EXPECT_EQ(reader.take_engine_peaks(0), std::make_pair(0.5f, 0.25f));
  // From report(3, 2, -3): the sign is dropped, so the second value reads 3.
  EXPECT_EQ(reader.take_engine_peaks(3), std::make_pair(2.0f, 3.0f));
  EXPECT_EQ(reader.take_engine_peaks(0), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(reader.take_engine_peaks(4), std::make_pair(0.0f, 0.0f));
  for (float v : reader.engine_values()) EXPECT_EQ(v, 0.0f);
}

TEST(TelemetryTest, WithNoReaderAttachedTheTapWritesNothing) {
  Feed feed;
  std::vector<std::vector<float>> block = {{0.5f, -0.75f}, {0.25f, 0.125f}};
  PeakEngine engine;
  // The reads after this write use up its freshness and peaks, so later non-zero results could
  // only come from writes made after detaching.
  feed.write(block);
  (void)feed.scope();
  (void)feed.parts.second.take_peaks();

  // Detached: nothing moves, not even the sample counter.
  feed.attached.reset();
  EXPECT_FALSE(feed.parts.first.attached());
  std::vector<std::vector<float>> loud = {{0.9f, 0.9f}, {0.9f, 0.9f}};
  feed.write(loud);
  feed.parts.first.meters(engine);
  (void)feed.scope();
  EXPECT_FALSE(feed.fresh);
  EXPECT_EQ(feed.parts.second.take_peaks().peak[0], 0.0f);
  EXPECT_EQ(feed.parts.second.take_engine_peaks(0), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(feed.parts.second.words().load(w::kSampleCounter), 2u);

  // Two attachments: the tap writes until the last one goes.
  auto one = feed.parts.second.attach();
  auto two = feed.parts.second.attach();
  one.reset();
  feed.write(loud);
  EXPECT_EQ(feed.parts.second.take_peaks().peak[0], 0.9f);
  two.reset();
  EXPECT_FALSE(feed.parts.first.attached());
}

TEST(TelemetryTest, FramesArriveOnlyWhenPublished) {
  auto [tap, reader] = telemetry_with_frame(0);
  EXPECT_FALSE(reader.poll_frame());

  // A frame writer publishes half 1: length, data, then the sequence.
  auto [tap3, reader3] = telemetry_with_frame(3);
  auto& words = const_cast<varnel_bridge::SharedWords&>(reader3.words());
  // Each half is one length word plus 3 data words, so half 1 starts 4 words after half 0.
  const std::size_t half1 = w::kFrameHalves + 1 * (3 + 1);
  words.store(half1, 5);  // claims more than fits: only 3 words are read
  words.store(half1 + 1, 7), words.store(half1 + 2, 8), words.store(half1 + 3, 9);
  // Until this store the reader has no sign of new data, so it must follow the length and the
  // words.
  words.store(w::kFrameSequence, 1);
  ASSERT_TRUE(reader3.poll_frame());
  EXPECT_EQ(std::vector<std::uint32_t>(reader3.frame().begin(), reader3.frame().end()),
            (std::vector<std::uint32_t>{7, 8, 9}));
  EXPECT_FALSE(reader3.poll_frame());  // same sequence
}

TEST(TelemetryDeathTest, FramesAreLimited) {
  // The death test runs the call in a child process and matches the message against its error
  // output.
  EXPECT_DEATH(telemetry_with_frame(65537), "a frame of 65537 words is over MAX_FRAME");
}
