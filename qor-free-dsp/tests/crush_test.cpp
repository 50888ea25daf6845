#include "qor_free_dsp/crush.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "qor_free_dsp/denormals.hpp"

namespace {

using qor_free_dsp::Chain;
using qor_free_dsp::control_coefficient;
using qor_free_dsp::Prepared;
using qor_free_dsp::ScopedFlushDenormals;
using qor_free_dsp::StereoMode;

// Fed in as a setting and as a sample, to pin down which end of a range or which output a NaN ends
// up at.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Prepared -------------------------------------------------------------------------------

TEST(PreparedTest, ConstructionLimitsGammaBitsAndSmoothing) {
  // Inputs first, then the stored fields they must give. want_lo and want_hi are the level counts
  // of the whole bit depths on either side of bits, and want_frac is the position between them.
  struct Case {
    float gamma, bits, smoothing;
    float want_gamma, want_lo, want_hi, want_frac, want_hardness;
  };
  // The count for n bits is 2^n - 1, so 4.5 bits gives 15 and 31 with frac 0.5. A whole depth has
  // equal counts and frac 0. Gamma is held to 0.1 .. 10, bits to 1 .. 16 and smoothing to 0 .. 1,
  // with hardness = 1 - smoothing. A NaN lands on the lower limit of its range.
  const Case kCases[] = {
      {1.0f, 4.0f, 0.0f, 1.0f, 15.0f, 15.0f, 0.0f, 1.0f},
      {2.0f, 4.5f, 0.35f, 2.0f, 15.0f, 31.0f, 0.5f, 0.65f},
      {20.0f, 1.0f, 1.0f, 10.0f, 1.0f, 1.0f, 0.0f, 0.0f},
      {0.01f, 0.0f, -1.0f, 0.1f, 1.0f, 1.0f, 0.0f, 1.0f},
      {kNaN, kNaN, kNaN, 0.1f, 1.0f, 1.0f, 0.0f, 1.0f},
      {0.5f, 16.0f, 2.0f, 0.5f, 65535.0f, 65535.0f, 0.0f, 0.0f},
      {1.0f, 40.0f, 0.5f, 1.0f, 65535.0f, 65535.0f, 0.0f, 0.5f},
      {1.0f, 15.25f, 0.0f, 1.0f, 32767.0f, 65535.0f, 0.25f, 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.gamma << " " << c.bits << " " << c.smoothing);
    const Prepared p(c.gamma, c.bits, c.smoothing, true);
    EXPECT_FLOAT_EQ(p.gamma, c.want_gamma);
    // Exact, unlike the gamma check above: the reciprocal must come from the stored, already
    // limited gamma. An input gamma of 20 therefore needs 1 / 10, not 1 / 20.
    EXPECT_EQ(p.inv_gamma, 1.0f / p.gamma);
    EXPECT_EQ(p.levels_lo, c.want_lo);
    EXPECT_EQ(p.levels_hi, c.want_hi);
    EXPECT_FLOAT_EQ(p.frac, c.want_frac);
    EXPECT_FLOAT_EQ(p.hardness, c.want_hardness);
    EXPECT_EQ(p.symmetric, 1);
  }
  // The default object must be a usable curve: gamma 1, four bits (15 levels), fully hard and
  // asymmetric.
  const Prepared d;
  EXPECT_EQ(d.gamma, 1.0f);
  EXPECT_EQ(d.levels_lo, 15.0f);
  EXPECT_EQ(d.levels_hi, 15.0f);
  EXPECT_EQ(d.hardness, 1.0f);
  EXPECT_EQ(d.symmetric, 0);
}

// One point of the curve. scale is the drive applied before the quantiser and divided out
// afterwards, and a tolerance of 0 asks for exact equality instead of an absolute error bound.
struct CrushCase {
  const char* what;
  float gamma, bits, smoothing;
  bool symmetric;
  float x, scale, want;
  float tolerance;
};

// Walks through the stages of the curve one at a time: rounding, the asymmetric fade near zero,
// hardness, drive, gamma, then zero and NaN input. Settings a row does not study stay neutral, so
// a failing row points at one stage.
TEST(PreparedTest, CrushCurveCases) {
  const CrushCase kCases[] = {
      // Symmetric, one bit, hard: the magnitude rounds to 0 or 1.
      {"sym round down", 1, 1, 0, true, 0.4f, 1, 0.0f, 0},
      {"sym round up", 1, 1, 0, true, 0.6f, 1, 1.0f, 0},
      {"sym negative", 1, 1, 0, true, -0.6f, 1, -1.0f, 0},
      {"sym half rounds up", 1, 1, 0, true, 0.5f, 1, 1.0f, 0},
      // Asymmetric, one bit: (x + 1)/2 rounds to 0 or 1, so the output is +-1 ...
      {"asym positive", 1, 1, 0, false, 0.3f, 1, 1.0f, 0},
      {"asym negative", 1, 1, 0, false, -0.3f, 1, -1.0f, 0},
      {"asym at the fade edge", 1, 1, 0, false, 0.05f, 1, 1.0f, 0},
      // ... except below 0.05, where it fades in with weight |x| / 0.05:
      // u = 0.51, m = 0.4 * 1 + 0.6 * 0.51 = 0.706, c = 0.412.
      {"asym fade", 1, 1, 0, false, 0.02f, 1, 0.412f, 1e-6f},
      {"asym fade negative", 1, 1, 0, false, -0.02f, 1, -0.412f, 1e-6f},
      // Four bits, hard: 0.1 * 15 = 1.5 rounds up to 2/15.
      {"four bits", 1, 4, 0, true, 0.1f, 1, 2.0f / 15.0f, 1e-7f},
      {"four bits asym", 1, 4, 0, false, 0.1f, 1, 2.0f * 8.0f / 15.0f - 1.0f, 1e-7f},
      // Smoothing 100 %: no quantiser at all; the drive clips at 1.
      {"soft passes", 1, 4, 1, true, 0.123f, 1, 0.123f, 1e-6f},
      {"soft passes asym", 1, 4, 1, false, -0.123f, 1, -0.123f, 1e-6f},
      {"clipped", 1, 4, 1, true, 1.5f, 1, 1.0f, 0},
      {"clipped negative asym", 1, 4, 1, false, -1.5f, 1, -1.0f, 0},
      // Hardness 0.5 follows the smoothstep between levels: l = 0.25 -> 0.15625.
      {"smoothstep", 1, 1, 0.5f, true, 0.25f, 1, 0.15625f, 0},
      // Hardness 0.75 halfway from the smoothstep to the step: 0.15625 / 2.
      {"towards the step", 1, 1, 0.25f, true, 0.25f, 1, 0.078125f, 0},
      {"towards the step above half", 1, 1, 0.25f, true, 0.75f, 1, 0.921875f, 1e-7f},
      // Hardness 0.25 halfway from the plain value to the smoothstep: (0.25 + 0.15625) / 2.
      {"towards the plain value", 1, 1, 0.75f, true, 0.25f, 1, 0.203125f, 0},
      // The drive scales into the quantiser and back out: 0.25 * 2 = 0.5 -> 8/15, / 2.
      {"drive", 1, 4, 0, true, 0.25f, 2, 4.0f / 15.0f, 1e-7f},
      {"drive clips", 1, 4, 0, true, 0.8f, 2, 0.5f, 0},
      // Gamma 2 quantises in the square-root domain: sqrt 0.1 * 15 = 4.74 -> 5/15, squared.
      {"gamma crowds levels to silence", 2, 4, 0, true, 0.1f, 1, 1.0f / 9.0f, 1e-7f},
      // Gamma 0.5 crowds them towards full scale: 0.5^2 * 15 = 3.75 -> 4/15, square-rooted.
      {"gamma 0.5", 0.5f, 4, 0, true, 0.5f, 1, 0.51639778f, 1e-6f},
      {"gamma without quantiser", 3, 4, 1, true, 0.3f, 1, 0.3f, 1e-6f},
      // Zero and NaN give 0 whatever the drive.
      {"zero", 1, 4, 0, false, 0.0f, 1, 0.0f, 0},
      {"negative zero", 1, 4, 0, false, -0.0f, 1, 0.0f, 0},
      {"NaN", 1, 4, 0, false, kNaN, 1, 0.0f, 0},
      {"NaN with drive", 2, 4, 0, true, kNaN, 100, 0.0f, 0},
      // A drive below 1e-6 (or NaN) is 1e-6.
      {"tiny drive", 1, 4, 1, true, 0.5f, 0, 0.5f, 1e-6f},
      {"NaN drive", 1, 4, 1, true, 0.2f, kNaN, 0.2f, 1e-6f},
  };
  for (const CrushCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const Prepared p(c.gamma, c.bits, c.smoothing, c.symmetric);
    const float got = p.crush(c.x, c.scale);
    if (c.tolerance == 0) {
      // Float equality treats -0 and 0 as equal, so the zero rows fix the value of the result but
      // not its sign.
      EXPECT_EQ(got, c.want);
    } else {
      EXPECT_NEAR(got, c.want, c.tolerance);
    }
  }
}

// A depth between two whole numbers must equal the linear blend of the outputs at those depths:
// 4.25 bits is 0.75 of the four-bit result plus 0.25 of the five-bit one. The symmetric trio tests
// the midpoint, the asymmetric trio an uneven weight.
TEST(PreparedTest, FractionalBitsCrossfadeTheNeighbouringDepths) {
  const Prepared four(1.0f, 4.0f, 0.0f, true), five(1.0f, 5.0f, 0.0f, true), between(1.0f, 4.5f, 0.0f, true);
  const Prepared quarter(1.0f, 4.25f, 0.0f, false), four_a(1.0f, 4.0f, 0.0f, false), five_a(1.0f, 5.0f, 0.0f, false);
  for (float x = -1.0f; x <= 1.0f; x += 0.01f) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(between.crush(x, 1.0f), 0.5f * (four.crush(x, 1.0f) + five.crush(x, 1.0f)), 1e-6f);
    // Below 0.05 the asymmetric curve also fades towards the plain value, so the comparison stays
    // where the quantiser alone decides the output.
    if (std::abs(x) >= 0.05f) {
      EXPECT_NEAR(quarter.crush(x, 1.0f), 0.75f * four_a.crush(x, 1.0f) + 0.25f * five_a.crush(x, 1.0f), 1e-6f);
    }
  }
}

// Uses fractional bits, partial hardness and a gamma other than 1 together, so oddness and
// monotonicity are tested with these stages combined.
TEST(PreparedTest, CurveIsOddAndMonotoneWhenSymmetric) {
  const Prepared p(2.3442288f, 4.5f, 0.35f, true);
  // Lies below the lowest output, -1, so the first comparison passes without a special case.
  float last = -2.0f;
  for (int i = -1000; i <= 1000; ++i) {
    // Computed from the integer instead of by repeated addition, so rounding does not build up
    // along the grid.
    const float x = static_cast<float>(i) / 1000.0f;
    const float y = p.crush(x, 1.0f);
    EXPECT_EQ(p.crush(-x, 1.0f), -y);
    // The slack of 1e-7 admits rounding noise on flat stretches between two neighbouring inputs,
    // while a real step downwards still fails.
    EXPECT_GE(y, last - 1e-7f);
    last = y;
  }
}

// ---- Chain ------------------------------------------------------------------------------------

TEST(ChainTest, NewChainCoefficientsAndSettings) {
  // The expected one-pole coefficients at a sample rate. attack and release are applied per
  // sample, coefficient per tick of 32 samples.
  struct Case {
    float fs, attack, release, coefficient;
  };
  // At 48 kHz the attack constant is 24 samples (0.5 ms), the release takes 5520 samples (0.115 s)
  // to fall to a tenth, and the setting glide is 480 / 32 = 15 ticks (10 ms). At 1 kHz that glide
  // would be 0.3125 ticks and is held at one, giving 1 - 1/e. A rate of 0 must still give finite
  // values: attack 0, and release and glide counted as one step.
  const Case kCases[] = {
      {48000.0f, std::exp(-1.0f / 24.0f), std::pow(0.1f, 1.0f / 5520.0f), 1.0f - std::exp(-1.0f / 15.0f)},
      {44100.0f, std::exp(-1.0f / 22.05f), std::pow(0.1f, 1.0f / 5071.5f), 1.0f - std::exp(-1.0f / 13.78125f)},
      {1000.0f, std::exp(-2.0f), std::pow(0.1f, 1.0f / 115.0f), 1.0f - std::exp(-1.0f)},
      {0.0f, 0.0f, 0.1f, 1.0f - std::exp(-1.0f)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.fs);
    const Chain chain(c.fs);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      EXPECT_FLOAT_EQ(chain.detector(ch).attack, c.attack);
      EXPECT_FLOAT_EQ(chain.detector(ch).release, c.release);
      EXPECT_FLOAT_EQ(chain.detector(ch).range_release, c.release);
      EXPECT_EQ(chain.detector(ch).env, 0.0f);
      EXPECT_EQ(chain.detector(ch).max, 0.0f);
      EXPECT_EQ(chain.detector(ch).min, 0.0f);
    }
    EXPECT_FLOAT_EQ(chain.gain().coefficient, c.coefficient);
    // Exact, because gain and mix must glide at the same speed.
    EXPECT_EQ(chain.mix().coefficient, chain.gain().coefficient);
    EXPECT_EQ(chain.gain().current, 1.0f);
    EXPECT_EQ(chain.gamma_knob().current, 0.0f);
    EXPECT_EQ(chain.bits().current, 4.0f);
    EXPECT_EQ(chain.smoothing().current, 0.0f);
    EXPECT_EQ(chain.mix().current, 1.0f);
    EXPECT_EQ(chain.decay(), 0.115f);
    EXPECT_EQ(chain.stereo_mode(), StereoMode::Linked);
    EXPECT_FALSE(chain.auto_gain());
    EXPECT_FALSE(chain.symmetric_setting());
    EXPECT_TRUE(chain.detect_range());
    // The curve must be valid before the first tick, so a new chain already holds the one for its
    // default settings.
    EXPECT_EQ(chain.prepared().levels_lo, 15.0f);
    EXPECT_EQ(chain.prepared().gamma, 1.0f);
  }
}

// Follows settings through the chain into the curve. The knob is an exponent of ten: 0.37 gives
// 10^0.37 = 2.344, and the values 2 and -3 beyond its range give the same gamma as 1 and -1.
TEST(ChainTest, TickTurnsSettingsIntoCrushCoefficients) {
  struct Case {
    float knob, bits, smoothing;
    float want_gamma, want_lo, want_hi, want_frac, want_hardness;
  };
  const Case kCases[] = {
      {1.0f, 4.5f, 0.35f, 10.0f, 15.0f, 31.0f, 0.5f, 0.65f},
      {-1.0f, 1.0f, 1.0f, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f},
      {2.0f, 16.0f, 0.0f, 10.0f, 65535.0f, 65535.0f, 0.0f, 1.0f},
      {-3.0f, 0.5f, -0.2f, 0.1f, 1.0f, 1.0f, 0.0f, 1.0f},
      {0.37f, 2.25f, 0.2f, 2.3442288f, 3.0f, 7.0f, 0.25f, 0.8f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.knob);
    Chain chain(48000.0f);
    chain.set_gamma_knob(c.knob);
    chain.set_bits(c.bits);
    chain.set_smoothing(c.smoothing);
    chain.set_symmetric(true);
    chain.reset();  // jump to the targets, so one tick shows the final values
    chain.tick();
    const Prepared& p = chain.prepared();
    EXPECT_FLOAT_EQ(p.gamma, c.want_gamma);
    EXPECT_EQ(p.inv_gamma, 1.0f / p.gamma);
    EXPECT_EQ(p.levels_lo, c.want_lo);
    EXPECT_EQ(p.levels_hi, c.want_hi);
    EXPECT_FLOAT_EQ(p.frac, c.want_frac);
    EXPECT_FLOAT_EQ(p.hardness, c.want_hardness);
    EXPECT_EQ(p.symmetric, 1);
  }
}

// Two smoothing layers: at a tick the current value moves by the fraction c of the remaining
// distance, and between ticks a ramp draws a straight line over 32 samples. At 48 kHz c is about
// 0.0645, so a gain going from 1 to 3 reaches about 1.129 after one tick.
TEST(ChainTest, TickStepsTowardsTargetsAndRampsGainAndMix) {
  Chain chain(48000.0f);
  const float c = chain.gain().coefficient;
  chain.set_gain(3.0f);
  chain.set_mix(0.0f);
  chain.set_bits(8.0f);
  chain.tick();
  const float gain = 1.0f + (3.0f - 1.0f) * c;
  EXPECT_EQ(chain.gain().current, gain);
  EXPECT_EQ(chain.gain_ramp().start, 1.0f);
  EXPECT_EQ(chain.gain_ramp().step, (gain - 1.0f) / 32.0f);
  EXPECT_EQ(chain.mix_ramp().start, 1.0f);
  // Written as (1 - c) - 1 rather than -c, since the two can differ in the last bit and the
  // comparison is exact.
  EXPECT_EQ(chain.mix_ramp().step, ((1.0f - c) - 1.0f) / 32.0f);
  EXPECT_EQ(chain.bits().current, 4.0f + 4.0f * c);
  chain.tick();
  // The second ramp must start where the first one ended, otherwise the gain would jump at the
  // block border.
  EXPECT_EQ(chain.gain_ramp().start, gain);
  // Nothing moves before a tick: setters only record targets.
  chain.set_gain(10.0f);
  // Still the value of the second tick, which was heading for 3; the new target of 10 has no
  // effect yet.
  EXPECT_EQ(chain.gain().current, gain + (3.0f - gain) * c);
}

TEST(ChainTest, DecaySetsReleaseCoefficientsAtTheNextTick) {
  struct Case {
    float fs, decay, want;
  };
  const Case kCases[] = {
      {48000.0f, 0.001f, std::pow(0.1f, 1.0f / 48.0f)},
      {48000.0f, 0.3f, std::pow(0.1f, 1.0f / 14400.0f)},
      {48000.0f, 1e-5f, 0.1f},  // below one sample
      {48000.0f, kNaN, 0.1f},
      {96000.0f, 0.04f, std::pow(0.1f, 1.0f / 3840.0f)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.decay);
    Chain chain(c.fs);
    const float before = chain.detector(0).release;
    chain.set_decay(c.decay);
    // The setter must leave the detectors alone, so coefficients change at a block border and not
    // in the middle of a block.
    EXPECT_EQ(chain.detector(0).release, before);
    chain.tick();
    for (std::size_t ch = 0; ch < 2; ++ch) {
      EXPECT_FLOAT_EQ(chain.detector(ch).release, c.want);
      EXPECT_FLOAT_EQ(chain.detector(ch).range_release, c.want);
    }
  }
}

TEST(ChainTest, ResetJumpsSettingsAndClearsDetectors) {
  Chain chain(48000.0f);
  chain.set_auto_gain(true);
  // Separate mode, so that the right buffer feeds detector 1 and there is state in both detectors
  // to clear.
  chain.set_stereo_mode(1);
  chain.set_gain(4.0f);
  chain.set_mix(0.25f);
  chain.tick();
  std::vector<float> l(32, 0.7f), r(32, -0.4f);
  chain.run_two(l, r, 0);
  // Confirms that the run left something behind; without it the zero checks after the reset could
  // pass on detectors that had never moved.
  ASSERT_NE(chain.detector(0).max, 0.0f);
  ASSERT_NE(chain.detector(1).min, 0.0f);
  chain.reset();
  EXPECT_EQ(chain.gain().current, 4.0f);
  EXPECT_EQ(chain.mix().current, 0.25f);
  for (std::size_t ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(chain.detector(ch).env, 0.0f);
    EXPECT_EQ(chain.detector(ch).max, 0.0f);
    EXPECT_EQ(chain.detector(ch).min, 0.0f);
  }
  // No ramp is left: the first block after the reset sits at the targets.
  chain.tick();
  // Both ends matter: a start of 4 shows that the jump was complete, and a step of 0 that no glide
  // remains.
  EXPECT_EQ(chain.gain_ramp().start, 4.0f);
  EXPECT_EQ(chain.gain_ramp().step, 0.0f);
  EXPECT_EQ(chain.mix_ramp().step, 0.0f);
}

// A tick that finds everything at rest skips its work; a change made at rest, or jumped to by a
// reset, must still reach the curve, the ramps and the release coefficients exactly as in a chain
// that started at the new settings.
TEST(ChainTest, AChangeMadeAtRestReachesEverythingATickComputes) {
  // Compares bit patterns, which is stricter than float equality: 0 and -0 count as different.
  const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  const auto expect_same = [&](const Chain& got, const Chain& want) {
    const Prepared &a = got.prepared(), &b = want.prepared();
    // Pointers to members let one loop cover the float fields of the curve. A float field added to
    // Prepared needs an entry here to be compared.
    for (const auto f : {&Prepared::gamma, &Prepared::inv_gamma, &Prepared::levels_lo, &Prepared::levels_hi,
                         &Prepared::frac, &Prepared::hardness}) {
      EXPECT_EQ(bits(a.*f), bits(b.*f));
    }
    EXPECT_EQ(a.symmetric, b.symmetric);
    EXPECT_EQ(bits(got.gain_ramp().start), bits(want.gain_ramp().start));
    EXPECT_EQ(bits(got.gain_ramp().step), bits(want.gain_ramp().step));
    EXPECT_EQ(bits(got.mix_ramp().start), bits(want.mix_ramp().start));
    EXPECT_EQ(bits(got.mix_ramp().step), bits(want.mix_ramp().step));
    EXPECT_EQ(bits(got.detector(0).release), bits(want.detector(0).release));
    EXPECT_EQ(bits(got.detector(1).range_release), bits(want.detector(1).range_release));
  };
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing. It lets the
    // same change be applied to three different chains.
    void (*change)(Chain&);
  };
  const Case cases[] = {
      // Values a glide lands on exactly (above 2 it can stall an ulp or so short).
      {"gain", [](Chain& c) { c.set_gain(0.5f); }},
      {"gamma", [](Chain& c) { c.set_gamma_knob(0.37f); }},
      {"bits", [](Chain& c) { c.set_bits(1.5f); }},
      {"smoothing", [](Chain& c) { c.set_smoothing(0.35f); }},
      {"mix", [](Chain& c) { c.set_mix(0.5f); }},
      {"decay", [](Chain& c) { c.set_decay(0.3f); }},
      {"crush mode", [](Chain& c) { c.set_symmetric(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gliding there from rest.
    Chain moved(48000.0f);
    // Ticks with unchanged targets bring the chain to rest, the state in which a tick may skip its
    // work.
    for (int i = 0; i < 10; ++i) moved.tick();
    c.change(moved);
    // About 200 times the 15-tick constant at 48 kHz, long enough for the glide to land on its
    // target so that the ramps are flat again.
    for (int i = 0; i < 3000; ++i) moved.tick();
    Chain fresh(48000.0f);
    c.change(fresh);
    fresh.reset();
    fresh.tick();
    // A second tick at rest, so this reference also shows that a tick with nothing to do keeps the
    // earlier results intact.
    fresh.tick();
    expect_same(moved, fresh);
    // Jumped there by a reset from rest: the first tick already computes it.
    Chain jumped(48000.0f);
    for (int i = 0; i < 10; ++i) jumped.tick();
    c.change(jumped);
    jumped.reset();
    jumped.tick();
    // Compares one tick after the reset with two ticks of the fresh chain: nothing may arrive a
    // tick late.
    expect_same(jumped, fresh);
  }
}

// A glide that stops short of its target (where each step's change rounds away) leaves nothing
// for a tick to recompute: the tick reports no change, so the kernels keep their setup instead of
// making it again every control block for as long as the setting stays.
TEST(ChainTest, AGlideThatStopsShortOfItsTargetSettles) {
  struct Case {
    const char* what;
    void (*change)(Chain&);
  };
  const Case cases[] = {
      {"bits 4.5", [](Chain& c) { c.set_bits(4.5f); }},
      {"bits 13.7", [](Chain& c) { c.set_bits(13.7f); }},
      {"gain 3.3", [](Chain& c) { c.set_gain(3.3f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain(48000.0f);
    chain.reset();
    chain.tick();
    c.change(chain);
    for (int i = 0; i < 3000; ++i) chain.tick();
    const Prepared before = chain.prepared();
    EXPECT_FALSE(chain.tick());
    EXPECT_EQ(chain.prepared().levels_lo, before.levels_lo);
    EXPECT_EQ(chain.prepared().frac, before.frac);
  }
}

// Host values are plain integers, so one beyond the last mode must still select a defined mode; 7
// stands in for that range.
TEST(ChainTest, StereoModeValuesBeyondSeparateMeanLinked) {
  Chain chain(48000.0f);
  const std::pair<std::uint8_t, StereoMode> kCases[] = {
      {0, StereoMode::Mono}, {1, StereoMode::Separate}, {2, StereoMode::Linked}, {7, StereoMode::Linked}};
  for (const auto& [value, mode] : kCases) {
    chain.set_stereo_mode(value);
    EXPECT_EQ(chain.stereo_mode(), mode);
  }
}

// A chain set up so that the wet signal of a constant 0.3 is exactly 0 (one bit, symmetric,
// hard): the output then shows the mix directly as 0.3 (1 - w).
class ChainMixTest : public ::testing::Test {
 protected:
  ChainMixTest() {
    chain_.set_bits(1.0f);
    chain_.set_symmetric(true);
    // Bits would otherwise glide from 4 to 1 over many ticks, and the wet signal would not be 0 at
    // the start.
    chain_.reset();
  }
  // Ticks before each block of 32 samples and joins the left outputs, so sample i of block b is at
  // b * 32 + i. Fresh input buffers are needed for each block because run_two overwrites them.
  std::vector<float> run_blocks(int blocks) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      chain_.tick();
      std::vector<float> l(32, 0.3f), r(32, 0.3f);
      chain_.run_two(l, r, 0);
      out.insert(out.end(), l.begin(), l.end());
    }
    return out;
  }
  // Held as a member so the floating-point mode lasts through the test body, and declared before
  // the chain so it is set first.
  const ScopedFlushDenormals ftz_;
  Chain chain_{48000.0f};
};

// Replays the tick recursion for the mix weight w and reads the actual weight out of the audio.
// Checking the end and the middle of each block separates the exponential path across ticks from
// the straight line inside a block.
TEST_F(ChainMixTest, MixMovesExponentiallyAtTicksAndLinearlyBetween) {
  chain_.set_mix(0.0f);
  const float c = chain_.mix().coefficient;
  const std::vector<float> out = run_blocks(40);
  float w_tick = 1.0f;  // mix at the previous tick
  for (int b = 0; b < 40; ++b) {
    SCOPED_TRACE(b);
    float next = w_tick + (0.0f - w_tick) * c;
    if (std::abs(next) < 1e-6f) next = 0.0f;
    // Sample 31 of the block is t = 32: the new tick value.
    EXPECT_NEAR(out[static_cast<std::size_t>(b * 32 + 31)], 0.3f * (1.0f - next), 1e-6f);
    // Sample 15 is t = 16: halfway along the straight line.
    EXPECT_NEAR(out[static_cast<std::size_t>(b * 32 + 15)], 0.3f * (1.0f - 0.5f * (w_tick + next)), 1e-6f);
    w_tick = next;
  }
  // Ten milliseconds (15 ticks at 48 kHz) cover 1 - 1/e of the way.
  EXPECT_NEAR(out[15 * 32 - 1], 0.3f * (1.0f - std::exp(-1.0f)), 2e-3f);
  // The first block is the steepest, moving w by c / 32 per sample, so no later step, including
  // one across a block border, may be larger than 0.3 c / 32 plus rounding.
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_LE(std::abs(out[i] - out[i - 1]), 0.3f * c / 32.0f + 1e-6f);
}

// The peak detector rises by (1 - a) * level + a * env while the level is above env, and otherwise
// falls by the factor r. Separate mode gives each channel its own history: the left rises three
// times, the right rises once and then falls.
TEST(ChainDetectorTest, PeakDetectorAttacksAndReleases) {
  const ScopedFlushDenormals ftz;
  Chain chain(48000.0f);
  chain.set_auto_gain(true);
  chain.set_detect_range(false);
  chain.set_stereo_mode(1);
  chain.reset();
  chain.tick();
  const float a = chain.detector(0).attack;
  const float r = chain.detector(0).release;
  std::vector<float> l = {0.5f, 0.5f, 0.5f}, right = {-0.25f, 0.0f, 0.0f};
  chain.run_two(l, right, 0);
  float env0 = 0.0f;
  // Keeps the order of operations of the detector, because the result is compared exactly. The
  // level 0.5 stays above env for these three samples, so no release step occurs.
  for (int i = 0; i < 3; ++i) env0 = (1.0f - a) * 0.5f + a * env0;
  EXPECT_EQ(chain.detector(0).env, env0);
  // Channel 1 rose once on |-0.25| and then released twice.
  EXPECT_EQ(chain.detector(1).env, r * (r * ((1.0f - a) * 0.25f)));
}

// Before taking in a sample, the range detector pulls maximum and minimum towards their middle by
// the release factor, then widens them to include the sample. The short decay of 1 ms makes that
// pull clearly visible after one step.
TEST(ChainDetectorTest, RangeDetectorFollowsMaximumAndMinimumAroundTheirMiddle) {
  const ScopedFlushDenormals ftz;
  Chain chain(48000.0f);
  chain.set_auto_gain(true);
  chain.set_stereo_mode(1);
  chain.set_decay(0.001f);
  chain.reset();
  chain.tick();
  const float rr = chain.detector(0).range_release;
  std::vector<float> l = {0.5f, -0.5f}, r = {0.0f, 0.0f};
  chain.run_two(l, r, 0);
  // Sample 1: mid 0, candidates 0: max = 0.5, min = 0. Sample 2: mid 0.25.
  const float top = 0.25f + (0.5f - 0.25f) * rr;
  const float bottom = 0.25f + (0.0f - 0.25f) * rr;
  EXPECT_EQ(chain.detector(0).max, top);
  // The sample -0.5 lies far below the shrunken bottom, which is about 0.012, so it becomes the
  // new minimum while the maximum keeps only its release step.
  EXPECT_EQ(chain.detector(0).min, std::min(bottom, -0.5f));
}

// Linked is the default mode, so no mode is set here. One detector serves both channels, which
// gives them a common drive, and detector 1 must stay at its reset state for peak and for range
// detection.
TEST(ChainDetectorTest, LinkedModeUsesOnlyChannelZerosDetector) {
  const ScopedFlushDenormals ftz;
  for (bool range : {false, true}) {
    SCOPED_TRACE(range);
    Chain chain(48000.0f);
    chain.set_auto_gain(true);
    chain.set_detect_range(range);
    chain.reset();
    chain.tick();
    std::vector<float> l = {0.4f}, r = {-0.8f};
    chain.run_two(l, r, 0);
    EXPECT_EQ(chain.detector(1).env, 0.0f);
    EXPECT_EQ(chain.detector(1).max, 0.0f);
    if (range) {
      // Updated with L, then R: max 0.4 (then mid 0.2, candidate 0.2 + 0.2 rr), min -0.8.
      const float rr = chain.detector(0).range_release;
      EXPECT_EQ(chain.detector(0).max, 0.2f + (0.4f - 0.2f) * rr);
      EXPECT_EQ(chain.detector(0).min, -0.8f);
    } else {
      // One peak detector on |(L + R) / 2| = 0.2.
      EXPECT_EQ(chain.detector(0).env, (1.0f - chain.detector(0).attack) * 0.2f);
    }
  }
}

// Opposite channels have a middle of exactly 0, and a crushed 0 is 0 even for the asymmetric
// curve, whose one-bit levels are -1 and 1. At mix 0.5 half of the dry signal must remain on each
// side.
TEST(ChainStereoTest, MonoWithOppositeChannelsCrushesSilence) {
  Chain chain(48000.0f);
  chain.set_stereo_mode(0);
  chain.set_mix(0.5f);
  chain.set_bits(1.0f);
  chain.reset();
  chain.tick();
  std::vector<float> l = {0.9f, -0.3f, 0.7f}, r = {-0.9f, 0.3f, -0.7f};
  // run_two writes its result over the input, so the dry samples have to be kept for the
  // comparison.
  const std::vector<float> l0 = l, r0 = r;
  chain.run_two(l, r, 0);
  for (std::size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l[i], l0[i] * 0.5f);
    EXPECT_EQ(r[i], r0[i] * 0.5f);
  }
}

TEST(ChainStereoTest, SeparateAndLinkedCrushEachChannelAndMonoTheMiddle) {
  // One bit, hard, symmetric, fixed gain: wet = round(|x|) with the sign of what is crushed.
  struct Case {
    std::uint8_t mode;
    float want_l, want_r;
  };
  // In mono both sides receive the crushed middle, 0.55 -> 1. In the other two modes 0.9 -> 1 and
  // 0.2 -> 0 separately; with a fixed gain separate and linked agree, since they differ in the use
  // of the detectors.
  const Case kCases[] = {{0, 1.0f, 1.0f}, {1, 1.0f, 0.0f}, {2, 1.0f, 0.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Chain chain(48000.0f);
    chain.set_stereo_mode(c.mode);
    chain.set_bits(1.0f);
    chain.set_symmetric(true);
    chain.reset();
    chain.tick();
    std::vector<float> l = {0.9f}, r = {0.2f};  // mid (0.9 + 0.2) / 2 = 0.55 rounds to 1
    chain.run_two(l, r, 0);
    EXPECT_EQ(l[0], c.want_l);
    EXPECT_EQ(r[0], c.want_r);
  }
}

// With one buffer there is no second channel to average, so even mono mode must track the sample
// itself: the maximum is 0.5, and detector 1 stays at 0.
TEST(ChainStereoTest, RunOneUsesChannelZeroAndLeavesChannelOne) {
  Chain chain(48000.0f);
  chain.set_auto_gain(true);
  chain.set_stereo_mode(0);
  chain.reset();
  chain.tick();
  std::vector<float> x = {0.5f};
  chain.run_one(x, 0);
  EXPECT_EQ(chain.detector(0).max, 0.5f);
  EXPECT_EQ(chain.detector(1).max, 0.0f);
  EXPECT_EQ(chain.detector(1).min, 0.0f);
}

}  // namespace
