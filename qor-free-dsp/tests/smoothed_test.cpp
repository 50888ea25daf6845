#include "qor_free_dsp/smoothed.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qor_free_dsp::control_coefficient;
using qor_free_dsp::Ramp;
using qor_free_dsp::Smoothed;

TEST(SmoothedTest, CoefficientIsATenMillisecondTimeConstantAtControlRate) {
  struct Case {
    float fs;
    float ticks;  // control ticks per time constant, before the floor of 1
  };
  // A tick is 32 samples: at 48000 Hz, 10 ms is 480 samples or 15 ticks. At 1000 Hz it would be
  // 0.3125 ticks, so the floor gives 1.
  const Case kCases[] = {{48000.0f, 15.0f}, {44100.0f, 13.78125f}, {96000.0f, 30.0f}, {1000.0f, 1.0f}, {100.0f, 1.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fs);
    EXPECT_FLOAT_EQ(control_coefficient(c.fs), 1.0f - std::exp(-1.0f / c.ticks));
  }
}

TEST(SmoothedTest, StepMovesByTheCoefficientOfTheRemainingDistance) {
  // The second step covers a quarter of the remaining 0.75: 0.25 + 0.1875 = 0.4375.
  Smoothed s{0.0f, 1.0f, 0.25f};
  s.step();
  EXPECT_EQ(s.current, 0.25f);
  s.step();
  EXPECT_EQ(s.current, 0.4375f);
  EXPECT_EQ(s.target, 1.0f);
}

TEST(SmoothedTest, StepSnapsToTheTargetOnlyWithinOneMillionth) {
  Smoothed near{1.0f - 1.5e-6f, 1.0f, 0.5f};  // 0.75e-6 away after the step: snaps
  near.step();
  EXPECT_EQ(near.current, 1.0f);
  Smoothed far{1.0f - 4e-6f, 1.0f, 0.5f};  // 2e-6 away after the step: keeps gliding
  far.step();
  EXPECT_NE(far.current, 1.0f);
  Smoothed down{-1.5e-6f, 0.0f, 0.5f};  // from below the target too
  down.step();
  EXPECT_EQ(down.current, 0.0f);
}

// At rest: a step would leave the value as it is. Glides towards targets of 2 and more can stop
// short of them, where each step's change rounds away but the snap's millionth is not reached.
TEST(SmoothedTest, AtRestOnTheTargetOrWhereAStepRoundsAway) {
  const float c = qor_free_dsp::control_coefficient(48000.0f);
  struct Case {
    const char* what;
    Smoothed s;
    bool at_rest;
  };
  const Case kCases[] = {
      {"on the target", {4.5f, 4.5f, c}, true},
      {"gliding", {4.0f, 4.5f, c}, false},
      {"within the snap of the target", {1.0f - 5e-7f, 1.0f, c}, false},
      {"bits stalled short: 2e-6 away, a step of 1.3e-7 rounds away", {4.5f - 2e-6f, 4.5f, c}, true},
      {"bits stalled above", {4.5f + 2e-6f, 4.5f, c}, true},
      {"a crossover stalled 6e-5 Hz short", {333.0f - 6.1e-5f, 333.0f, c}, true},
      {"a crossover 1 Hz short", {332.0f, 333.0f, c}, false},
      {"no coefficient, off the target", {2.0f, 3.0f, 0.0f}, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.s.at_rest(), k.at_rest);
    // What at_rest promises: ten more steps change nothing (or something, when it is not).
    Smoothed s = k.s;
    for (int i = 0; i < 10; ++i) s.step();
    EXPECT_EQ(s.current == k.s.current, k.at_rest);
  }
}

TEST(SmoothedTest, JumpLandsOnTheTarget) {
  Smoothed s{0.0f, 3.0f, 0.1f};
  s.jump();
  EXPECT_EQ(s.current, 3.0f);
}

TEST(SmoothedTest, RampBetweenTwoTickValuesArrivesAtTimeThirtyTwo) {
  const Ramp r = Ramp::between(1.0f, 0.5f);
  EXPECT_EQ(r.start, 1.0f);
  EXPECT_EQ(r.step, -0.5f / 32.0f);
  EXPECT_EQ(r.at(0.0f), 1.0f);
  EXPECT_EQ(r.at(16.0f), 0.75f);
  EXPECT_EQ(r.at(32.0f), 0.5f);
}

}  // namespace
