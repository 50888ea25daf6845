// x^e for x in [0, 1] and e in [0.1, 10]: the two powers of the crush curve. Evaluated in double
// precision (log2 by the atanh series, exp2 by a Taylor polynomial) and rounded once to float:
// the double result is within ~1e-9 of the exact power, so the float is the correctly rounded
// power except within 1e-9 of a rounding boundary (at most 0.5 ulp + 1e-9 away; the requirement
// is 1e-6). One template serves the scalar curve and the vector kernels, lane for lane the same
// arithmetic. Private to the module.
#pragma once

#include <type_traits>

#include "simd.hpp"

namespace qor_free_dsp::detail {

// D is double, f64x4 (one AVX register) or, in AVX-512 code only, f64x8. No branches and
// no selects: the range reduction is integer arithmetic, and both polynomials are evaluated by
// Estrin's scheme to keep the dependency chains short.
template <class D>
[[gnu::always_inline]] inline D pow01_wide(D x, D e) noexcept {
  constexpr std::uint64_t kMantissa = 0x000fffffffffffff;
  constexpr std::uint64_t kOneBits = 0x3ff0000000000000;
  constexpr std::uint64_t kSqrtHalfBits = 0x3fe6a09e667f3bcd;  // sqrt(1/2)
  constexpr std::uint64_t kTwo52Bits = 0x4330000000000000;     // 2^52
  constexpr double kTwoOverLn2 = 2.8853900817779268;           // 2 / ln 2
  // Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer, which then sits in
  // the low mantissa bits.
  constexpr double kRound = 0x1.8p52;

  // x = 2^k m with m in [sqrt(1/2), sqrt(2)): offsetting the bits moves the exponent step from 1
  // to sqrt(1/2). x is a widened positive float, so never subnormal.
  const auto u = to_bits(x) + (kOneBits - kSqrtHalfBits);
  const D k = from_bits((u >> 52) | kTwo52Bits) - splat<D>(0x1p52 + 1023.0);
  const D m = from_bits((u & kMantissa) + kSqrtHalfBits);

  // log2 m = 2/ln2 atanh(t), t = (m - 1)/(m + 1), |t| <= 0.1716: the series to t^11 leaves a
  // relative error below 1e-10.
  const D t = (m - 1.0) / (m + 1.0);
  const D t2 = t * t;
  const D t4 = t2 * t2;
  const D series = (t2 * (1.0 / 3.0) + 1.0) +
                   t4 * ((t2 * (1.0 / 7.0) + (1.0 / 5.0)) + t4 * (t2 * (1.0 / 11.0) + (1.0 / 9.0)));
  D y = e * (k + t * kTwoOverLn2 * series);
  // Below 2^-200 the float result is 0 anyway; the clamp keeps 2^n a normal double.
  y = y > -200.0 ? y : splat<D>(-200.0);

  const D shifted = y + kRound;
  const D n = shifted - kRound;
  const D r = y - n;  // exact, in [-0.5, 0.5]
  // 2^r = e^(r ln2): Taylor to degree 8, relative error below 2e-10 for |r ln2| <= 0.347.
  constexpr double c1 = 0.6931471805599453, c2 = 0.2402265069591007, c3 = 0.055504108664821576,
                   c4 = 0.009618129107628477, c5 = 0.0013333558146428441, c6 = 0.00015403530393381606,
                   c7 = 1.5252733804059838e-05, c8 = 1.3215486790144305e-06;  // ln2^k / k!
  const D r2 = r * r;
  const D r4 = r2 * r2;
  const D p = ((r * c1 + 1.0) + r2 * (r * c3 + c2)) + r4 * ((r * c5 + c4) + r2 * (r * c7 + c6) + r4 * c8);
  const D two_n = from_bits((to_bits(shifted) - to_bits(splat<D>(kRound)) + 1023u) << 52);
  return p * two_n;
}

// Scalar form: the editor's curve and the reference for the kernels. x in [0, 1], e > 0.
[[gnu::always_inline]] inline float pow01(float x, float e) noexcept {
  if (!(x > 0.0f)) return 0.0f;
  return static_cast<float>(pow01_wide(static_cast<double>(x), static_cast<double>(e)));
}

// Vector forms, lane for lane the scalar one: in two 4-wide halves (SSE2, AVX2), or in one
// 8-wide double register (AVX-512 functions only).
[[gnu::always_inline]] inline f32x8 pow01_wide8(f32x8 x, f32x8 e) noexcept {
  const f64x8 r = pow01_wide(__builtin_convertvector(x, f64x8), __builtin_convertvector(e, f64x8));
  return x > 0.0f ? __builtin_convertvector(r, f32x8) : f32x8{};
}

[[gnu::always_inline]] inline f32x8 pow01(f32x8 x, f32x8 e) noexcept {
  const f32x4 x_lo = __builtin_shufflevector(x, x, 0, 1, 2, 3), x_hi = __builtin_shufflevector(x, x, 4, 5, 6, 7);
  const f32x4 e_lo = __builtin_shufflevector(e, e, 0, 1, 2, 3), e_hi = __builtin_shufflevector(e, e, 4, 5, 6, 7);
  const f32x4 lo = __builtin_convertvector(
      pow01_wide(__builtin_convertvector(x_lo, f64x4), __builtin_convertvector(e_lo, f64x4)), f32x4);
  const f32x4 hi = __builtin_convertvector(
      pow01_wide(__builtin_convertvector(x_hi, f64x4), __builtin_convertvector(e_hi, f64x4)), f32x4);
  return x > 0.0f ? __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7) : f32x8{};
}

}  // namespace qor_free_dsp::detail
