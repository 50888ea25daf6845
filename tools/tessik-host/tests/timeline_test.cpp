// Tests for Timeline and BlockPlan: sweep events, their frames under any block cuts, seeds.
#include "timeline.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using tessik_host::BlockPlan;
using tessik_host::Timeline;

namespace {

// An event placed on the file's timeline: (frame, id, value).
using Placed = std::tuple<std::uint64_t, clap_id, double>;

// Plays the timeline block by block and returns the events at their frames in the file, so runs
// with different cuts can be compared directly. The plan is taken by value, so the caller's copy
// does not advance.
std::vector<Placed> collect_all(const Timeline& timeline, std::uint64_t frames, BlockPlan plan) {
  std::vector<Placed> placed;
  std::vector<clap_event_param_value_t> events;
  for (std::uint64_t start = 0; start < frames;) {
    // The last block is cut to what is left: 1000 frames in blocks of 256 end with one of 232.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(plan.next(), frames - start));
    // The same vector is passed for each block, and the loop below takes its contents as this
    // block's events alone.
    timeline.collect(start, n, events);
    // Event times start again at 0 in each block, so the order check does too.
    std::uint32_t previous = 0;
    for (const auto& e : events) {
      EXPECT_LT(e.header.time, n);
      EXPECT_GE(e.header.time, previous);
      previous = e.header.time;
      placed.emplace_back(start + e.header.time, e.param_id, e.value);
    }
    start += n;
  }
  return placed;
}

// Over 100 frames a step of 32 gives 0, 32, 64 and 96; the last frame, 99, is off that grid and
// gets an event of its own so that the sweep reaches its end value.
TEST(TimelineTest, SweepSendsAnEventEveryStepAndOneOnTheLastFrame) {
  Timeline timeline;
  timeline.sweep(7, -10.0, 10.0, 100, 32);
  std::vector<clap_event_param_value_t> events;
  timeline.collect(0, 100, events);
  // Has to be an ASSERT: the loop indexes kTimes by event, and a sixth event would read past its
  // end.
  ASSERT_EQ(events.size(), 5u);
  const std::uint32_t kTimes[] = {0, 32, 64, 96, 99};
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = events[i];
    EXPECT_EQ(e.header.time, kTimes[i]);
    EXPECT_EQ(e.header.size, sizeof(clap_event_param_value_t));
    EXPECT_EQ(e.header.space_id, CLAP_CORE_EVENT_SPACE_ID);
    EXPECT_EQ(e.header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(e.header.flags, 0u);
    EXPECT_EQ(e.param_id, 7u);
    EXPECT_EQ(e.cookie, nullptr);
    EXPECT_EQ(e.note_id, -1);
    EXPECT_EQ(e.port_index, -1);
    EXPECT_EQ(e.channel, -1);
    EXPECT_EQ(e.key, -1);
    // The sweep is spread over 99 frames, not 100, so that frame 99 is the end itself. At frame 32
    // the value is -10 + 20 * 32 / 99, about -3.54.
    EXPECT_DOUBLE_EQ(e.value, -10.0 + 20.0 * kTimes[i] / 99.0);
  }
  // The ends are exact, not merely close.
  EXPECT_EQ(events.front().value, -10.0);
  EXPECT_EQ(events.back().value, 10.0);
}

TEST(TimelineTest, SweepEndingOnTheGridAndOneFrameSweepsSendNoExtraEvent) {
  struct Case {
    std::uint64_t frames;
    std::vector<std::uint32_t> times;
  };
  // With 97 frames the last one is 96 and already on the grid, so it must not be sent twice; with
  // 2 frames the last one, 1, is off it.
  const Case kCases[] = {{97, {0, 32, 64, 96}}, {1, {0}}, {33, {0, 32}}, {2, {0, 1}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frames);
    Timeline timeline;
    timeline.sweep(3, 1.0, 2.0, c.frames, 32);
    std::vector<clap_event_param_value_t> events;
    timeline.collect(0, static_cast<std::uint32_t>(c.frames), events);
    std::vector<std::uint32_t> times;
    for (const auto& e : events) times.push_back(e.header.time);
    EXPECT_EQ(times, c.times);
    // A one-frame sweep has no distance to cover (frames - 1 is 0), and its single event carries
    // the start value.
    EXPECT_EQ(events.back().value, c.frames == 1 ? 1.0 : 2.0);
  }
}

TEST(TimelineTest, BlockCutsNeverMoveAnEvent) {
  Timeline timeline;
  timeline.set(3, 0.5);
  timeline.set(7, 1.0);
  timeline.sweep(7, 5.0, -5.0, 1000, 32);
  timeline.sweep(3, 0.0, 1.0, 1000, 7);
  const std::vector<Placed> whole = collect_all(timeline, 1000, BlockPlan::fixed(1000));
  // The two settings, then 0 to 992 in steps of 32 (32 events) plus frame 999, then 0 to 994 in
  // steps of 7 (143 events) plus frame 999.
  ASSERT_EQ(whole.size(), 2u + 33u + 144u);
  // With a maximum of 1 each frame is a block of its own, so every event must arrive at time 0.
  for (const std::uint32_t max : {1u, 5u, 100u, 256u}) {
    for (std::uint64_t seed = 0; seed < 10; ++seed) {
      SCOPED_TRACE(testing::Message() << "max " << max << " seed " << seed);
      // Compares the order as well, so events that share a frame must also keep their sequence
      // under any cut.
      EXPECT_EQ(collect_all(timeline, 1000, BlockPlan::random(max, seed)), whole);
    }
  }
}

TEST(TimelineTest, SettingsComeFirstAndOnlyInTheFirstBlock) {
  Timeline timeline;
  timeline.sweep(7, 1.0, 2.0, 512, 32);
  // Added after the sweep on purpose: the setting must still come out first.
  timeline.set(7, 9.0);
  std::vector<clap_event_param_value_t> events;
  timeline.collect(0, 256, events);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].value, 9.0);  // the sweep's own first value overrides it at frame 0
  EXPECT_EQ(events[1].value, 1.0);
  timeline.collect(256, 256, events);
  // The sweep stays between 1 and 2, so a 9 here could only be the setting sent again.
  for (const auto& e : events) EXPECT_NE(e.value, 9.0);
}

TEST(BlockPlanTest, RandomLengthsStayInRangeAndReachBothEnds) {
  for (const std::uint32_t max : {1u, 2u, 7u, 256u}) {
    SCOPED_TRACE(max);
    BlockPlan plan = BlockPlan::random(max, 7);
    bool saw_one = false, saw_max = false;
    // With lengths up to 256, 5000 draws make it very unlikely to miss either end, and the fixed
    // seed gives the same draws on each run.
    for (int i = 0; i < 5000; ++i) {
      const std::uint32_t n = plan.next();
      ASSERT_GE(n, 1u);
      ASSERT_LE(n, max);
      saw_one |= n == 1;
      saw_max |= n == max;
    }
    EXPECT_TRUE(saw_one);
    EXPECT_TRUE(saw_max);
  }
}

TEST(BlockPlanTest, TheSameSeedGivesTheSameLengthsEverywhere) {
  BlockPlan a = BlockPlan::random(256, 7), b = BlockPlan::random(256, 7), c = BlockPlan::random(256, 8);
  std::vector<std::uint32_t> first, second, other;
  // Draws from the three plans in step, so the lists hold the same 64 positions of each sequence.
  for (int i = 0; i < 64; ++i) first.push_back(a.next()), second.push_back(b.next()), other.push_back(c.next());
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  // Pinned (splitmix64 worked by hand): --random-blocks 7 cuts the same blocks on every machine.
  EXPECT_EQ(std::vector<std::uint32_t>(first.begin(), first.begin() + 6), (std::vector<std::uint32_t>{216, 29, 3, 204, 219, 18}));
}

TEST(BlockPlanTest, FixedLengthsNeverChange) {
  BlockPlan plan = BlockPlan::fixed(256);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(plan.next(), 256u);
}

}  // namespace
