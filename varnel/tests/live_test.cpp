/*
 * Checks the state that carries audio telemetry to an editor's meters and scope. A test writes
 * blocks into the tap, calls refresh with a time, and reads the levels, the scope window and the
 * counters that widgets compare to learn of changes. Time comes only from the refresh argument, so
 * decay and capture intervals are exact. Peaks are taken by the refresh that reads them, which
 * makes the order of write and refresh part of each expectation.
 */
#include "varnel/live.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

using varnel::Live;
using varnel::MeterSource;
using varnel_core::Control;
using varnel_core::ControlKind;
namespace tw = varnel_bridge::telemetry_words;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Meters and other controls are mixed so that ids differ from positions in the meter list: id 4 is
// the third meter. The test engine reports for slot 2 and leaves slot 7 without a report.
constexpr Control kControls[] = {
    {.rect = {0, 0, 40, 40}, .name = "gain", .kind = ControlKind::Knob, .id = 0},
    {.rect = {50, 0, 9, 80}, .name = "out", .kind = ControlKind::Meter, .id = 1},
    {.rect = {60, 0, 9, 80}, .name = "engine2", .kind = ControlKind::Meter, .id = 2},
    {.rect = {70, 0, 100, 40}, .name = "scope", .kind = ControlKind::Scope, .id = 3},
    {.rect = {180, 0, 9, 80}, .name = "engine7", .kind = ControlKind::Meter, .id = 4},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {200, 100}};

// Reports fixed peaks for engine slot 2.
class MeteringEngine final : public varnel_bridge::Engine {
 public:
  void process(std::span<const std::span<float>>) noexcept override {}
  void set_param(std::uint32_t, float) noexcept override {}
  void reset() noexcept override {}
  // The negative right peak checks that magnitudes are kept: the tests read it back as 0.125.
  void meters(varnel_bridge::MeterSink& sink) noexcept override { sink.report(2, 0.25f, -0.125f); }
};

// Sample i of 0.5 sin(2 pi (i - 17.5) / 64): rising crossings at 18 + 64k, so the newest
// window that starts on one begins at 3026.
std::vector<float> sine_block(float amplitude = 0.5f) {
  // The half-sample phase puts each zero crossing between two samples, so sample 18 is clearly the
  // first positive one. The crossing after 3026 is 3090, and its window of 1024 would need 4114
  // samples, more than the block holds.
  std::vector<float> s(Live::kCaptureLength);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * (static_cast<double>(i) - 17.5) / 64.0));
  return s;
}

// Takes the samples by value because the tap wants spans of mutable floats; callers can then pass
// const blocks, and the spans stay valid during the call.
void write_mono(varnel_bridge::TelemetryTap& tap, std::vector<float> samples) {
  const std::span<float> channels[] = {samples};
  tap.write_block(channels);
}

void write_stereo(varnel_bridge::TelemetryTap& tap, float left, float right, std::size_t frames = 64) {
  std::vector<float> l(frames, left), r(frames, right);
  const std::span<float> channels[] = {l, r};
  tap.write_block(channels);
}

void expect_db(float actual, float expected) {
  // The difference of two infinities is NaN, which lies within no tolerance, so silence is
  // compared exactly.
  if (std::isinf(expected)) {
    EXPECT_EQ(actual, expected);
  } else {
    EXPECT_NEAR(actual, expected, 1e-3f);
  }
}

}  // namespace

TEST(MeterSourceTest, EngineMetersAreNamedByTheirSlot) {
  struct Case { std::string_view name; MeterSource expected; };
  // A slot is read only from lower-case "engine" followed by digits to the end of the name; other
  // names fall back to the main meter. A number above 4294967295 saturates rather than wrapping
  // round to some real slot.
  const Case kCases[] = {
      {"out", MeterSource::main()},
      {"engine0", MeterSource::engine(0)},
      {"engine3", MeterSource::engine(3)},
      {"engine12", MeterSource::engine(12)},
      {"engine99999999999", MeterSource::engine(std::numeric_limits<std::uint32_t>::max())},
      {"engine", MeterSource::main()},
      {"engine1a", MeterSource::main()},
      {"Engine1", MeterSource::main()},
      {"my_engine1", MeterSource::main()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Control control{.name = c.name, .kind = ControlKind::Meter};
    EXPECT_EQ(MeterSource::for_control(control), c.expected);
  }
}

TEST(LiveTest, HasOneSilentMeterEntryPerMeterControlInLayoutOrder) {
  const Live live(kLayout);
  ASSERT_EQ(live.meters.size(), 3u);
  const varnel_core::ControlId ids[] = {1, 2, 4};
  const MeterSource sources[] = {MeterSource::main(), MeterSource::engine(2), MeterSource::engine(7)};
  for (std::size_t i = 0; i < 3; ++i) {
    // Ids and sources are checked by index, so the order of the layout matters. The pointer
    // comparison shows that a lookup gives the stored entry and not a copy, which lets tests hold
    // a reference across refreshes.
    EXPECT_EQ(live.meters[i].id, ids[i]);
    EXPECT_EQ(live.meters[i].source, sources[i]);
    EXPECT_EQ(live.meters[i].seq, 0u);
    EXPECT_EQ(live.meters[i].snapshot, varnel_core::MeterReadout{});
    EXPECT_EQ(live.meter(ids[i]), &live.meters[i]);
  }
  // Ids 0 and 3 exist in the layout but belong to a knob and a scope, so they have no entry.
  EXPECT_EQ(live.meter(0), nullptr);
  EXPECT_EQ(live.meter(3), nullptr);
  EXPECT_EQ(live.scope_style.trigger_level, 0.01f);
  EXPECT_EQ(live.scope_style.refresh, 0.0);
  EXPECT_EQ(live.meter_style, varnel_core::MeterStyle{});
}

TEST(LiveTest, MainMetersFollowTheTapsChannelsAndPeaks) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> block;
    std::uint32_t channels;
    float level0, level1;
  };
  // Levels are 20 log10 of the largest magnitude in the channel: 1.0 gives 0 dB and -0.5 gives
  // -6.0206 dB. A mono block leaves the second level at minus infinity.
  const Case kCases[] = {
      {"stereo", {{1.0f, -0.5f}, {0.25f, -0.5f}}, 2, 0.0f, -6.0206f},
      {"mono", {{0.5f, 0.1f}}, 1, -6.0206f, -kInf},
      {"stereo silence", {{0.0f, 0.0f}, {0.0f, 0.0f}}, 2, -kInf, -kInf},
      {"no block yet", {}, 0, -kInf, -kInf},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto [tap, reader] = varnel_bridge::telemetry_with_frame(0);
    const auto attached = reader.attach();  // an open editor reads the feed
    // A copy, because the cases are const and the tap takes spans of mutable floats. With no
    // channels the call passes an empty span, which must leave the channel count at 0.
    auto block = c.block;
    std::vector<std::span<float>> channels(block.begin(), block.end());
    tap.write_block(channels);
    Live live(kLayout);
    live.refresh(reader, 0.0);
    const varnel::MeterFeedEntry& out = *live.meter(1);
    EXPECT_EQ(out.snapshot.channels, c.channels);
    expect_db(out.snapshot.level[0], c.level0);
    expect_db(out.snapshot.level[1], c.level1);
    expect_db(out.snapshot.peak[0], c.level0);
    expect_db(out.snapshot.peak[1], c.level1);
    // Silence in stereo still counts once, since the channels go from 0 to 2 while the levels stay
    // at minus infinity.
    EXPECT_EQ(out.seq, c.channels > 0 ? 1u : 0u);  // a new channel count is a change
  }
}

TEST(LiveTest, EngineMetersReadTheirSlotAndCountOnlyChanges) {
  auto [tap, reader] = varnel_bridge::telemetry_with_frame(0);
  const auto attached = reader.attach();  // an open editor reads the feed
  MeteringEngine engine;
  Live live(kLayout);
  // References held through every refresh below, which relies on refresh updating the entries in
  // place.
  const varnel::MeterFeedEntry& out = *live.meter(1);
  const varnel::MeterFeedEntry& slot2 = *live.meter(2);
  const varnel::MeterFeedEntry& slot7 = *live.meter(4);

  write_stereo(tap, 1.0f, 1.0f);
  tap.meters(engine);
  live.refresh(reader, 0.0);
  EXPECT_EQ(live.peaks.count, 2u);
  EXPECT_EQ(live.peaks.peak[0], 1.0f);
  // The engine's peaks of 0.25 and 0.125 become -12.0412 and -18.0618 dB below.
  EXPECT_EQ(live.engine_peaks[2], (std::pair{0.25f, 0.125f}));
  EXPECT_EQ(live.engine_peaks[0], (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(slot2.snapshot.channels, 2u);
  expect_db(slot2.snapshot.level[0], -12.0412f);
  expect_db(slot2.snapshot.level[1], -18.0618f);
  EXPECT_EQ(slot2.seq, 1u);
  // The slot without a report still shows two channels, matching the stereo main feed. That is its
  // one change, so its count is 1 and stays there: minus infinity has nowhere to fall.
  EXPECT_EQ(slot7.snapshot, (varnel_core::MeterReadout{2, {-kInf, -kInf}, {-kInf, -kInf}}));  // always silent
  EXPECT_EQ(slot7.seq, 1u);

  // No audio for 16 ms: the peaks were taken, so the levels start to fall.
  live.refresh(reader, 16.0);
  EXPECT_EQ(live.peaks.peak[0], 0.0f);
  EXPECT_EQ(live.engine_peaks[2], (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(out.seq, 2u);
  // The level drops 0.384 dB in 16 ms, or 24 dB per second, while the peak mark still holds at 0
  // dB.
  expect_db(out.snapshot.level[0], -0.384f);
  expect_db(out.snapshot.peak[0], 0.0f);
  EXPECT_EQ(slot2.seq, 2u);
  EXPECT_EQ(slot7.seq, 1u);

  // A refresh at the same time moves nothing.
  live.refresh(reader, 16.0);
  EXPECT_EQ(out.seq, 2u);
  EXPECT_EQ(slot2.seq, 2u);
}

TEST(LiveTest, ScopeKeepsTheTriggeredWindowAndCountsOnlyNewWindows) {
  auto [tap, reader] = varnel_bridge::telemetry_with_frame(0);
  const auto attached = reader.attach();  // an open editor reads the feed
  Live live(kLayout);
  const std::vector<float> block = sine_block();
  // The window expected while the generation is 1: 1024 samples from the newest rising crossing.
  const std::vector<float> expected(block.begin() + 3026, block.begin() + 3026 + 1024);

  struct Step { const char* name; std::vector<float> written; double now; std::uint64_t generation; };
  // The steps share one feed and must keep their order. The generation counts windows that differ,
  // not captures: writing the same block again leaves it at 1, and halving the amplitude raises it
  // to 2.
  const Step kSteps[] = {
      {"no audio yet", {}, 0.0, 0},
      {"a sine", block, 16.0, 1},
      {"no new audio", {}, 32.0, 1},
      {"the same capture again", block, 48.0, 1},
      {"a different capture", sine_block(0.25f), 64.0, 2},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    if (!step.written.empty()) write_mono(tap, step.written);
    live.refresh(reader, step.now);
    EXPECT_EQ(live.scope_generation, step.generation);
    if (step.generation == 1) {
      EXPECT_EQ(live.scope_window, expected);
    }
  }
  EXPECT_EQ(live.scope_window.size(), 1024u);
  EXPECT_EQ(live.scope_window[0], sine_block(0.25f)[3026]);
  EXPECT_EQ(live.last_capture, 64.0);
  EXPECT_EQ(live.capture, sine_block(0.25f));
}

TEST(LiveTest, ScopeWaitsForTheRefreshIntervalBetweenCaptures) {
  auto [tap, reader] = varnel_bridge::telemetry_with_frame(0);
  const auto attached = reader.attach();  // an open editor reads the feed
  Live live(kLayout);
  live.scope_style.refresh = 100.0;
  struct Step { float amplitude; double now; std::uint64_t generation; };
  // The first capture does not wait. With an interval of 100 ms, the ticks at 50 and 99 come too
  // early, 100 is due exactly, and 150 is early again because the wait restarts at 100. Each tick
  // writes a different amplitude, so the final window shows which block was taken.
  const Step kSteps[] = {{0.5f, 0.0, 1}, {0.25f, 50.0, 1}, {0.125f, 99.0, 1}, {0.0625f, 100.0, 2}, {0.5f, 150.0, 2}};
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.now);
    write_mono(tap, sine_block(step.amplitude));
    live.refresh(reader, step.now);
    EXPECT_EQ(live.scope_generation, step.generation);
  }
  EXPECT_EQ(live.last_capture, 100.0);
  EXPECT_EQ(live.scope_window[0], sine_block(0.0625f)[3026]);
}

TEST(LiveTest, AWindowHoldingNaNIsAlwaysNew) {
  auto [tap, reader] = varnel_bridge::telemetry_with_frame(0);
  const auto attached = reader.attach();  // an open editor reads the feed
  Live live(kLayout);
  std::vector<float> block(Live::kCaptureLength, 0.0f);
  // NaN is unequal to itself, so a window holding one never matches the last window, and an
  // identical block counts as new every time.
  block[4000] = std::numeric_limits<float>::quiet_NaN();  // inside the newest window of silence
  for (std::uint64_t expected = 1; expected <= 3; ++expected) {
    write_mono(tap, block);
    live.refresh(reader, static_cast<double>(expected) * 16.0);
    EXPECT_EQ(live.scope_generation, expected);
  }
}

TEST(LiveTest, EngineValuesAndFramesCountTheirChanges) {
  auto [tap, reader] = varnel_bridge::telemetry_with_frame(4);
  // The words are shared: a copy of the reader's array writes what a frame writer would.
  varnel_bridge::WordArray words = dynamic_cast<const varnel_bridge::WordArray&>(reader.words());
  Live live(kLayout);

  live.refresh(reader, 0.0);  // nothing published: nothing new
  EXPECT_EQ(live.engine_values_generation, 0u);
  EXPECT_EQ(live.frame_generation, 0u);
  EXPECT_TRUE(live.frame.empty());

  words.store(tw::kEngineValues + 3, std::bit_cast<std::uint32_t>(0.75f));
  // A frame half takes 4 + 1 words: a count, then room for four values. Here half 1 holds a count
  // of 2 and the bit patterns of 1.5 and -2.0. The sequence word is stored last, once the data it
  // announces is in place.
  const std::size_t half1 = tw::kFrameHalves + 1 * (4 + 1);
  words.store(half1, 2);
  words.store(half1 + 1, std::bit_cast<std::uint32_t>(1.5f));
  words.store(half1 + 2, std::bit_cast<std::uint32_t>(-2.0f));
  words.store(tw::kFrameSequence, 1);
  live.refresh(reader, 16.0);
  EXPECT_EQ(live.engine_values[3], 0.75f);
  EXPECT_EQ(live.engine_values_generation, 1u);
  EXPECT_EQ(live.frame, (std::vector<float>{1.5f, -2.0f}));
  EXPECT_EQ(live.frame_generation, 1u);

  live.refresh(reader, 32.0);  // the same values and sequence
  EXPECT_EQ(live.engine_values_generation, 1u);
  EXPECT_EQ(live.frame_generation, 1u);

  words.store(tw::kEngineValues + 3, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
  live.refresh(reader, 48.0);
  // Unlike the scope's windows, engine values count an unchanged NaN only once. A plain float
  // comparison would raise the generation at each refresh.
  live.refresh(reader, 64.0);  // a steady NaN is published once
  EXPECT_EQ(live.engine_values_generation, 2u);
}

TEST(LiveTest, AFeedWithoutFramesOrEngineValuesChangesNeither) {
  auto [tap, reader] = varnel_bridge::telemetry_with_frame(0);
  const auto attached = reader.attach();  // an open editor reads the feed
  Live live(kLayout);
  for (int tick = 0; tick < 3; ++tick) {
    // Audio arrives on each tick, which shows that meter traffic alone does not raise the other
    // two counters.
    write_stereo(tap, 0.5f, 0.5f);
    live.refresh(reader, 16.0 * tick);
  }
  EXPECT_EQ(live.engine_values_generation, 0u);
  EXPECT_EQ(live.frame_generation, 0u);
  EXPECT_EQ(live.engine_values, (std::array<float, 16>{}));
}
