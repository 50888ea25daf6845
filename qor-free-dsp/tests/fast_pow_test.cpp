#include "fast_pow.hpp"

#include "kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "qor_free_dsp/denormals.hpp"

namespace {

using qor_free_dsp::ScopedFlushDenormals;
using qor_free_dsp::detail::f32x16;
using qor_free_dsp::detail::f32x8;
using qor_free_dsp::detail::Isa;
using qor_free_dsp::detail::is_supported;
using qor_free_dsp::detail::pow01;
using qor_free_dsp::detail::pow_avx512_for_test;

// Relative error against the double-precision power, counted where the exact power is a normal
// float; below that a float under flush-to-zero carries nothing, so the bound is FLT_MIN.
struct ErrorStats {
  double worst = 0.0;
  std::uint64_t checked = 0;
  std::uint64_t failures = 0;

  void add(float x, float e) {
    const double exact = std::pow(static_cast<double>(x), static_cast<double>(e));
    const double got = static_cast<double>(pow01(x, e));
    ++checked;
    if (exact >= static_cast<double>(FLT_MIN)) {
      const double rel = std::abs(got - exact) / exact;
      worst = std::max(worst, rel);
      if (rel > 1e-6) ++failures;
    } else if (std::abs(got - exact) > static_cast<double>(FLT_MIN)) {
      ++failures;
    }
  }
};

TEST(FastPowTest, StaysWithinOneMillionthOverTheWholeCurveDomain) {
  const ScopedFlushDenormals ftz;
  ErrorStats stats;
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> exponent(0.1f, 10.0f);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
  // Bases spread over every binade of (0, 1], exponents over the whole [0.1, 10] used.
  for (int i = 0; i < 4'000'000; ++i) {
    const std::uint32_t binade = static_cast<std::uint32_t>(i % 127);  // biased exponents 126 .. 0+
    const std::uint32_t bits = ((126u - binade) << 23) | mantissa(rng);
    if (bits == 0) continue;
    stats.add(std::bit_cast<float>(bits), exponent(rng));
  }
  // Uniform bases in (0, 1], the region the curve actually spends its samples in.
  std::uniform_real_distribution<float> base(0.0f, 1.0f);
  for (int i = 0; i < 2'000'000; ++i) stats.add(std::nextafter(base(rng), 1.0f), exponent(rng));
  // The exponents the knob reaches in one-hundredth steps, against a fine grid of bases.
  for (int k = -100; k <= 100; ++k) {
    const float g = std::pow(10.0f, static_cast<float>(k) / 100.0f);
    for (int j = 1; j <= 5000; ++j) {
      const float x = static_cast<float>(j) / 5000.0f;
      stats.add(x, g);
      stats.add(x, 1.0f / g);
    }
  }
  std::ostringstream worst;
  worst << std::scientific << stats.worst;
  RecordProperty("worst_relative_error", worst.str());
  std::printf("worst relative error %s over %llu inputs\n", worst.str().c_str(),
              static_cast<unsigned long long>(stats.checked));
  RecordProperty("inputs", std::to_string(stats.checked));
  EXPECT_GE(stats.checked, 8'000'000u);
  EXPECT_EQ(stats.failures, 0u);
  // The design bound (about 5e-7), with the requirement of 1e-6 checked above.
  EXPECT_LT(stats.worst, 6e-7);
}

TEST(FastPowTest, EndpointsAreExact) {
  for (float e : {0.1f, 0.5f, 1.0f, 2.3442288f, 10.0f}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(pow01(1.0f, e), 1.0f);
    EXPECT_EQ(pow01(0.0f, e), 0.0f);
  }
  EXPECT_EQ(pow01(0.5f, 2.0f), 0.25f);
  EXPECT_EQ(pow01(0.25f, 0.5f), 0.5f);
  EXPECT_EQ(pow01(0.125f, 1.0f / 3.0f), 0.5f);
}

TEST(FastPowTest, SubnormalBasesAreExactWithoutFlushing) {
  // The editor calls the curve without flush-to-zero: 1e-39 ^ 0.1 is 1.26e-4, not 0.
  for (float x : {1e-39f, 3e-42f, 1.1e-38f}) {
    for (float e : {0.1f, 0.5f, 2.0f}) {
      const double exact = std::pow(static_cast<double>(x), static_cast<double>(e));
      if (exact < static_cast<double>(FLT_MIN)) continue;
      EXPECT_NEAR(static_cast<double>(pow01(x, e)) / exact, 1.0, 1e-6) << x << " " << e;
    }
  }
}

TEST(FastPowTest, UnderflowGivesZero) {
  const ScopedFlushDenormals ftz;
  EXPECT_EQ(pow01(1e-30f, 10.0f), 0.0f);
  EXPECT_EQ(pow01(FLT_MIN, 2.0f), 0.0f);
}

// Random bases and exponents in every lane (the last lane 0), against the scalar form.
template <class V>
void expect_lanes_match_scalar(std::uint32_t seed) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(float));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> base(0.0f, 1.0f);
  std::uniform_real_distribution<float> exponent(0.1f, 10.0f);
  for (int i = 0; i < 100'000; ++i) {
    V x{}, e{};
    for (int l = 0; l < kLanes; ++l) {
      x[l] = l == kLanes - 1 ? 0.0f : base(rng);
      e[l] = exponent(rng);
    }
    const V v = pow01(x, e);
    for (int l = 0; l < kLanes; ++l) ASSERT_EQ(std::bit_cast<std::uint32_t>(v[l]), std::bit_cast<std::uint32_t>(pow01(x[l], e[l])));
  }
}

TEST(FastPowTest, VectorFormMatchesTheScalarLaneForLane) { expect_lanes_match_scalar<f32x8>(99); }

// The form the 16-sample columns of the AVX-512 kernels use (its table lookup differs).
TEST(FastPowTest, SixteenLaneFormMatchesTheScalarLaneForLane) { expect_lanes_match_scalar<f32x16>(100); }

// The AVX-512 columns form the power with other instructions (exponent and significand read
// directly, the power of two scaled in): every kind of base the curve can hand them must give
// pow01's bits, with and without flush-to-zero.
TEST(FastPowTest, TheAvx512ColumnFormGivesTheSameBits) {
  if (!is_supported(Isa::Avx512)) GTEST_SKIP() << "this CPU has no AVX-512";
  std::vector<float> bases = {0.0f, 1.0f, std::nextafter(1.0f, 0.0f), 0.5f, FLT_MIN, std::nextafter(FLT_MIN, 0.0f),
                              FLT_TRUE_MIN, 1e-30f};
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int binade = -149; binade < 0; ++binade)
    for (int k = 0; k < 4; ++k) bases.push_back(std::ldexp(1.0f + unit(rng), binade));
  for (int i = 0; i < 20'000; ++i) bases.push_back(unit(rng));
  bases.resize((bases.size() + 15) / 16 * 16, 0.25f);
  for (const bool flush : {false, true}) {
    std::optional<ScopedFlushDenormals> ftz;
    if (flush) ftz.emplace();
    for (const float e : {0.1f, 0.37f, 0.999f, 2.7027028f, 10.0f}) {
      std::vector<float> got = bases;
      pow_avx512_for_test(got.data(), got.size(), e);
      for (std::size_t i = 0; i < bases.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(pow01(bases[i], e)))
            << bases[i] << " ^ " << e << (flush ? " (flush to zero)" : "");
      }
    }
  }
}

}  // namespace
