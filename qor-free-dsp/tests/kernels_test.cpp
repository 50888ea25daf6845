// The vector chain kernels against a plain per-sample transcription of the chain, bit for bit,
// on every instruction set this machine supports.
#include "kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "qor_free_dsp/crush.hpp"
#include "qor_free_dsp/denormals.hpp"

namespace {

using qor_free_dsp::Chain;
using qor_free_dsp::Detector;
using qor_free_dsp::Prepared;
using qor_free_dsp::Ramp;
using qor_free_dsp::ScopedFlushDenormals;
using qor_free_dsp::StereoMode;
using qor_free_dsp::detail::force_isa;
using qor_free_dsp::detail::Isa;
using qor_free_dsp::detail::is_supported;

// The chain's per-sample processing written out one sample and one channel at a time, from the
// settings of a ticked chain.
class ReferenceChain {
 public:
  // Copies the coefficients, ramps and detector states, so the reference then runs independently.
  // Construct it after tick and before the chain processes the same samples; afterwards the
  // chain's detectors have already moved on.
  explicit ReferenceChain(const Chain& c)
      : p_(c.prepared()), auto_gain_(c.auto_gain()), range_(c.detect_range()), mode_(c.stereo_mode()),
        gain_(c.gain_ramp()), mix_(c.mix_ramp()), det_{c.detector(0), c.detector(1)} {}

  const Detector& detector(std::size_t ch) const { return det_[ch]; }

  // Ignores the stereo mode and uses detector 0 throughout, so the copy of detector 1 must come
  // out unchanged.
  void run_one(std::vector<float>& x, std::uint32_t offset) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Counts from 1, so the last sample of a 32-sample block has t = 32 and sits exactly on the
      // new tick value. offset continues the count when a block is processed in pieces.
      const float t = static_cast<float>(offset + i + 1);
      const float wet = auto_gain_ ? (range_ ? range_wet(det_[0], x[i], x[i]) : peak_wet(det_[0], x[i], x[i]))
                                   : p_.crush(x[i], gain_.at(t));
      x[i] = mix(x[i], wet, t);
    }
  }

  // Computes both wet values from the untouched inputs before writing, because mono and linked
  // modes need both channels. The detector is updated once per frame in mono and in linked peak
  // mode, once per channel in separate mode, and twice on detector 0 in linked range mode.
  void run_two(std::vector<float>& l, std::vector<float>& r, std::uint32_t offset) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const float t = static_cast<float>(offset + i + 1);
      const float L = l[i], R = r[i];
      float wl, wr;
      if (mode_ == StereoMode::Mono) {
        const float m = (L + R) / 2.0f;
        wl = wr = !auto_gain_ ? p_.crush(m, gain_.at(t)) : range_ ? range_wet(det_[0], m, m) : peak_wet(det_[0], m, m);
      } else if (!auto_gain_) {
        wl = p_.crush(L, gain_.at(t));
        wr = p_.crush(R, gain_.at(t));
      } else if (mode_ == StereoMode::Separate) {
        wl = range_ ? range_wet(det_[0], L, L) : peak_wet(det_[0], L, L);
        wr = range_ ? range_wet(det_[1], R, R) : peak_wet(det_[1], R, R);
      } else if (!range_) {
        const float s = peak(det_[0], std::fabs((L + R) / 2.0f));
        wl = p_.crush(L, s);
        wr = p_.crush(R, s);
      } else {
        // The order is part of the result, since each update first shrinks the range. From rest,
        // 0.4 then -0.8 leaves the maximum slightly below 0.4; the reverse order leaves it at 0.4
        // and the minimum slightly above -0.8.
        range_update(det_[0], L);
        range_update(det_[0], R);
        const float o = (det_[0].max + det_[0].min) / 2.0f;
        const float s = 1.0f / std::fmax((det_[0].max - det_[0].min) / 2.0f, 0.005f);
        wl = p_.crush(L - o, s) + o;
        wr = p_.crush(R - o, s) + o;
      }
      l[i] = mix(L, wl, t);
      r[i] = mix(R, wr, t);
    }
  }

 private:
  // Advances the envelope by one sample and returns the drive that brings that level to full
  // scale: env 0.5 gives 2. The floor of 0.005 limits the drive to 200 in silence. A NaN level
  // fails the comparison and takes the release branch, so it does not enter env.
  static float peak(Detector& d, float a) {
    if (d.env < a) {
      d.env = (1.0f - d.attack) * a + d.attack * d.env;
    } else {
      d.env = d.release * d.env;
    }
    return 1.0f / std::fmax(d.env, 0.005f);
  }
  // Both candidates are computed from the old maximum and minimum before either is stored. The
  // order of the comparisons decides what NaN does: a NaN sample is stored, the next candidates
  // are NaN too, and the next ordinary sample replaces them.
  static void range_update(Detector& d, float y) {
    const float mid = (d.max + d.min) / 2.0f;
    const float top = mid + (d.max - mid) * d.range_release;
    const float bottom = mid + (d.min - mid) * d.range_release;
    d.max = top > y ? top : y;  // a NaN candidate gives y
    d.min = bottom < y ? bottom : y;
  }
  float peak_wet(Detector& d, float level_of, float x) const { return p_.crush(x, peak(d, std::fabs(level_of))); }
  // Centres the tracked range on zero before crushing and restores the offset afterwards. With max
  // 0.5 and min -0.1 the offset is 0.2 and the half range 0.3, so x = 0.5 reaches the curve at
  // full scale.
  float range_wet(Detector& d, float y, float x) const {
    range_update(d, y);
    const float o = (d.max + d.min) / 2.0f;
    const float r = (d.max - d.min) / 2.0f;
    return p_.crush(x - o, 1.0f / std::fmax(r, 0.005f)) + o;
  }
  // Keeps both products even at w = 0 or 1. Rewriting it as x + (wet - x) * w would round
  // differently and break the bit comparison.
  float mix(float x, float wet, float t) const {
    const float w = mix_.at(t);
    return x * (1.0f - w) + wet * w;
  }

  Prepared p_;
  bool auto_gain_, range_;
  StereoMode mode_;
  Ramp gain_, mix_;
  Detector det_[2];
};

// Makes 0 and -0 differ, which a float comparison would accept as equal.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Compares just the running state; the coefficients are left out because they were copied from the
// chain.
void expect_same(const Detector& got, const Detector& want) {
  EXPECT_EQ(bits(got.env), bits(want.env));
  EXPECT_EQ(bits(got.max), bits(want.max));
  EXPECT_EQ(bits(got.min), bits(want.min));
}

// Random settings that reach every branch the kernels specialise on.
void randomise(Chain& c, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // Chooses one entry of the list, so a value listed twice comes up twice as often. The random
  // entries are drawn whether chosen or not.
  auto pick = [&](std::initializer_list<float> v) { return *(v.begin() + static_cast<long>(rng() % v.size())); };
  c.set_gamma_knob(pick({0.0f, 0.0f, 0.37f, -0.6f, 2.0f * u(rng) - 1.0f}));
  c.set_bits(pick({4.0f, 1.0f, 4.5f, 16.0f, 1.0f + 15.0f * u(rng)}));
  c.set_smoothing(pick({0.0f, 0.0f, 1.0f, 0.5f, 0.35f, u(rng)}));
  c.set_symmetric(rng() % 2 == 0);
  c.set_auto_gain(rng() % 3 != 0);
  c.set_detect_range(rng() % 2 == 0);
  c.set_gain(pick({1.0f, 10.0f, 0.3f + 5.0f * u(rng)}));
  c.set_mix(pick({1.0f, 0.0f, u(rng)}));
  c.set_decay(pick({0.115f, 0.001f, 0.3f * u(rng)}));
  // Includes 3, a value beyond the named modes, which selects linked and makes that mode twice as
  // frequent.
  c.set_stereo_mode(static_cast<std::uint8_t>(rng() % 4));
}

// A quarter of the samples are special: zeros of both signs, magnitudes up to 1e-4 that lie below
// the detector floor and inside the asymmetric fade, and values up to 3 that make the curve clip.
float random_sample(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  switch (rng() % 16) {
    case 0: return 0.0f;
    case 1: return -0.0f;
    case 2: return 1e-4f * u(rng);
    case 3: return 3.0f * u(rng);
    default: return 0.8f * u(rng);
  }
}

// Lists just the sets this CPU can run, since forcing another one would execute instructions it
// lacks.
std::vector<Isa> isas() {
  std::vector<Isa> v;
  for (Isa isa : {Isa::Sse2, Isa::Avx2, Isa::Avx512}) {
    if (is_supported(isa)) v.push_back(isa);
  }
  return v;
}

// Runs each test with one instruction set forced. The choice outlives the test object, so TearDown
// hands it back to the default selection for the tests that follow.
class KernelsTest : public ::testing::TestWithParam<Isa> {
 protected:
  void SetUp() override { force_isa(GetParam()); }
  void TearDown() override { force_isa(std::nullopt); }
  const ScopedFlushDenormals ftz_;
};

TEST_P(KernelsTest, ChainRunTwoMatchesThePerSampleFormBitForBit) {
  std::mt19937 rng(7);
  for (int config = 0; config < 300; ++config) {
    Chain chain(48000.0f);
    randomise(chain, rng);
    chain.reset();
    for (int block = 0; block < 12; ++block) {
      // Changes the settings in blocks 2, 6 and 10 without a reset, so the following ticks produce
      // sloping ramps; before that the reset has left them flat.
      if (block % 4 == 2) randomise(chain, rng);
      chain.tick();
      std::uint32_t offset = 0;
      while (offset < 32) {
        // Cuts the 32-sample block into random pieces of at least one sample, which exercises
        // lengths that do not fill a vector and ramps entered at a nonzero offset.
        const std::uint32_t n = std::min<std::uint32_t>(32 - offset, 1 + static_cast<std::uint32_t>(rng() % 32));
        std::vector<float> l(n), r(n);
        for (std::uint32_t i = 0; i < n; ++i) l[i] = random_sample(rng), r[i] = random_sample(rng);
        std::vector<float> rl = l, rr = r;
        // Rebuilt for each piece from the chain's current state, so a mismatch is reported in the
        // piece where it arises.
        ReferenceChain ref(chain);
        chain.run_two(l, r, offset);
        ref.run_two(rl, rr, offset);
        for (std::uint32_t i = 0; i < n; ++i) {
          ASSERT_EQ(bits(l[i]), bits(rl[i])) << "config " << config << " block " << block << " sample " << i;
          ASSERT_EQ(bits(r[i]), bits(rr[i])) << "config " << config << " block " << block << " sample " << i;
        }
        expect_same(chain.detector(0), ref.detector(0));
        expect_same(chain.detector(1), ref.detector(1));
        offset += n;
      }
    }
  }
}

TEST_P(KernelsTest, ChainRunOneMatchesThePerSampleFormBitForBit) {
  std::mt19937 rng(8);
  for (int config = 0; config < 300; ++config) {
    Chain chain(44100.0f);
    randomise(chain, rng);
    chain.reset();
    for (int block = 0; block < 8; ++block) {
      chain.tick();
      std::vector<float> x(32);
      for (float& v : x) v = random_sample(rng);
      std::vector<float> rx = x;
      ReferenceChain ref(chain);
      chain.run_one(x, 0);
      ref.run_one(rx, 0);
      for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(x[i]), bits(rx[i])) << "config " << config;
      expect_same(chain.detector(0), ref.detector(0));
      expect_same(chain.detector(1), ref.detector(1));
    }
  }
}

TEST_P(KernelsTest, CrushOfEveryDecadeMatchesTheScalarCurve) {
  // One chain per curve setting with automatic gain off and a constant drive: the kernel's crush
  // must equal Prepared::crush over inputs spanning every binade from 1e-30 to 1e3.
  std::mt19937 rng(9);
  // Draws the decimal exponent evenly, so tiny magnitudes come up as often as large ones; uniform
  // samples would hardly ever fall below 1e-3.
  std::uniform_real_distribution<float> log_mag(-30.0f, 3.0f);
  for (float knob : {0.0f, 0.37f, -1.0f, 1.0f})
    for (float bits_v : {1.0f, 4.5f, 16.0f})
      for (float smoothing : {0.0f, 0.35f, 0.5f, 1.0f})
        for (bool sym : {false, true}) {
          Chain chain(48000.0f);
          chain.set_gamma_knob(knob), chain.set_bits(bits_v), chain.set_smoothing(smoothing);
          chain.set_symmetric(sym), chain.set_mix(1.0f), chain.set_gain(1.0f);
          chain.reset();
          chain.tick();
          const Prepared p = chain.prepared();
          for (int rep = 0; rep < 40; ++rep) {
            std::vector<float> x(32);
            for (float& v : x) v = (rng() % 2 ? 1.0f : -1.0f) * std::pow(10.0f, log_mag(rng));
            std::vector<float> y = x;
            chain.run_one(y, 0);
            for (std::size_t i = 0; i < x.size(); ++i) {
              // Mix 1: out = x * 0 + wet * 1, which is wet unless wet is -0.
              ASSERT_EQ(y[i], p.crush(x[i], 1.0f)) << x[i];
            }
          }
        }
}

// Gives the name suffix of the parameterised tests, which may contain only letters, digits and
// underscores.
std::string isa_name(const ::testing::TestParamInfo<Isa>& isa) {
  return isa.param == Isa::Avx512 ? "Avx512" : isa.param == Isa::Avx2 ? "Avx2" : "Sse2";
}

INSTANTIATE_TEST_SUITE_P(Isas, KernelsTest, ::testing::ValuesIn(isas()), isa_name);

TEST(KernelIsaTest, BaselineIsAlwaysSupportedAndTheFastestIsChosenByDefault) {
  EXPECT_TRUE(is_supported(Isa::Sse2));
  force_isa(Isa::Sse2);
  EXPECT_EQ(qor_free_dsp::detail::active_isa(), Isa::Sse2);
  force_isa(std::nullopt);
  const qor_free_dsp::detail::CpuModel cpu = qor_free_dsp::detail::this_cpu();
  EXPECT_EQ(cpu.avx512, is_supported(Isa::Avx512));
  EXPECT_EQ(cpu.avx2, is_supported(Isa::Avx2));
  // The default is compared with fastest_isa just when the environment variable is unset, as a set
  // variable may ask for another choice.
  if (std::getenv("QOR_FREE_DSP_ISA") == nullptr) {
    EXPECT_EQ(qor_free_dsp::detail::active_isa(), qor_free_dsp::detail::fastest_isa(cpu));
  }
}

TEST(KernelIsaTest, APartMeasuredFasterWithAnotherSetGetsItIfItCanRunIt) {
  using qor_free_dsp::detail::CpuModel;
  using qor_free_dsp::detail::CpuVendor;
  using qor_free_dsp::detail::fastest_isa;
  using qor_free_dsp::detail::IsaPreference;
  // An entry holds vendor, family, first and last model, and the preferred set. The model range is
  // inclusive: 0x01 falls within 0x00 .. 0x0f.
  const IsaPreference table[] = {
      {CpuVendor::Intel, 6, 0x55, 0x55, Isa::Avx2},   // a family that would prefer AVX2
      {CpuVendor::Amd, 0x19, 0x00, 0x0f, Isa::Avx512},
  };
  struct Case {
    CpuModel cpu;
    Isa want;
  };
  // The two flags say whether the CPU has AVX2 and AVX-512. An entry applies if vendor, family and
  // model match and the CPU can run the preferred set; otherwise the widest supported set wins.
  const Case cases[] = {
      {{CpuVendor::Intel, 6, 0x55, true, true}, Isa::Avx2},      // listed: AVX2 although wider exists
      {{CpuVendor::Intel, 6, 0x6a, true, true}, Isa::Avx512},    // another model: the widest
      {{CpuVendor::Amd, 6, 0x55, true, true}, Isa::Avx512},      // same numbers, other vendor
      {{CpuVendor::Intel, 6, 0x55, false, false}, Isa::Sse2},    // listed, but cannot run AVX2
      {{CpuVendor::Amd, 0x19, 0x01, true, false}, Isa::Avx2},    // listed AVX-512 it lacks: widest
      {{CpuVendor::Other, 0, 0, true, false}, Isa::Avx2},
      {{CpuVendor::Other, 0, 0, false, false}, Isa::Sse2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family " << c.cpu.family << " model " << c.cpu.model);
    EXPECT_EQ(fastest_isa(c.cpu, table), c.want);
  }
  // With the shipped table (no exceptions measured yet), every part gets its widest set.
  EXPECT_EQ(fastest_isa({CpuVendor::Intel, 6, 0x55, true, true}), Isa::Avx512);
}

}  // namespace
