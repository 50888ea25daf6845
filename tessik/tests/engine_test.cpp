/*
 * Checks the engine from the outside: parameters go in through set_param, reset lands them,
 * process runs audio in place, and the results are compared with numbers, with a bare crossover or
 * with a second, plainly written engine. That second engine, ReferenceEngine, receives the same
 * events and the same samples, and its output must agree bit for bit. Much of the rest turns on
 * the 32-sample control block: set_param records targets, and a tick at the start of a block moves
 * the current values towards them. Tests that need settings in force from the first sample
 * therefore call reset between set_param and process. The last test counts heap allocations over
 * the same calls.
 */
#include "tessik/engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <vector>

#include "qor_free_dsp/denormals.hpp"
#include "tessik/params.hpp"
#include "varnel_core_testing/counting_allocator.hpp"

// Every allocation of this program is counted while `counting` is set, so a test can prove that a
// stretch of engine calls allocates nothing.
using varnel_core_testing::allocations;
using varnel_core_testing::counting;

namespace {

using qor_free_dsp::Bands;
using qor_free_dsp::Chain;
using qor_free_dsp::Ramp;
using qor_free_dsp::ScopedFlushDenormals;
using qor_free_dsp::Smoothed;
using qor_free_dsp::StereoMode;
using qor_free_dsp::ThreeBand;
using tessik::band_param;
using tessik::TessikEngine;

constexpr float kFs = 48000.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Comparing bit patterns is stricter than comparing floats: +0 and -0 count as different, while
// two identical NaNs count as equal.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The sequence depends on the seed alone, so a failure repeats on the next run. Left and right get
// different seeds in the tests, which lets a mix-up of the channels show.
std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude = 0.4f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-amplitude, amplitude);
  std::vector<float> v(n);
  for (float& x : v) x = u(rng);
  return v;
}

// The spans view the caller's vectors, so after the call l and r hold the output. A test that
// needs the input again must copy it, or work out its expected result, before this call.
void process(varnel_bridge::Engine& e, std::vector<float>& l, std::vector<float>& r) {
  const std::span<float> ch[] = {l, r};
  e.process(ch);
}

// The three bands of `input` through a fresh crossover pair member, summed as the engine sums
// them: (low + mid) + high, or a single band.
std::vector<float> crossover_output(const std::vector<float>& input, float lo, float hi, int only_band = -1) {
  // The filters start from silence, so the result can match an engine just built or reset, not one
  // that has already played something.
  ThreeBand xo(lo, hi, kFs);
  std::vector<float> out;
  for (float x : input) {
    const Bands b = xo.split(x);
    const float v[3] = {b.low, b.mid, b.high};
    // Float addition depends on its order, and several tests compare this sum exactly, so the
    // brackets must stay. An only_band of 0, 1 or 2 picks low, mid or high; a negative one asks
    // for the sum.
    out.push_back(only_band < 0 ? (b.low + b.mid) + b.high : v[only_band]);
  }
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so this guard spans the whole test body and the
  // engine and its expected values are computed under the same floating-point mode.
  const ScopedFlushDenormals ftz_;
};

TEST_F(EngineTest, ConstructorTakesEveryDefaultFromTheParameterTable) {
  const TessikEngine e(kFs);
  // Seconds, although the parameter is in milliseconds: a setting of 40 reads back as 0.04. The
  // conversion rounds, hence the FLOAT_EQ below.
  const float decay[] = {0.3f, 0.115f, 0.04f};
  const float on[] = {0.0f, 1.0f, 1.0f};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const Chain& c = e.chain(k);
    EXPECT_EQ(c.gain().target, 1.0f);
    EXPECT_TRUE(c.auto_gain());
    EXPECT_EQ(c.gamma_knob().target, 0.0f);
    EXPECT_EQ(c.bits().target, 4.0f);
    EXPECT_EQ(c.smoothing().target, 0.0f);
    EXPECT_FALSE(c.symmetric_setting());
    EXPECT_EQ(c.mix().target, 1.0f);
    EXPECT_TRUE(c.detect_range());
    EXPECT_FLOAT_EQ(c.decay(), decay[k]);
    EXPECT_EQ(c.stereo_mode(), StereoMode::Linked);
    EXPECT_EQ(e.band(k).level.target, 1.0f);
    EXPECT_EQ(e.band(k).on.target, on[k]);
  }
  EXPECT_EQ(e.low_xover().target, 200.0f);
  EXPECT_EQ(e.high_xover().target, 2500.0f);
  EXPECT_EQ(e.mix().target, 1.0f);
  EXPECT_EQ(e.solo(), std::nullopt);
  // A position of 32 means the control block is used up, so the first process call starts with a
  // tick.
  EXPECT_EQ(e.block_pos(), 32u);
  EXPECT_EQ(e.mix().coefficient, qor_free_dsp::control_coefficient(kFs));
  // Comparing one filter coefficient with that of a crossover built for 200 and 2500 Hz shows that
  // the second channel's filters were set up too, not just the targets.
  EXPECT_EQ(e.crossover(1).hi1.a1, ThreeBand(200.0f, 2500.0f, kFs).hi1.a1);
}

TEST_F(EngineTest, SetParamConvertsPlainValuesIntoTargets) {
  using Read = std::function<float(const TessikEngine&)>;
  const auto chain = [](std::size_t k, std::function<float(const Chain&)> f) {
    return Read([k, f](const TessikEngine& e) { return f(e.chain(k)); });
  };
  // Reads the last chain alone; the test after this one checks that the choice reaches all three.
  const auto mode = [](const TessikEngine& e) { return static_cast<float>(e.chain(2).stereo_mode()); };
  const auto solo = [](const TessikEngine& e) { return e.solo() ? static_cast<float>(*e.solo()) : -1.0f; };
  // Each case gets its own engine, sets one parameter and reads one number back, so cases can't
  // influence each other. Flags are read as 0 or 1 and an absent solo as -1, to fit the single
  // float in want.
  struct Case {
    const char* what;
    std::uint32_t index;
    float value;
    Read read;
    float want;
  };
  // Decibels become 10^(x/20), so 6 gives 1.9952623, and percent becomes a fraction, so 35 gives
  // 0.35. Stereo rounds halves away from zero, and whatever does not round to 0 or 1 ends as mode
  // 2, negative and huge values included. For the ignored NaN and infinity cases, want is what the
  // engine held before: the default, such as 200 Hz, or for solo the band index 1 left by the 2.0
  // that the loop sets first.
  const Case kCases[] = {
      {"gain dB", band_param(1, tessik::kGain), 6.0f, chain(1, [](const Chain& c) { return c.gain().target; }), 1.9952623f},
      {"gain 20 dB", band_param(0, tessik::kGain), 20.0f, chain(0, [](const Chain& c) { return c.gain().target; }), 10.0f},
      {"auto gain below half", band_param(2, tessik::kAutoGain), 0.49f, chain(2, [](const Chain& c) { return c.auto_gain() ? 1.0f : 0.0f; }), 0.0f},
      {"auto gain at half", band_param(2, tessik::kAutoGain), 0.5f, chain(2, [](const Chain& c) { return c.auto_gain() ? 1.0f : 0.0f; }), 1.0f},
      {"gamma knob as is", band_param(0, tessik::kGamma), -0.37f, chain(0, [](const Chain& c) { return c.gamma_knob().target; }), -0.37f},
      {"bits as is", band_param(1, tessik::kBitDepth), 4.5f, chain(1, [](const Chain& c) { return c.bits().target; }), 4.5f},
      {"smoothing percent", band_param(2, tessik::kSmoothing), 35.0f, chain(2, [](const Chain& c) { return c.smoothing().target; }), 0.35f},
      {"crush mode", band_param(1, tessik::kCrushMode), 0.7f, chain(1, [](const Chain& c) { return c.symmetric_setting() ? 1.0f : 0.0f; }), 1.0f},
      {"band mix percent", band_param(0, tessik::kBandMix), 50.0f, chain(0, [](const Chain& c) { return c.mix().target; }), 0.5f},
      {"level dB", band_param(2, tessik::kLevel), -6.0f, [](const TessikEngine& e) { return e.band(2).level.target; }, 0.50118723f},
      {"on below half", band_param(1, tessik::kOn), 0.3f, [](const TessikEngine& e) { return e.band(1).on.target; }, 0.0f},
      {"on at half", band_param(0, tessik::kOn), 0.5f, [](const TessikEngine& e) { return e.band(0).on.target; }, 1.0f},
      {"detect peak", band_param(1, tessik::kDetect), 0.2f, chain(1, [](const Chain& c) { return c.detect_range() ? 1.0f : 0.0f; }), 0.0f},
      {"decay ms", band_param(2, tessik::kDecay), 40.0f, chain(2, [](const Chain& c) { return c.decay(); }), 0.04f},
      {"low xover Hz", tessik::kLowXover, 1000.0f, [](const TessikEngine& e) { return e.low_xover().target; }, 1000.0f},
      {"high xover Hz", tessik::kHighXover, 1500.0f, [](const TessikEngine& e) { return e.high_xover().target; }, 1500.0f},
      {"global mix percent", tessik::kMix, 25.0f, [](const TessikEngine& e) { return e.mix().target; }, 0.25f},
      {"stereo rounds down", tessik::kStereo, 0.4f, mode, 0.0f},
      {"stereo half away from zero", tessik::kStereo, 0.5f, mode, 1.0f},
      {"stereo 1.49", tessik::kStereo, 1.49f, mode, 1.0f},
      {"stereo 1.5", tessik::kStereo, 1.5f, mode, 2.0f},
      {"stereo negative", tessik::kStereo, -3.0f, mode, 2.0f},
      {"stereo huge saturates", tessik::kStereo, 1e30f, mode, 2.0f},
      {"stereo NaN is ignored", tessik::kStereo, kNaN, mode, 2.0f},
      {"gain NaN is ignored", band_param(0, tessik::kGain), kNaN, chain(0, [](const Chain& c) { return c.gain().target; }), 1.0f},
      {"xover infinity is ignored", tessik::kLowXover, HUGE_VALF, [](const TessikEngine& e) { return e.low_xover().target; }, 200.0f},
      {"decay -infinity is ignored", band_param(1, tessik::kDecay), -HUGE_VALF, chain(1, [](const Chain& c) { return c.decay(); }), 0.115f},
      {"solo NaN is ignored", tessik::kSolo, kNaN, solo, 1.0f},
      {"solo low", tessik::kSolo, 1.0f, solo, 0.0f},
      {"solo mid", tessik::kSolo, 2.0f, solo, 1.0f},
      {"solo high", tessik::kSolo, 3.0f, solo, 2.0f},
      {"solo half rounds up", tessik::kSolo, 0.5f, solo, 0.0f},
      {"solo 3.6 rounds to 4", tessik::kSolo, 3.6f, solo, -1.0f},
      {"solo off", tessik::kSolo, 0.0f, solo, -1.0f},
      {"solo negative", tessik::kSolo, -2.0f, solo, -1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TessikEngine e(kFs);
    e.set_param(tessik::kSolo, 2.0f);  // so that clearing it shows
    e.set_param(c.index, c.value);
    EXPECT_FLOAT_EQ(c.read(e), c.want);
  }
}

TEST_F(EngineTest, StereoChoiceReachesAllThreeChains) {
  TessikEngine e(kFs);
  e.set_param(tessik::kStereo, 1.0f);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(e.chain(k).stereo_mode(), StereoMode::Separate);
}

TEST_F(EngineTest, SetParamOnlyRecordsTargetsUntilTheNextTick) {
  TessikEngine e(kFs);
  e.reset();
  e.set_param(tessik::kMix, 0.0f);
  e.set_param(band_param(1, tessik::kLevel), -24.0f);
  EXPECT_EQ(e.mix().current, 1.0f);
  EXPECT_EQ(e.band(1).level.current, 1.0f);
  // One sample is enough: after reset the block position is 32, so this call has to tick before it
  // can run anything, and that tick takes the first step towards both new targets.
  std::vector<float> l(1, 0.1f), r(1, 0.1f);
  process(e, l, r);
  EXPECT_LT(e.mix().current, 1.0f);
  EXPECT_LT(e.band(1).level.current, 1.0f);
}

TEST_F(EngineTest, UnknownIndexChangesNothing) {
  // Comparing the output of an untouched twin also catches a stray write to state that no accessor
  // exposes. The 300 samples take in ten ticks, so a wrongly changed target would have time to be
  // heard.
  TessikEngine a(kFs), b(kFs);
  a.set_param(40, 1.0f);
  a.set_param(tessik::kParamCount, 0.0f);
  a.set_param(0xFFFFFFFFu, 5.0f);
  a.reset(), b.reset();
  std::vector<float> la = noise(300, 1), ra = noise(300, 2), lb = la, rb = ra;
  process(a, la, ra);
  process(b, lb, rb);
  for (std::size_t i = 0; i < la.size(); ++i) ASSERT_EQ(bits(la[i]), bits(lb[i]));
}

// ---- Against a straightforward engine --------------------------------------------------------

// The engine written out as directly as possible: split every sample into a scratch block, crush
// each band's copy with its chain, mix sample by sample. Parameters converted on their own.
class ReferenceEngine {
 public:
  explicit ReferenceEngine(float fs)
      : chains_{Chain(fs), Chain(fs), Chain(fs)}, xo_{ThreeBand(200, 2500, fs), ThreeBand(200, 2500, fs)} {
    const float c = qor_free_dsp::control_coefficient(fs);
    // Current and target start out equal, so nothing glides yet.
    lo_ = {200, 200, c}, hi_ = {2500, 2500, c}, mix_ = {1, 1, c};
    for (auto& b : level_) b = {1, 1, c};
    for (auto& b : on_) b = {1, 1, c};
    for (auto& b : solo_s_) b = {1, 1, c};
    // The defaults pass through this class's own conversions. They set targets only: the low
    // band's switch now has target 0 but still a current of 1, which reset has to land before
    // audio runs.
    const auto table = tessik::params();
    for (std::uint32_t i = 0; i < table.size(); ++i) set_param(i, table[i].default_value);
  }

  // Indices 0 to 32 hold three bands of eleven settings each, and the five global ones follow.
  // Index 19, for instance, is band 19 / 11 = 1, setting 19 % 11 = 8, the mid band's on switch.
  // The literal numbers do not use band_param, so a change in the parameter order has to be
  // repeated here. Callers pass finite values within the table's ranges.
  void set_param(std::uint32_t i, float x) {
    if (i < 33) {
      Chain& c = chains_[i / 11];
      const std::size_t k = i / 11;
      switch (i % 11) {
        case 0: c.set_gain(std::pow(10.0f, x / 20.0f)); break;
        case 1: c.set_auto_gain(x >= 0.5f); break;
        case 2: c.set_gamma_knob(x); break;
        case 3: c.set_bits(x); break;
        // Multiplying by 0.01f and dividing by 100 can round differently in the last bit, which
        // the bit comparison would report. The same holds for the 0.001f of the decay.
        case 4: c.set_smoothing(0.01f * x); break;
        case 5: c.set_symmetric(x >= 0.5f); break;
        case 6: c.set_mix(0.01f * x); break;
        case 7: level_[k].target = std::pow(10.0f, x / 20.0f); break;
        case 8: on_[k].target = x >= 0.5f ? 1.0f : 0.0f; break;
        case 9: c.set_detect_range(x >= 0.5f); break;
        case 10: c.set_decay(0.001f * x); break;
      }
    } else if (i == 33) {
      lo_.target = x;
    } else if (i == 34) {
      hi_.target = x;
    } else if (i == 35) {
      const float n = std::round(x);
      for (Chain& c : chains_) c.set_stereo_mode(n == 0.0f || std::isnan(n) ? 0 : n == 1.0f ? 1 : 2);
    } else if (i == 36) {
      mix_.target = 0.01f * x;
    } else if (i == 37) {
      const float n = std::round(x);
      // Values 1 to 3 become band indices 0 to 2 and the rest clear the solo: 3.6 rounds to 4 and
      // gives -1. The range is tested before the cast because converting a float that does not fit
      // an int is undefined.
      solo_ = n >= 1.0f && n <= 3.0f ? static_cast<int>(n) - 1 : -1;
    }
  }

  void reset() {
    for (std::size_t k = 0; k < 3; ++k) {
      // set_param stores just the band index, so the three solo targets must be worked out here
      // before the next line copies targets into currents.
      solo_s_[k].target = solo_ < 0 || solo_ == static_cast<int>(k) ? 1.0f : 0.0f;
      level_[k].current = level_[k].target, on_[k].current = on_[k].target, solo_s_[k].current = solo_s_[k].target;
    }
    lo_.current = lo_.target, hi_.current = hi_.target;
    for (ThreeBand& x : xo_) {
      x.set_frequencies(lo_.current, hi_.current);
      x.clear();
    }
    mix_.current = mix_.target;
    for (Chain& c : chains_) c.reset();
    // Forces a tick at the start of the next process call. With every current already on its
    // target, that tick produces flat ramps.
    pos_ = 32;
  }

  // Cuts the host's block at the control block boundaries, whatever lengths the host uses. From a
  // position of 32, 107 frames run as 32, 32, 32 and 11, and the next call carries on at position
  // 11. The shorter channel sets the frame count, and with no channels or no frames there is no
  // tick.
  void process(std::vector<std::vector<float>*> ch) {
    const std::size_t used = std::min<std::size_t>(ch.size(), 2);
    if (used == 0) return;
    std::size_t frames = ch[0]->size();
    if (used == 2) frames = std::min(frames, ch[1]->size());
    std::size_t done = 0;
    while (done < frames) {
      // The tick waits until a sample of the new block is really there. A parameter set between
      // two calls that meet at a boundary is thus still picked up by that block.
      if (pos_ == 32) {
        tick();
        pos_ = 0;
      }
      const std::size_t n = std::min<std::size_t>(frames - done, 32 - pos_);
      run(ch, used, done, n);
      pos_ += n;
      done += n;
    }
  }

 private:
  // Moves the value one control step and spreads the move evenly over 32 samples. Going from 1.0
  // to 0.9 gives a start of 1.0 and a step of -0.003125, so the last sample of the block arrives
  // at 0.9, where the next ramp starts.
  static Ramp step(Smoothed& s) {
    const float old = s.current;
    s.step();
    return {old, (s.current - old) / 32.0f};
  }

  void tick() {
    const float lo = lo_.current, hi = hi_.current;
    lo_.step(), hi_.step();
    // Both old frequencies were saved before stepping, so this sees whether either moved. At rest
    // the filters keep their coefficients.
    if (lo_.current != lo || hi_.current != hi) {
      for (ThreeBand& x : xo_) x.set_frequencies(lo_.current, hi_.current);
    }
    for (Chain& c : chains_) c.tick();
    for (std::size_t k = 0; k < 3; ++k) {
      // Solo is turned into targets at each tick, so a change fades the bands in or out from the
      // next block on instead of switching them at once.
      solo_s_[k].target = solo_ < 0 || solo_ == static_cast<int>(k) ? 1.0f : 0.0f;
      level_r_[k] = step(level_[k]), on_r_[k] = step(on_[k]), solo_r_[k] = step(solo_s_[k]);
    }
    mix_r_ = step(mix_);
  }

  // Handles a piece that lies within one control block, so n is at most 32 and fits the scratch
  // arrays. It splits all the input first, then crushes, then mixes, since the result overwrites
  // the input.
  void run(std::vector<std::vector<float>*>& ch, std::size_t used, std::size_t at, std::size_t n) {
    for (std::size_t c = 0; c < used; ++c) {
      for (std::size_t i = 0; i < n; ++i) {
        // Each channel has its own crossover because the filters carry state from sample to
        // sample; every sample must go through once and in order.
        const Bands b = xo_[c].split((*ch[c])[at + i]);
        // Two copies are kept because the chains overwrite the wet one, while the mix below still
        // needs the band as it was.
        scratch_dry_[0][c][i] = scratch_wet_[0][c][i] = b.low;
        scratch_dry_[1][c][i] = scratch_wet_[1][c][i] = b.mid;
        scratch_dry_[2][c][i] = scratch_wet_[2][c][i] = b.high;
      }
    }
    // The place within the control block, so that a ramp goes on where the last piece stopped: a
    // block cut into 7 and 25 samples passes 0, then 7.
    const auto offset = static_cast<std::uint32_t>(pos_);
    for (std::size_t k = 0; k < 3; ++k) {
      if (used == 1) {
        chains_[k].run_one({scratch_wet_[k][0], n}, offset);
      } else {
        chains_[k].run_two({scratch_wet_[k][0], n}, {scratch_wet_[k][1], n}, offset);
      }
    }
    for (std::size_t c = 0; c < used; ++c) {
      for (std::size_t i = 0; i < n; ++i) {
        // Counts from 1 to 32 over a block, so the first sample already takes one step of the ramp
        // and the last one reaches its end.
        const float t = static_cast<float>(offset + i + 1);
        float d = 0, w = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          const float dry = scratch_dry_[k][c][i], wet = scratch_wet_[k][c][i];
          const float solo = solo_r_[k].at(t);
          const float dt = solo * dry;
          // The on ramp fades between the dry and the crushed band, and level applies to this path
          // alone. With solo 1, level 0.5 and on 0, the band adds half its dry signal to w and all
          // of it to d.
          const float wt = solo * level_r_[k].at(t) * (dry + on_r_[k].at(t) * (wet - dry));
          // The first band is assigned, not added to zero: 0 + -0 gives +0, which would lose the
          // sign of a negative zero and fail the bit comparison. Adding low, mid, high in this
          // order also fixes the rounding.
          d = k == 0 ? dt : d + dt;
          w = k == 0 ? wt : w + wt;
        }
        (*ch[c])[at + i] = d + mix_r_.at(t) * (w - d);
      }
    }
  }

  // Index of the soloed band, or -1 for none.
  int solo_ = -1;
  std::array<Chain, 3> chains_;
  std::array<ThreeBand, 2> xo_;
  Ramp mix_r_;
  std::size_t pos_ = 32;
  // Indexed by band, channel and sample.
  float scratch_dry_[3][2][32]{}, scratch_wet_[3][2][32]{};
  Smoothed lo_, hi_;
  std::array<Smoothed, 3> level_, on_, solo_s_;
  std::array<Ramp, 3> level_r_, on_r_, solo_r_;
  Smoothed mix_;
};

TEST_F(EngineTest, MatchesAStraightforwardEngineBitForBitUnderAutomation) {
  std::mt19937 rng(42);
  const auto table = tessik::params();
  // 0 channels: one or two, chosen block by block.
  for (std::size_t channels : {2u, 1u, 0u}) {
    for (int run = 0; run < 6; ++run) {
      SCOPED_TRACE(::testing::Message() << channels << " channels, run " << run);
      TessikEngine e(kFs);
      ReferenceEngine ref(kFs);
      // The value is drawn once and handed to both engines; a separate draw for each would make
      // them drift apart.
      auto set = [&](std::uint32_t i, float v) { e.set_param(i, v), ref.set_param(i, v); };
      // Activation: every parameter at a random value of its range, then reset.
      for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uniform_real_distribution<float> u(table[i].min, table[i].max);
        set(i, u(rng));
      }
      e.reset(), ref.reset();
      std::vector<float> l = noise(4000, static_cast<std::uint32_t>(rng())), r = noise(4000, static_cast<std::uint32_t>(rng()));
      std::vector<float> rl = l, rr = r;
      std::size_t at = 0;
      // One block in five has 0 or 1 samples. Of the others, a third have 1 to 6 and the rest 0 to
      // 299, cut to what is left. An empty block leaves `at` where it was, but its events still
      // count.
      while (at < l.size()) {
        // Host blocks of any length, 0 and 1 and a few samples often, each preceded by a few
        // events.
        const std::size_t n = std::min<std::size_t>(
            l.size() - at, rng() % 5 == 0 ? rng() % 2 : rng() % 3 == 0 ? 1 + rng() % 6 : rng() % 300);
        // In the mixed runs a one-channel block gives the right channel's filters nothing, so both
        // engines must resume them from the same old state when it returns.
        const std::size_t used = channels != 0 ? channels : 1 + rng() % 2;
        for (int ev = static_cast<int>(rng() % 3); ev > 0; --ev) {
          const auto i = static_cast<std::uint32_t>(rng() % table.size());
          std::uniform_real_distribution<float> u(table[i].min, table[i].max);
          set(i, u(rng));
        }
        std::vector<float> bl(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at + n));
        std::vector<float> br(r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at + n));
        // Both engines work in place, so each needs its own copy of the block.
        std::vector<float> cl = bl, cr = br;
        if (used == 2) {
          process(e, bl, br);
          ref.process({&cl, &cr});
        } else {
          const std::span<float> one[] = {bl};
          e.process(one);
          ref.process({&cl});
        }
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(bits(bl[i]), bits(cl[i])) << "sample " << at + i;
          if (used == 2) {
            ASSERT_EQ(bits(br[i]), bits(cr[i])) << "sample " << at + i;
          }
        }
        at += n;
      }
    }
  }
}

// With every setting at rest the engine keeps its kernel setup from block to block; one change
// then, landing mid-block, must be heard exactly as the straightforward engine hears it.
TEST_F(EngineTest, AChangeAfterEverythingSettledIsHeardLikeTheStraightforwardEngine) {
  struct Change {
    std::uint32_t index;
    float value;
  };
  const Change changes[] = {
      {band_param(1, tessik::kCrushMode), 1.0f}, {band_param(2, tessik::kAutoGain), 0.0f},
      {band_param(1, tessik::kDetect), 0.0f},    {tessik::kStereo, 1.0f},
      {tessik::kSolo, 2.0f},                     {band_param(0, tessik::kOn), 1.0f},
      {band_param(2, tessik::kBitDepth), 6.0f},  {band_param(1, tessik::kDecay), 900.0f},
      {tessik::kLowXover, 300.0f},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.index);
    // 16000 is 500 whole control blocks, so the change falls 3 samples into a block, exactly on a
    // boundary, or 13 samples into one (45 = 32 + 13).
    for (const std::size_t first : {std::size_t{3}, std::size_t{32}, std::size_t{45}}) {
      TessikEngine e(kFs);
      ReferenceEngine ref(kFs);
      e.reset(), ref.reset();
      std::vector<float> l = noise(24000, 11), r = noise(24000, 12);
      std::vector<float> rl = l, rr = r;
      // Long enough at rest for every glide of the defaults to have landed.
      const std::size_t rest = 16000 + first;
      std::size_t at = 0;
      while (at < l.size()) {
        if (at == rest) e.set_param(c.index, c.value), ref.set_param(c.index, c.value);
        // Blocks before the change are cut to end exactly on `rest`; if one stepped over it, the
        // test for `at == rest` would not succeed and nothing would be changed. Afterwards blocks
        // of 1 to 7 samples keep cutting the control blocks at odd places.
        const std::size_t n = std::min<std::size_t>(l.size() - at, at < rest ? std::min<std::size_t>(rest - at, 256) : 1 + at % 7);
        std::vector<float> bl(l.begin() + static_cast<long>(at), l.begin() + static_cast<long>(at + n));
        std::vector<float> br(r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at + n));
        std::vector<float> cl = bl, cr = br;
        process(e, bl, br);
        ref.process({&cl, &cr});
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(bits(bl[i]), bits(cl[i])) << "sample " << at + i;
          ASSERT_EQ(bits(br[i]), bits(cr[i])) << "sample " << at + i;
        }
        at += n;
      }
    }
  }
}

// ---- Control grid --------------------------------------------------------------------------------

TEST_F(EngineTest, ControlTicksFollowTheSampleStreamNotTheCalls) {
  const std::vector<float> in_l = noise(107, 3), in_r = noise(107, 4);
  // Plays the same input whole or cut after 7 samples and returns the left channel. change_at_7
  // has an effect only together with split.
  auto run = [&](bool split, bool change_at_7) {
    TessikEngine e(kFs);
    e.set_param(band_param(0, tessik::kOn), 1.0f);
    e.reset();
    std::vector<float> l = in_l, r = in_r;
    if (!split) {
      process(e, l, r);
      return l;
    }
    std::vector<float> l1(l.begin(), l.begin() + 7), r1(r.begin(), r.begin() + 7);
    std::vector<float> l2(l.begin() + 7, l.end()), r2(r.begin() + 7, r.end());
    process(e, l1, r1);
    EXPECT_EQ(e.block_pos(), 7u);
    if (change_at_7) e.set_param(tessik::kMix, 0.0f);
    process(e, l2, r2);
    EXPECT_EQ(e.block_pos(), 11u);  // 107 = 3 * 32 + 11
    l1.insert(l1.end(), l2.begin(), l2.end());
    return l1;
  };
  const std::vector<float> whole = run(false, false), split = run(true, false), changed = run(true, true);
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(bits(split[i]), bits(whole[i])) << i;
  // The change made after sample 7 is first heard at the tick of sample 32.
  for (std::size_t i = 0; i < 32; ++i) ASSERT_EQ(bits(changed[i]), bits(whole[i])) << i;
  // The ramp moves from its first sample, so even sample 32 must differ, not just later ones.
  for (std::size_t i = 32; i < whole.size(); ++i) ASSERT_NE(bits(changed[i]), bits(whole[i])) << i;
}

// ---- Mix, solo and on/off --------------------------------------------------------------------------

// Random band settings, then the given global settings, then activation's reset.
TessikEngine configured(std::uint32_t seed, std::initializer_list<std::pair<std::uint32_t, float>> settings) {
  TessikEngine e(kFs);
  std::mt19937 rng(seed);
  const auto table = tessik::params();
  for (std::uint32_t i = 0; i < 33; ++i) {
    std::uniform_real_distribution<float> u(table[i].min, table[i].max);
    e.set_param(i, u(rng));
  }
  for (const auto& [i, v] : settings) e.set_param(i, v);
  e.reset();
  return e;
}

TEST_F(EngineTest, GlobalMixZeroGivesTheCrossoverAllPassWhateverTheBands) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    TessikEngine e = configured(seed, {{tessik::kMix, 0.0f}, {tessik::kLowXover, 300.0f}, {tessik::kHighXover, 5000.0f}});
    std::vector<float> l = noise(500, seed), r = noise(500, seed + 10);
    // The crossover runs first because process overwrites l and r.
    const std::vector<float> want_l = crossover_output(l, 300.0f, 5000.0f), want_r = crossover_output(r, 300.0f, 5000.0f);
    process(e, l, r);
    for (std::size_t i = 0; i < l.size(); ++i) {
      // Compares values, not bits: the output is dry + 0 * (wet - dry), where adding a zero may
      // turn -0 into +0.
      ASSERT_EQ(l[i], want_l[i]) << i;
      ASSERT_EQ(r[i], want_r[i]) << i;
    }
  }
}

TEST_F(EngineTest, SoloWithGlobalMixZeroOutputsOnlyThatBandsDrySignal) {
  for (int band = 0; band < 3; ++band) {
    SCOPED_TRACE(band);
    // The solo parameter counts bands from 1, with 0 for none, while crossover_output counts them
    // from 0.
    TessikEngine e = configured(7, {{tessik::kMix, 0.0f}, {tessik::kSolo, static_cast<float>(band + 1)}});
    std::vector<float> l = noise(400, 8), r = noise(400, 9);
    const std::vector<float> want = crossover_output(l, 200.0f, 2500.0f, band);
    process(e, l, r);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], want[i]) << i;
  }
}

TEST_F(EngineTest, NeutralSettingsWithFullSmoothingGiveTheAllPassResponse) {
  TessikEngine e(kFs);
  for (std::uint32_t k = 0; k < 3; ++k) {
    e.set_param(band_param(k, tessik::kOn), 1.0f);
    e.set_param(band_param(k, tessik::kSmoothing), 100.0f);
    e.set_param(band_param(k, tessik::kAutoGain), 0.0f);
  }
  e.reset();
  // Within +-1 with room for the band filters' overshoot: a band beyond 1 would be clipped.
  std::vector<float> l = noise(1000, 11, 0.6f), r = noise(1000, 12, 0.6f);
  const std::vector<float> want = crossover_output(l, 200.0f, 2500.0f);
  process(e, l, r);
  // The bands go through the crushing path and its fade, whose rounding need not cancel exactly,
  // so a small tolerance is allowed.
  for (std::size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(l[i], want[i], 1e-6f) << i;
}

TEST_F(EngineTest, BandsSwitchedOffContributeTheirUncrushedSignalAtTheirLevel) {
  TessikEngine e = configured(13, {{band_param(0, tessik::kOn), 0.0f},
                                   {band_param(1, tessik::kOn), 0.0f},
                                   {band_param(2, tessik::kOn), 0.0f},
                                   {band_param(0, tessik::kLevel), -6.0f},
                                   {band_param(1, tessik::kLevel), -6.0f},
                                   {band_param(2, tessik::kLevel), -6.0f}});
  std::vector<float> l = noise(400, 14), r = noise(400, 15);
  const std::vector<float> want = crossover_output(l, 200.0f, 2500.0f);
  process(e, l, r);
  // The engine scales each band before summing and this scales the finished sum, so the last bits
  // can differ. The factor is -6 dB, 10^(-6/20).
  for (std::size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(l[i], 0.50118723f * want[i], 1e-6f) << i;
}

TEST_F(EngineTest, SoloSilencesTheOtherBandsInTheWetPathToo) {
  // Mid soloed and switched off, global mix 100 %: only the mid band's dry signal at its level,
  // however hard the other bands crush.
  TessikEngine e = configured(16, {{tessik::kSolo, 2.0f},
                                   {band_param(1, tessik::kOn), 0.0f},
                                   {band_param(1, tessik::kLevel), 0.0f},
                                   {band_param(0, tessik::kOn), 1.0f},
                                   {band_param(2, tessik::kOn), 1.0f}});
  std::vector<float> l = noise(400, 17), r = noise(400, 18);
  const std::vector<float> want = crossover_output(l, 200.0f, 2500.0f, 1);
  process(e, l, r);
  // Exact equality holds because 0 dB is a factor of exactly 1 and a switched-off band is its dry
  // signal. Wet and dry are then the same, and the global mix has nothing to blend.
  for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], want[i]) << i;
}

TEST_F(EngineTest, ResetLeavesNoRamp) {
  TessikEngine e(kFs);
  e.reset();
  // Fills the filters with sound, so that the comparison at the end would notice if reset left any
  // of it behind.
  std::vector<float> l = noise(64, 19), r = noise(64, 20);
  process(e, l, r);
  e.set_param(tessik::kMix, 0.0f);
  e.set_param(band_param(1, tessik::kLevel), -24.0f);
  e.set_param(tessik::kLowXover, 400.0f);
  e.reset();
  EXPECT_EQ(e.mix().current, 0.0f);
  EXPECT_EQ(e.low_xover().current, 400.0f);
  EXPECT_EQ(e.block_pos(), 32u);
  std::vector<float> a = noise(32, 21), b = noise(32, 22);
  const std::vector<float> want = crossover_output(a, 400.0f, 2500.0f);
  process(e, a, b);
  // The ramps are built by the tick inside process, so they can be checked only after it. Start at
  // the target and step 0 mean that no glide was left over.
  EXPECT_EQ(e.mix_ramp().start, 0.0f);
  EXPECT_EQ(e.mix_ramp().step, 0.0f);
  EXPECT_FLOAT_EQ(e.band_ramps()[1].level.start, 0.063095726f);
  EXPECT_EQ(e.band_ramps()[1].level.step, 0.0f);
  // Global mix 0 from the very first sample, through filters started from silence.
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], want[i]) << i;
}

TEST_F(EngineTest, HighCrossoverStaysAnOctaveAboveLow) {
  TessikEngine e(kFs);
  e.set_param(tessik::kLowXover, 1000.0f);
  e.set_param(tessik::kHighXover, 1500.0f);
  e.reset();
  // An octave above 1000 Hz is 2000 Hz, so the requested 1500 must give the same filters as 2000.
  const ThreeBand want(1000.0f, 2000.0f, kFs);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(e.crossover(c).hi1.a1, want.hi1.a1);
    EXPECT_EQ(e.crossover(c).low_allpass.a2, want.low_allpass.a2);
    EXPECT_EQ(e.crossover(c).lo1.a3, want.lo1.a3);
  }
}

TEST_F(EngineTest, CrossoverFrequenciesGlideOnlyWhenTheyMove) {
  TessikEngine e(kFs);
  e.reset();
  // Exactly one control block, so each process call below makes one tick.
  std::vector<float> l(32, 0.0f), r(32, 0.0f);
  process(e, l, r);
  const float a1 = e.crossover(0).lo1.a1;
  e.set_param(tessik::kLowXover, 400.0f);
  process(e, l, r);
  const float moved = e.low_xover().current;
  EXPECT_GT(moved, 200.0f);
  EXPECT_LT(moved, 400.0f);
  EXPECT_NE(e.crossover(0).lo1.a1, a1);
  // The coefficients must belong to the frequency reached so far, not to the target of 400, and
  // the second channel must follow as well.
  EXPECT_EQ(e.crossover(1).lo1.a1, ThreeBand(moved, 2500.0f, kFs).lo1.a1);
}

TEST_F(EngineTest, NoChannelsOrNoFramesDoNothing) {
  TessikEngine e(kFs);
  e.reset();
  e.process({});
  EXPECT_EQ(e.block_pos(), 32u);
  std::vector<float> empty;
  std::vector<float> longer(10, 0.5f);
  // The empty channel is the second one, so looking at the first channel's length alone would
  // wrongly give ten frames.
  const std::span<float> ch[] = {longer, empty};
  e.process(ch);
  EXPECT_EQ(e.block_pos(), 32u);  // the shortest channel has no frames: not even a tick
  EXPECT_EQ(longer[0], 0.5f);
}

TEST_F(EngineTest, OnlyTheFirstTwoChannelsAreProcessed) {
  TessikEngine e(kFs);
  e.reset();
  std::vector<float> a = noise(40, 23), b = noise(40, 24), c = noise(40, 25);
  const std::vector<float> c0 = c, a0 = a;
  const std::span<float> ch[] = {a, b, c};
  e.process(ch);
  // The third channel must come back unchanged, while the first must differ from its input to show
  // that processing took place.
  EXPECT_EQ(c, c0);
  EXPECT_NE(a, a0);
}

TEST_F(EngineTest, ReportsNoMeters) {
  struct Sink : varnel_bridge::MeterSink {
    int calls = 0;
    void report(std::uint32_t, float, float) noexcept override { ++calls; }
  } sink;
  TessikEngine e(kFs);
  e.meters(sink);
  EXPECT_EQ(sink.calls, 0);
}

TEST_F(EngineTest, MakeEngineBuildsATessikEngine) {
  const std::unique_ptr<varnel_bridge::Engine> e = tessik::make_engine(44100.0f);
  // ASSERT ends the test on a wrong type, so the static_cast below is reached only when the object
  // really is a TessikEngine. A rate other than kFs shows that the argument is passed on.
  ASSERT_NE(dynamic_cast<TessikEngine*>(e.get()), nullptr);
  EXPECT_FLOAT_EQ(static_cast<TessikEngine&>(*e).chain(0).sample_rate(), 44100.0f);
}

TEST(EngineAllocationTest, ProcessSetParamAndResetNeverAllocate) {
  // The counter must see allocations at all, or the zero below proves nothing.
  allocations = 0;
  counting = true;
  auto* probe = new std::vector<float>(10);
  // Counting stops before each assertion, so that allocations made by GoogleTest itself are left
  // out.
  counting = false;
  delete probe;
  ASSERT_GT(allocations.load(), 0);

  TessikEngine e(kFs);
  for (std::uint32_t k = 0; k < 3; ++k) e.set_param(band_param(k, tessik::kOn), 1.0f);
  e.reset();
  // The audio buffers and spans are made before counting starts.
  std::vector<float> l = noise(2048, 26), r = noise(2048, 27);
  const std::span<float> both[] = {l, r};
  const std::span<float> one[] = {l};
  allocations = 0;
  counting = true;
  for (int round = 0; round < 4; ++round) {
    // An offset from the default makes the calls ask for real changes, so the engine has glides to
    // work through while being counted.
    for (std::uint32_t i = 0; i < tessik::kParamCount; ++i) e.set_param(i, tessik::params()[i].default_value + 0.5f);
    // The four rounds use modes 0, 1, 2 and 0, so the allocation check covers every stereo mode,
    // each with two channels and with one.
    e.set_param(tessik::kStereo, static_cast<float>(round % 3));
    e.process(both);
    e.process(std::span(both).first(1));
    e.process(one);
    e.reset();
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
