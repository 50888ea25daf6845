// The fused three-band kernel against the same work done one stage after another: scalar
// crossover, the chains' own run_one/run_two, and the band mix written out per sample.
#include "qor_free_dsp/multiband.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <cmath>
#include <random>
#include <vector>

#include "kernels.hpp"
#include "qor_free_dsp/denormals.hpp"

namespace {

using qor_free_dsp::BandGains;
using qor_free_dsp::Bands;
using qor_free_dsp::Chain;
using qor_free_dsp::Ramp;
using qor_free_dsp::ScopedFlushDenormals;
using qor_free_dsp::ThreeBand;
using qor_free_dsp::detail::force_isa;
using qor_free_dsp::detail::Isa;
using qor_free_dsp::detail::is_supported;

// The full processing state of one side of a comparison, so a test builds two and neither disturbs
// the other. xo is indexed by channel, chains and gains by band in the order low, mid, high; one
// chain serves both channels of its band. The default mix is a ramp with zero step, so it stays at
// 1 and passes the wet sum.
struct Rig {
  std::array<ThreeBand, 2> xo{ThreeBand(200.0f, 2500.0f, 48000.0f), ThreeBand(200.0f, 2500.0f, 48000.0f)};
  std::array<Chain, 3> chains{Chain(48000.0f), Chain(48000.0f), Chain(48000.0f)};
  std::array<BandGains, 3> gains{};
  Ramp mix{1.0f, 0.0f};
};

// Split, crush and mix as separate passes.
void staged(Rig& r, std::vector<std::vector<float>>& ch, std::uint32_t offset) {
  // ch holds at least one channel, all of equal length, because the length is read from channel 0.
  // The result is written back into ch.
  const std::size_t used = ch.size();
  const std::size_t n = ch[0].size();
  std::vector<float> dry[3][2], wet[3][2];
  for (std::size_t c = 0; c < used; ++c) {
    for (std::size_t i = 0; i < n; ++i) {
      // split advances the filter state, so it runs once per sample, in time order, on the
      // crossover belonging to that channel.
      const Bands b = r.xo[c].split(ch[c][i]);
      const float v[3] = {b.low, b.mid, b.high};
      // Both copies start out equal. The chain then overwrites wet in place, while dry keeps the
      // band signal that the mix below needs.
      for (int k = 0; k < 3; ++k) dry[k][c].push_back(v[k]), wet[k][c].push_back(v[k]);
    }
  }
  // A chain sees the whole stretch for its band before the mix starts. The offset tells it where
  // in the control block the stretch begins.
  for (int k = 0; k < 3; ++k) {
    if (used == 1) {
      r.chains[static_cast<std::size_t>(k)].run_one(wet[k][0], offset);
    } else {
      r.chains[static_cast<std::size_t>(k)].run_two(wet[k][0], wet[k][1], offset);
    }
  }
  for (std::size_t c = 0; c < used; ++c) {
    for (std::size_t i = 0; i < n; ++i) {
      // Ramp time counts from 1 inside the 32-sample control block: the first sample of a block is
      // read at t = 1 and the last at t = 32, where the ramp reaches its end value. A stretch at
      // offset 8 therefore starts at t = 9, and splitting a block does not change the gains.
      const float t = static_cast<float>(offset + i + 1);
      float d[3], w[3];
      for (int k = 0; k < 3; ++k) {
        const BandGains& g = r.gains[static_cast<std::size_t>(k)];
        const float dk = dry[k][c][i];
        d[k] = g.solo.at(t) * dk;
        // The on ramp crossfades the band from dry to crushed, then level and solo scale it. With
        // solo 1, level 0.5 and on 0 this gives half the dry band; with on 1, half the crushed
        // band. Level is absent from the dry sum, but solo applies to both.
        w[k] = g.solo.at(t) * g.level.at(t) * (dk + g.on.at(t) * (wet[k][c][i] - dk));
      }
      // Float addition is not associative, so the grouping low plus mid, then high, is part of the
      // expected result. Another order could change the last bit and fail the comparison.
      const float dsum = (d[0] + d[1]) + d[2];
      const float wsum = (w[0] + w[1]) + w[2];
      ch[c][i] = dsum + r.mix.at(t) * (wsum - dsum);
    }
  }
}

// Comparing bit patterns tells +0 from -0 and lets a NaN equal an identical NaN, neither of which
// a float comparison does.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Draws one full set of settings for a rig. Generators in equal states give equal settings, so the
// caller passes identical copies for the two rigs. Filter and detector state is not reset here, so
// a change of settings lands on running state.
void randomise(Rig& r, std::mt19937& rng, bool same_mode) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const auto mode = static_cast<std::uint8_t>(rng() % 3);
  for (Chain& c : r.chains) {
    // Many settings have an even chance of sitting at a fixed value such as 0, 4 bits or full mix,
    // so special cases come up often beside the general ones. The knob otherwise spans -1 to 1.
    c.set_gamma_knob(rng() % 2 ? 0.0f : 2.0f * u(rng) - 1.0f);
    c.set_bits(rng() % 2 ? 4.0f : 1.0f + 15.0f * u(rng));
    c.set_smoothing(rng() % 2 ? 0.0f : u(rng));
    c.set_symmetric(rng() % 2 == 0);
    c.set_auto_gain(rng() % 3 != 0);
    c.set_detect_range(rng() % 2 == 0);
    c.set_gain(0.5f + 4.0f * u(rng));
    c.set_mix(rng() % 2 ? 1.0f : u(rng));
    c.set_decay(0.3f * u(rng));
    // With same_mode the three bands share the mode drawn above; otherwise each band draws its
    // own, and the modes may still coincide by chance.
    c.set_stereo_mode(same_mode ? mode : static_cast<std::uint8_t>(rng() % 3));
  }
  for (BandGains& g : r.gains) {
    g.level = Ramp::between(2.0f * u(rng), 2.0f * u(rng));
    g.on = rng() % 2 ? Ramp{1.0f, 0.0f} : Ramp::between(u(rng), u(rng));
    // Three draws in four leave the band fully on; the fourth fades it from 1 to 0 across the
    // block.
    g.solo = rng() % 4 ? Ramp{1.0f, 0.0f} : Ramp::between(1.0f, 0.0f);
  }
  r.mix = Ramp::between(u(rng), u(rng));
  const float lo = 40.0f + 900.0f * u(rng);
  // The lower frequency is shared, but the upper one is drawn inside the loop, so the two channels
  // get different filter coefficients. A kernel that used one channel's coefficients for both
  // would fail here.
  for (ThreeBand& x : r.xo) x.set_frequencies(lo, 500.0f + 11000.0f * u(rng));
}

class MultibandTest : public ::testing::TestWithParam<Isa> {
 protected:
  // The instruction set is forced for the whole process, so TearDown has to clear it again or it
  // would carry over into later tests.
  void SetUp() override { force_isa(GetParam()); }
  void TearDown() override { force_isa(std::nullopt); }

  // Runs both forms over random settings and signal, `channels` wide, and compares every output
  // sample, filter state and detector bit for bit. Stretches are random (up to a whole control
  // block) unless `stretch` fixes their length.
  void compare(std::size_t channels, bool same_mode, std::uint32_t seed, std::uint32_t stretch = 0) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (int config = 0; config < 60; ++config) {
      Rig fused, ref;
      for (int block = 0; block < 10; ++block) {
        // New settings arrive at blocks 0 and 5, so each set runs for five blocks while filters
        // and detectors carry on. r3 is copied before r2 is used, which gives both rigs the same
        // draws.
        if (block % 5 == 0) {
          std::mt19937 r2(rng());
          std::mt19937 r3 = r2;
          randomise(fused, r2, same_mode);
          randomise(ref, r3, same_mode);
        }
        // Each chain ticks once per 32-sample block, before any of the block's samples, on both
        // rigs alike.
        for (Chain& c : fused.chains) c.tick();
        for (Chain& c : ref.chains) c.tick();
        std::uint32_t offset = 0;
        while (offset < 32) {
          // A random length runs from 1 to 40 and is cut to what remains of the block, so a first
          // draw of 32 or more takes the block whole. A fixed stretch of 5 gives six stretches of
          // 5 and a last one of 2.
          const auto n = std::min<std::uint32_t>(
              32 - offset, stretch != 0 ? stretch : 1 + static_cast<std::uint32_t>(rng() % 40));
          std::vector<std::vector<float>> a(channels, std::vector<float>(n));
          for (auto& c : a)
            for (float& v : c) v = noise(rng);
          // The fused form writes its output over its input, so the reference needs its own copy
          // taken first.
          auto b = a;
          std::vector<float*> ptrs;
          for (auto& c : a) ptrs.push_back(c.data());
          qor_free_dsp::run_multiband(fused.xo, fused.chains, fused.gains, fused.mix, ptrs, n, offset);
          staged(ref, b, offset);
          for (std::size_t c = 0; c < channels; ++c)
            for (std::uint32_t i = 0; i < n; ++i)
              ASSERT_EQ(bits(a[c][i]), bits(b[c][i])) << "config " << config << " block " << block << " ch " << c;
          offset += n;
        }
      }
      // Both channels are checked even when one was processed. The staged form leaves channel 1
      // alone then, so the fused form has to do the same.
      for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(bits(fused.xo[c].hi_hp2.ic1), bits(ref.xo[c].hi_hp2.ic1));
        EXPECT_EQ(bits(fused.xo[c].low_allpass.ic2), bits(ref.xo[c].low_allpass.ic2));
        EXPECT_EQ(bits(fused.xo[c].lo1.ic2), bits(ref.xo[c].lo1.ic2));
        for (std::size_t k = 0; k < 3; ++k) {
          EXPECT_EQ(bits(fused.chains[k].detector(c).env), bits(ref.chains[k].detector(c).env));
          EXPECT_EQ(bits(fused.chains[k].detector(c).max), bits(ref.chains[k].detector(c).max));
          EXPECT_EQ(bits(fused.chains[k].detector(c).min), bits(ref.chains[k].detector(c).min));
        }
      }
    }
  }

  const ScopedFlushDenormals ftz_;
};

TEST_P(MultibandTest, StereoMatchesTheStagedFormBitForBit) { compare(2, true, 21); }

TEST_P(MultibandTest, OneChannelMatchesTheStagedFormAndLeavesChannelOneAlone) {
  compare(1, true, 22);
  // A fresh rig shows the same thing without the reference: after a full block of 0.5 on channel
  // 0, the second crossover still equals its copy and the second detector still has a maximum of
  // 0.
  Rig r;
  const ThreeBand untouched = r.xo[1];
  std::vector<float> x(32, 0.5f);
  float* p = x.data();
  for (Chain& c : r.chains) c.tick();
  qor_free_dsp::run_multiband(r.xo, r.chains, r.gains, r.mix, std::span(&p, 1), 32, 0);
  EXPECT_EQ(r.xo[1].lo1.ic1, untouched.lo1.ic1);
  EXPECT_EQ(r.chains[0].detector(1).max, 0.0f);
}

TEST_P(MultibandTest, ChainsWithDifferentStereoModesStillMatch) { compare(2, false, 23); }

// Hosts that split blocks finely send stretches of a few samples, which take a path of their own.
TEST_P(MultibandTest, ShortStretchesMatchTheStagedForm) {
  for (const std::uint32_t stretch : {1u, 2u, 3u, 4u, 5u, 7u}) {
    SCOPED_TRACE(stretch);
    // The seeds are 25 to 31 for two channels and 35 to 41 for one, so no two runs share their
    // random sequence.
    compare(2, true, 24 + stretch, stretch);
    compare(1, true, 34 + stretch, stretch);
  }
}

// One-sample stretches with every band on one kind of detector: most samples leave the
// detectors where their decay takes them, a burst moves them, and the crush must read the same
// drive either way. Quiet noise with a loud burst every 97 samples, then an infinite and a NaN
// sample (a host's fault: every comparison with them fails), in each stereo mode and on one
// channel, with a fresh setup per call and with one kept through the control block as the engine
// keeps it, against the staged form.
TEST_P(MultibandTest, OneSampleStretchesOnOneDetectorKindMatchTheStagedForm) {
  // NaNs count as equal whatever their payload, since the two forms may reach a NaN through
  // different operations. Everything else, infinities included, must match bit for bit.
  const auto same = [](float a, float b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); };
  for (const bool range : {true, false}) {
    for (const std::size_t channels : {std::size_t{1}, std::size_t{2}}) {
      for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        for (const bool kept : {false, true}) {
          SCOPED_TRACE(testing::Message() << "range " << range << " channels " << channels << " mode " << int{mode}
                                          << " kept setup " << kept);
          Rig fused, ref;
          for (Rig* r : {&fused, &ref}) {
            for (Chain& c : r->chains) {
              c.set_auto_gain(true);
              c.set_detect_range(range);
              c.set_stereo_mode(mode);
              c.set_gamma_knob(0.37f);
              c.set_bits(4.5f);
              c.set_smoothing(0.35f);
              c.set_decay(0.01f);
            }
            for (BandGains& g : r->gains) g = {Ramp{1.0f, 0.0f}, Ramp{1.0f, 0.0f}, Ramp{1.0f, 0.0f}};
          }
          qor_free_dsp::MultibandSetup setup;
          std::mt19937 rng(51);
          std::normal_distribution<float> noise(0.0f, 0.05f);
          // There are 40 blocks of 32, or 1280 samples. The infinity falls in block 37 at offset
          // 16 and the NaN in block 38 at offset 24, so both arrive in mid-block with samples
          // still to follow.
          constexpr int kInfAt = 1200, kNanAt = 1240;
          int sample = 0, moved = 0;
          for (int block = 0; block < 40; ++block) {
            for (Chain& c : fused.chains) c.tick();
            for (Chain& c : ref.chains) c.tick();
            // The tick may change what a setup was built from, so a kept setup is dropped after
            // the ticks and before the block's first sample. It then serves the 32 calls of that
            // block.
            setup.invalidate();
            for (std::uint32_t offset = 0; offset < 32; ++offset, ++sample) {
              std::vector<std::vector<float>> a(channels, std::vector<float>(1));
              // The burst reaches channel 0 at samples 0, 97, 194 and so on, and channel 1 one
              // sample later, so in stereo the channels are hit in turn.
              for (std::size_t c = 0; c < channels; ++c) {
                a[c][0] = noise(rng) + (sample % 97 == static_cast<int>(c) ? 0.9f : 0.0f);
              }
              if (sample == kInfAt) a[0][0] = std::numeric_limits<float>::infinity();
              if (sample == kNanAt) a[channels - 1][0] = std::numeric_limits<float>::quiet_NaN();
              auto b = a;
              std::vector<float*> ptrs;
              for (auto& c : a) ptrs.push_back(c.data());
              // Read before staged runs, because that call updates the reference detectors.
              const float max_before = ref.chains[2].detector(0).max, env_before = ref.chains[2].detector(0).env;
              if (kept) {
                qor_free_dsp::run_multiband(fused.xo, fused.chains, fused.gains, fused.mix, ptrs, 1, offset, setup);
              } else {
                qor_free_dsp::run_multiband(fused.xo, fused.chains, fused.gains, fused.mix, ptrs, 1, offset);
              }
              staged(ref, b, offset);
              // Decay does not raise a detector, so a rise in max or env means the sample itself
              // moved it. The count follows channel 0 of the high band and stops at the infinity,
              // after which the comparisons say little.
              if (sample < kInfAt && (ref.chains[2].detector(0).max > max_before ||
                                      ref.chains[2].detector(0).env > env_before)) {
                ++moved;
              }
              for (std::size_t c = 0; c < channels; ++c) {
                ASSERT_TRUE(same(a[c][0], b[c][0])) << "sample " << sample << ": " << a[c][0] << " against " << b[c][0];
              }
            }
          }
          // Both ways were taken: samples that moved a detector, and (many more) that did not.
          EXPECT_GT(moved, 10);
          // 600 is half of the samples before the infinity, so most of those counted must have
          // left the detector to its decay.
          EXPECT_LT(moved, kInfAt / 2);
          for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_TRUE(same(fused.chains[k].detector(0).max, ref.chains[k].detector(0).max));
            EXPECT_TRUE(same(fused.chains[k].detector(0).env, ref.chains[k].detector(0).env));
          }
        }
      }
    }
  }
}

// Keeps the sets this CPU can run, so a forced kernel does not hit an illegal instruction. The
// list is built when the tests are registered, before any of them runs.
std::vector<Isa> isas() {
  std::vector<Isa> v;
  for (Isa isa : {Isa::Sse2, Isa::Avx2, Isa::Avx512}) {
    if (is_supported(isa)) v.push_back(isa);
  }
  return v;
}

// GoogleTest appends this to the test name, so each value needs a distinct name made of letters
// and digits.
std::string isa_name(const ::testing::TestParamInfo<Isa>& isa) {
  return isa.param == Isa::Avx512 ? "Avx512" : isa.param == Isa::Avx2 ? "Avx2" : "Sse2";
}

INSTANTIATE_TEST_SUITE_P(Isas, MultibandTest, ::testing::ValuesIn(isas()), isa_name);

TEST(MultibandEdgeTest, NothingToDoLeavesEverythingAsItWas) {
  Rig r;
  const ThreeBand before = r.xo[0];
  std::vector<float> x(4, 0.5f);
  float* p = x.data();
  // One channel with zero samples comes first, then no channels with a length of 4. In both cases
  // the buffer and the filter state must stay as they were.
  qor_free_dsp::run_multiband(r.xo, r.chains, r.gains, r.mix, std::span(&p, 1), 0, 0);
  qor_free_dsp::run_multiband(r.xo, r.chains, r.gains, r.mix, {}, 4, 0);
  EXPECT_EQ(x[0], 0.5f);
  EXPECT_EQ(r.xo[0].lo1.ic1, before.lo1.ic1);
}

}  // namespace
