/*
 * Tests the three-band crossover and its filter sections in two ways: by the sound they make and
 * by the coefficients they hold. For the first, a unit impulse is split into bands and the
 * recorded responses are evaluated at single frequencies in dB. For the second, a section freshly
 * set to the expected cutoff serves as the reference and is compared for exact equality. Other
 * cases run signal through a crossover first, to show which operations keep the integrator states
 * and which clear them.
 */
#include "qor_free_dsp/crossover.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using qor_free_dsp::Bands;
using qor_free_dsp::Svf;
using qor_free_dsp::ThreeBand;

constexpr double kPi = 3.14159265358979323846;

// Responses are held as doubles so that the long sums in gain_db add little rounding error to what
// the float filters produce.
struct Responses {
  std::vector<double> low, mid, high, sum;
};

// Impulse responses of the three bands and of their sum.
Responses impulse_responses(ThreeBand xo, std::size_t length) {
  // xo is a copy, so its states advance here without changing the caller's crossover.
  Responses r;
  for (std::size_t n = 0; n < length; ++n) {
    const Bands b = xo.split(n == 0 ? 1.0f : 0.0f);
    r.low.push_back(b.low);
    r.mid.push_back(b.mid);
    r.high.push_back(b.high);
    // The bands are widened before adding, so the sum carries the filters' float error but no
    // further float rounding.
    r.sum.push_back(static_cast<double>(b.low) + static_cast<double>(b.mid) + static_cast<double>(b.high));
  }
  return r;
}

// Magnitude in dB of an impulse response at `hz`.
double gain_db(const std::vector<double>& h, double hz, double fs) {
  // This evaluates the Fourier sum at one frequency, turning the phasor by a fixed step per
  // sample. At hz = fs / 4 the step is -i, so the phasor runs 1, -i, -1, i.
  const std::complex<double> rotation = std::polar(1.0, -2.0 * kPi * hz / fs);
  std::complex<double> phasor = 1.0;
  std::complex<double> acc = 0.0;
  for (double v : h) {
    acc += v * phasor;
    phasor *= rotation;
  }
  // A magnitude of 1 gives 0 dB and 0.5 gives -6.02 dB; an all-zero response would give minus
  // infinity.
  return 20.0 * std::log10(std::abs(acc));
}

constexpr double kMinus6 = -6.0205999;  // 20 log10(1/2)

// The parameter is the sample rate in Hz, and each TEST_P below runs once per rate in the list.
class CrossoverRateTest : public ::testing::TestWithParam<float> {};

TEST_P(CrossoverRateTest, BandsSumToAnAllPassFrom20HzTo20kHz) {
  const double fs = GetParam();
  // 32768 samples last 0.34 s even at 96 kHz, long enough for the 200 Hz sections to ring out
  // before the response is cut.
  const Responses r = impulse_responses(ThreeBand(200.0f, 2500.0f, GetParam()), 1u << 15);
  double worst = 0.0;
  // Steps of 5 % give 142 frequencies from 20 Hz to about 19.4 kHz, all below half of the lowest
  // rate, 22050 Hz.
  for (double hz = 20.0; hz <= 20000.0; hz *= 1.05) worst = std::max(worst, std::abs(gain_db(r.sum, hz, fs)));
  EXPECT_LT(worst, 0.01);
  // An all-pass, not a wire: the phase has moved, so the sum is no impulse.
  EXPECT_GT(std::abs(r.sum[1]), 1e-3);
}

// Where two bands meet, each has half amplitude, and in phase they add to 0.5 + 0.5 = 1, which is
// what keeps the sum flat.
TEST_P(CrossoverRateTest, EachCrossoverIsSixDecibelsDown) {
  const double fs = GetParam();
  const Responses r = impulse_responses(ThreeBand(200.0f, 2500.0f, GetParam()), 1u << 15);
  EXPECT_NEAR(gain_db(r.low, 200.0, fs), kMinus6, 0.01);
  EXPECT_NEAR(gain_db(r.high, 2500.0, fs), kMinus6, 0.01);
  // Mid is shaped by both crossovers, so its level at one includes a slight loss from the other;
  // the tolerance is 0.05 dB instead of 0.01.
  EXPECT_NEAR(gain_db(r.mid, 200.0, fs), kMinus6, 0.05);
  EXPECT_NEAR(gain_db(r.mid, 2500.0, fs), kMinus6, 0.05);
  // Fourth-order slopes: two octaves past a crossover a band is 48 dB down (LR4: -24 dB/oct
  // asymptotically; measured at 4x and 1/4 of the frequency).
  EXPECT_LT(gain_db(r.low, 800.0, fs), -40.0);
  // An LR4 band two octaves past its crossover has a gain near 1 / (1 + 4^4) = 1/257, or -48.2 dB,
  // which clears the -40 bound with room to spare.
  EXPECT_LT(gain_db(r.high, 625.0, fs), -40.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, CrossoverRateTest, ::testing::Values(44100.0f, 48000.0f, 96000.0f));

Svf section(float hz, float fs) {
  Svf s;
  s.set_cutoff(hz, fs);
  return s;
}

// Equality is exact because the reference comes from the same set_cutoff; a cutoff that differs
// slightly after limiting would already fail.
void expect_cutoff(const Svf& s, float hz, float fs) {
  const Svf want = section(hz, fs);
  EXPECT_EQ(s.k, 1.4142135f);
  EXPECT_EQ(s.a1, want.a1);
  EXPECT_EQ(s.a2, want.a2);
  EXPECT_EQ(s.a3, want.a3);
}

TEST(SvfTest, CoefficientsFollowThePrewarpedCutoff) {
  // A quarter of the sample rate: g = tan(pi/4) = 1, so a1 = a2 = a3 = 1 / (2 + sqrt 2).
  const Svf s = section(12000.0f, 48000.0f);
  EXPECT_NEAR(s.a1, 0.29289322, 1e-6);
  EXPECT_NEAR(s.a2, 0.29289322, 1e-6);
  EXPECT_NEAR(s.a3, 0.29289322, 1e-6);
  // A sixth: g = tan(pi/6) = 1/sqrt 3.
  const Svf sixth = section(8000.0f, 48000.0f);
  // With k = sqrt 2, a1 = 1 / (1 + g (g + k)) = 1 / 2.14983, a2 = g a1 and a3 = g a2. The three
  // differ here, so swapped coefficients show up, which the quarter-rate case cannot reveal.
  EXPECT_NEAR(sixth.a1, 0.46515308, 1e-6);
  EXPECT_NEAR(sixth.a2, 0.26855625, 1e-6);
  EXPECT_NEAR(sixth.a3, 0.15505103, 1e-6);
}

TEST(SvfTest, TickOutputsSplitAStepIntoLowAndHighAndKeepTheAllPassUnity) {
  Svf s = section(1000.0f, 48000.0f);
  Svf::Outputs o{};
  // 4800 samples are 0.1 s, or 100 periods of the cutoff, so the last output shows the settled
  // response to a constant input.
  for (int i = 0; i < 4800; ++i) o = s.tick(1.0f);
  EXPECT_NEAR(o.lowpass, 1.0f, 1e-5);
  EXPECT_NEAR(o.highpass, 0.0f, 1e-5);
  EXPECT_NEAR(o.allpass, 1.0f, 1e-5);
}

TEST(ThreeBandTest, SetFrequenciesLimitsBothCrossovers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float fs, lo, hi;
    float want_lo, want_hi;
  };
  // Requested frequencies come first, then the expected ones. The ceiling is 0.49 fs, so 44100
  // gives 21609 and 48000 gives 23520, and it overrides the octave gap when both requests lie
  // above it. In the raw-low row the octave is 2 x 0.25 = 0.5, which the 1 Hz floor lifts to 1;
  // doubling the limited low would have given 2.
  const Case kCases[] = {
      {"plain", 48000.0f, 200.0f, 2500.0f, 200.0f, 2500.0f},
      {"high kept an octave above low", 48000.0f, 1000.0f, 1500.0f, 1000.0f, 2000.0f},
      {"high limited to 0.49 fs", 44100.0f, 200.0f, 30000.0f, 200.0f, 21609.0f},
      {"low floor of 1 Hz", 48000.0f, 0.5f, 2500.0f, 1.0f, 2500.0f},
      {"NaN high lands an octave above low", 48000.0f, 200.0f, nan, 200.0f, 400.0f},
      {"octave taken from the raw low", 48000.0f, 0.25f, 0.1f, 1.0f, 1.0f},
      {"both above the limit", 48000.0f, 30000.0f, 100.0f, 23520.0f, 23520.0f},
      {"NaN low lands on 1 Hz", 48000.0f, nan, 2500.0f, 1.0f, 2500.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ThreeBand xo(200.0f, 2500.0f, c.fs);
    xo.set_frequencies(c.lo, c.hi);
    for (const Svf* s : {&xo.lo1, &xo.lo_lp2, &xo.lo_hp2}) expect_cutoff(*s, c.want_lo, c.fs);
    // low_allpass follows the high cutoff, not the low one: in such a three-way split it gives the
    // low band the phase shift that the upper split gives the other two.
    for (const Svf* s : {&xo.hi1, &xo.hi_lp2, &xo.hi_hp2, &xo.low_allpass}) expect_cutoff(*s, c.want_hi, c.fs);
    // Construction applies the same rules.
    const ThreeBand built(c.lo, c.hi, c.fs);
    expect_cutoff(built.lo1, c.want_lo, c.fs);
    expect_cutoff(built.low_allpass, c.want_hi, c.fs);
  }
}

TEST(ThreeBandTest, LimitedHighCrossoverMeasuresSixDecibelsDownThere) {
  // 30 kHz lies above half the sample rate, so the response is measured at the limited 21609 Hz,
  // confirming by sound what the table above checks in coefficients.
  const Responses r = impulse_responses(ThreeBand(200.0f, 30000.0f, 44100.0f), 1u << 14);
  EXPECT_NEAR(gain_db(r.high, 21609.0, 44100.0), kMinus6, 0.01);
}

TEST(ThreeBandTest, ChangingFrequenciesKeepsTheStatesRunning) {
  ThreeBand xo(200.0f, 2500.0f, 48000.0f);
  ThreeBand fresh(300.0f, 3000.0f, 48000.0f);
  for (int i = 0; i < 1000; ++i) xo.split(std::sin(0.05f * static_cast<float>(i)));
  // This snapshot holds the states after 1000 samples, taken before the frequencies move.
  const ThreeBand before = xo;
  xo.set_frequencies(300.0f, 3000.0f);
  // The three arrays list the sections in the same order, so one index compares the same section
  // in each.
  const Svf* const sections[] = {&xo.low_allpass, &xo.lo1, &xo.lo_lp2, &xo.lo_hp2, &xo.hi1, &xo.hi_lp2, &xo.hi_hp2};
  const Svf* const old_sections[] = {&before.low_allpass, &before.lo1,    &before.lo_lp2, &before.lo_hp2,
                                     &before.hi1,         &before.hi_lp2, &before.hi_hp2};
  const Svf* const fresh_sections[] = {&fresh.low_allpass, &fresh.lo1,    &fresh.lo_lp2, &fresh.lo_hp2,
                                       &fresh.hi1,         &fresh.hi_lp2, &fresh.hi_hp2};
  for (int s = 0; s < 7; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(sections[s]->ic1, old_sections[s]->ic1);
    EXPECT_EQ(sections[s]->ic2, old_sections[s]->ic2);
    EXPECT_EQ(sections[s]->a1, fresh_sections[s]->a1);
  }
  // The next sample continues the signal instead of restarting from silence.
  const Bands next = xo.split(std::sin(0.05f * 1000.0f));
  // Both crossovers now have the same coefficients and get the same input, sample 1000 of the
  // sine, so the difference in output comes from the kept states.
  const Bands restarted = fresh.split(std::sin(0.05f * 1000.0f));
  EXPECT_GT(std::abs((next.low + next.mid + next.high) - (restarted.low + restarted.mid + restarted.high)), 0.1f);
}

// Only a group whose cutoff moved is recomputed; whatever the path, the coefficients are those a
// fresh crossover at the final frequencies has, bit for bit.
TEST(ThreeBandTest, AnySequenceOfMovesEndsOnAFreshCrossoversCoefficients) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Step {
    float lo, hi;
  };
  // Each path starts at 200 / 2500 Hz. In the third the requested high stays at 1500 while the
  // effective one goes 2000, 1800, 1600, so a check on the requested value alone would miss the
  // move.
  const std::vector<std::vector<Step>> paths = {
      {{210.0f, 2500.0f}, {220.0f, 2500.0f}, {230.0f, 2500.0f}},  // low sweeps alone
      {{200.0f, 2600.0f}, {200.0f, 2700.0f}},                     // high sweeps alone
      {{1000.0f, 1500.0f}, {900.0f, 1500.0f}, {800.0f, 1500.0f}},  // the octave floor moves the high
      {{200.0f, 30000.0f}, {200.0f, 40000.0f}},                   // both limited: nothing moves
      {{nan, 2500.0f}, {200.0f, 2500.0f}, {200.0f, nan}, {300.0f, 3000.0f}},
      {{200.0f, 2500.0f}, {200.0f, 2500.0f}},                     // no move at all
  };
  for (std::size_t p = 0; p < paths.size(); ++p) {
    SCOPED_TRACE(p);
    ThreeBand xo(200.0f, 2500.0f, 44100.0f);
    for (const Step& s : paths[p]) xo.set_frequencies(s.lo, s.hi);
    const Step last = paths[p].back();
    const ThreeBand want(last.lo, last.hi, 44100.0f);
    const Svf* const got_sections[] = {&xo.low_allpass, &xo.lo1, &xo.lo_lp2, &xo.lo_hp2, &xo.hi1, &xo.hi_lp2, &xo.hi_hp2};
    const Svf* const want_sections[] = {&want.low_allpass, &want.lo1,    &want.lo_lp2, &want.lo_hp2,
                                        &want.hi1,         &want.hi_lp2, &want.hi_hp2};
    for (int s = 0; s < 7; ++s) {
      SCOPED_TRACE(s);
      for (const auto field : {&Svf::k, &Svf::a1, &Svf::a2, &Svf::a3}) {
        // Comparing bits is stricter than comparing floats, which would accept -0 for +0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got_sections[s]->*field),
                  std::bit_cast<std::uint32_t>(want_sections[s]->*field));
      }
    }
  }
  // A crossover whose rate differs per group still gets its own tangents.
  ThreeBand split_rates(200.0f, 2500.0f, 48000.0f);
  // The frequencies passed next equal the constructed ones, so only the all-pass rate has changed;
  // that alone must trigger a recomputation, while hi1 stays at 48 kHz.
  split_rates.fs_ap = 96000.0f;
  split_rates.set_frequencies(200.0f, 2500.0f);
  expect_cutoff(split_rates.low_allpass, 2500.0f, 96000.0f);
  expect_cutoff(split_rates.hi1, 2500.0f, 48000.0f);
}

TEST(ThreeBandTest, CopiedCoefficientsEqualSetFrequenciesAndKeepStates) {
  ThreeBand source(200.0f, 2500.0f, 48000.0f), target(200.0f, 2500.0f, 48000.0f);
  // Feeding a signal moves the integrators off zero, so a copy that also took over the silent
  // source's states would be noticed.
  for (int i = 0; i < 50; ++i) target.split(0.5f);
  const float ic1 = target.hi_hp2.ic1;
  source.set_frequencies(333.0f, 4444.0f);
  target.copy_coefficients(source);
  const ThreeBand want(333.0f, 4444.0f, 48000.0f);
  expect_cutoff(target.lo_hp2, 333.0f, 48000.0f);
  EXPECT_EQ(target.hi_hp2.a3, want.hi_hp2.a3);
  EXPECT_EQ(target.low_allpass.a1, want.low_allpass.a1);
  EXPECT_EQ(target.hi_hp2.ic1, ic1);
}

TEST(ThreeBandTest, ClearZeroesEveryIntegratorAndKeepsCoefficients) {
  ThreeBand xo(200.0f, 2500.0f, 48000.0f);
  for (int i = 0; i < 100; ++i) xo.split(1.0f);
  const float a1 = xo.hi1.a1;
  xo.clear();
  for (const Svf* s : {&xo.low_allpass, &xo.lo1, &xo.lo_lp2, &xo.lo_hp2, &xo.hi1, &xo.hi_lp2, &xo.hi_hp2}) {
    EXPECT_EQ(s->ic1, 0.0f);
    EXPECT_EQ(s->ic2, 0.0f);
  }
  EXPECT_EQ(xo.hi1.a1, a1);
  // With zero input, any state left behind would ring into the output, so an exact zero confirms
  // the clear from outside.
  const Bands b = xo.split(0.0f);
  EXPECT_EQ(b.low + b.mid + b.high, 0.0f);
}

TEST(ThreeBandDeathTest, SampleRateTooLowForTheOneHertzFloorStops) {
  // At 2 Hz the ceiling is 0.49 x 2 = 0.98, below the 1 Hz floor, so no cutoff satisfies both
  // limits. The test passes only if construction ends the process with this message on stderr.
  EXPECT_DEATH(ThreeBand(200.0f, 2500.0f, 2.0f), "below 2.05 Hz");
}

}  // namespace
