// x^e for x in [0, 1] and e in [0.1, 10]: the two powers of the crush curve, in single
// precision. log2 x = k + log2 c + log2(1 + z) with c the centre of x's eighth of an octave (cut
// from x's significand; 1 / c and log2 c from 8-entry tables, one register permute each),
// |z| < 1/16; the large products e k and e log2 c are
// formed exactly by splitting e into two 12-bit halves, so that only small terms carry rounding.
// Bound about 5e-7 relative error (2.3e-7 measured over 8 million inputs by the test). One
// template serves the scalar curve and the vector kernels, lane for lane the same arithmetic.
// Private to the module.
#pragma once

#include <cstdint>
#include <type_traits>

#include "simd.hpp"

namespace qor_free_dsp::detail {

// Per eighth j of the octave [1, 2): 1 / c_j (rounded), and log2 c_j as a 12-bit head plus a
// tail, c_j = 1 + (2j + 1) / 16.
alignas(32) inline constexpr float kPowRecip[8] = {0x1.e1e1e2p-1f, 0x1.af286cp-1f, 0x1.861862p-1f, 0x1.642c86p-1f,
                                                   0x1.47ae14p-1f, 0x1.2f684cp-1f, 0x1.1a7b96p-1f, 0x1.084210p-1f};
alignas(32) inline constexpr float kPowLogHead[8] = {0x1.664p-4f, 0x1.fbcp-3f, 0x1.91cp-2f, 0x1.0c2p-1f,
                                                     0x1.49ap-1f, 0x1.828p-1f, 0x1.b74p-1f, 0x1.e88p-1f};
alignas(32) inline constexpr float kPowLogTail[8] = {-0x1.20a6dep-21f, 0x1.6b9026p-19f, -0x1.15db84p-16f,
                                                     -0x1.f5fe54p-14f, 0x1.e12f34p-15f, 0x1.3ab7cep-18f,
                                                     0x1.291eaap-14f,  0x1.8d66c4p-14f};

[[gnu::always_inline]] inline std::int32_t to_bits(float x) noexcept { return __builtin_bit_cast(std::int32_t, x); }
[[gnu::always_inline]] inline float from_bits(std::int32_t x) noexcept { return __builtin_bit_cast(float, x); }
[[gnu::always_inline]] inline float lookup(const float (&table)[8], std::int32_t j) noexcept { return table[j]; }
[[gnu::always_inline]] inline f32x8 lookup(const float (&table)[8], i32x8 j) noexcept {
  f32x8 t;
  __builtin_memcpy(&t, table, sizeof t);
#if defined(__clang__)
  // No variable shuffle builtin: pick by the index bits (the same values, more operations).
  const f32x8 even = __builtin_shufflevector(t, t, 0, 0, 2, 2, 4, 4, 6, 6);
  const f32x8 odd = __builtin_shufflevector(t, t, 1, 1, 3, 3, 5, 5, 7, 7);
  f32x8 r{};
  for (int pair = 0; pair < 4; ++pair) {
    const f32x8 value = (j & 1) != 0 ? f32x8{} + odd[2 * pair] : f32x8{} + even[2 * pair];
    r = (j >> 1) == pair ? value : r;
  }
  return r;
#else
  return __builtin_shuffle(t, j);  // one vpermps with AVX2
#endif
}
[[gnu::always_inline]] inline f32x16 lookup(const float (&table)[8], i32x16 j) noexcept {
#if defined(__clang__)
  f32x16 r{};
  for (int e = 0; e < 8; ++e) r = j == e ? f32x16{} + table[e] : r;
  return r;
#else
  f32x8 half;
  __builtin_memcpy(&half, table, sizeof half);
  // j is in 0..7, so only the first half of the doubled table is ever picked.
  const f32x16 t = __builtin_shufflevector(half, half, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
  return __builtin_shuffle(t, j);  // one vpermps with AVX-512
#endif
}
[[gnu::always_inline]] inline float to_float(std::int32_t x) noexcept { return static_cast<float>(x); }
[[gnu::always_inline]] inline f32x8 to_float(i32x8 x) noexcept { return __builtin_convertvector(x, f32x8); }
[[gnu::always_inline]] inline f32x16 to_float(i32x16 x) noexcept { return __builtin_convertvector(x, f32x16); }
[[gnu::always_inline]] inline std::int32_t to_int(float x) noexcept { return static_cast<std::int32_t>(x); }
[[gnu::always_inline]] inline i32x8 to_int(f32x8 x) noexcept { return __builtin_convertvector(x, i32x8); }
[[gnu::always_inline]] inline i32x16 to_int(f32x16 x) noexcept { return __builtin_convertvector(x, i32x16); }

// The middle of pow01, shared with the AVX-512 columns' form: from x = 2^k m (kf = k as a float,
// m in [1, 2), j the eighth of the octave m lies in) and the exponent e to x^e = p 2^whole, with
// whole an integer and p in about [0.7, 1.42].
template <class F, class I>
[[gnu::always_inline]] inline void pow01_parts(F m, I j, F kf, F e, F& whole, F& p) noexcept {
  // Adding 1.5 * 2^23 rounds a float of magnitude below 2^22 to an integer.
  constexpr float kRound = 0x1.8p23f;
  // c_j is m with its fraction cut after the eighth's three bits and a 1 put in the next: two
  // bit operations, shorter than the table permute they replace (the power's chain runs through
  // m - c).
  const F c = from_bits((to_bits(m) & static_cast<std::int32_t>(0xfff00000u)) | 0x00080000);
  const F z = (m - c) * lookup(kPowRecip, j);  // m - c is exact; |z| < 1/16

  // log2(1 + z), series to z^7.
  constexpr float p1 = 0x1.715476p+0f, p2 = -0x1.715476p-1f, p3 = 0x1.ec709ep-2f, p4 = -0x1.715476p-2f,
                  p5 = 0x1.2776c6p-2f, p6 = -0x1.ec709ep-3f, p7 = 0x1.a61762p-3f;
  const F z2 = z * z;
  const F z4 = z2 * z2;
  const F log1p = z * (((z * p2 + p1) + z2 * (z * p4 + p3)) + z4 * ((z * p6 + p5) + z2 * p7));

  // y = e k + e head + e (tail + log1p). e = e_hi + e_lo with 12 significant bits each, so
  // e_hi k, e_lo k, e_hi head and e_lo head are all exact.
  const F e_hi = from_bits(to_bits(e) & static_cast<std::int32_t>(0xfffff000u));
  const F e_lo = e - e_hi;
  const F head = lookup(kPowLogHead, j);
  const F a = e_hi * kf;
  const F ch = e_hi * head;
  const F n = ((a + ch) + kRound) - kRound;
  const F s = ((a - n) + ch) + ((e_lo * kf + e_lo * head) + e * (lookup(kPowLogTail, j) + log1p));
  const F n2 = (s + kRound) - kRound;
  const F r = s - n2;  // exact, in [-0.5, 0.5]
  whole = n + n2;

  // 2^r = e^(r ln2): Taylor to degree 7.
  constexpr float c1 = 0x1.62e430p-1f, c2 = 0x1.ebfbe0p-3f, c3 = 0x1.c6b08ep-5f, c4 = 0x1.3b2ab6p-7f,
                  c5 = 0x1.5d87fep-10f, c6 = 0x1.430912p-13f, c7 = 0x1.ffcbfcp-17f;
  const F r2 = r * r;
  const F r4 = r2 * r2;
  p = ((r * c1 + 1.0f) + r2 * (r * c3 + c2)) + r4 * ((r * c5 + c4) + r2 * (r * c7 + c6));
}

// F is float, f32x8 or f32x16.
template <class F>
[[gnu::always_inline]] inline F pow01(F x, F e) noexcept {
  // x = 2^k m, m in [1, 2); a subnormal x is scaled up by 2^24 first.
  const auto tiny = x < 0x1p-126f;
  const F xs = tiny ? x * 0x1p24f : x;
  const auto b = to_bits(xs);
  const auto k = ((b >> 23) & 0xff) - (tiny ? splat<decltype(b)>(127 + 24) : splat<decltype(b)>(127));
  const auto j = (b >> 20) & 7;
  const F m = from_bits((b & 0x7fffff) | 0x3f800000);
  F whole, p;
  pow01_parts(m, j, to_float(k), e, whole, p);
  // 2^whole as a float; below 2^-126 the result is flushed (at most FLT_MIN away).
  const auto normal = whole >= -126.0f;
  const F two_n = from_bits((to_int(normal ? whole : splat<F>(0.0f)) + 127) << 23);
  const F result = normal ? p * two_n : splat<F>(0.0f);
  return x > 0.0f ? (x == 1.0f ? splat<F>(1.0f) : result) : splat<F>(0.0f);
}

}  // namespace qor_free_dsp::detail
