// Vector types and bit helpers for the kernels (compiler vector extensions, so the same code
// compiles for SSE2 and, inside target("avx2") or target("avx512f") functions, for AVX2 and
// AVX-512). Private to the module.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace qor_free_dsp::detail {

using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
using f32x8 = float __attribute__((vector_size(32)));
using i32x8 = std::int32_t __attribute__((vector_size(32)));
using f32x16 = float __attribute__((vector_size(64)));
using i32x16 = std::int32_t __attribute__((vector_size(64)));
using u32x16 = std::uint32_t __attribute__((vector_size(64)));

[[gnu::always_inline]] inline i32x8 to_bits(f32x8 x) noexcept { return __builtin_bit_cast(i32x8, x); }
[[gnu::always_inline]] inline f32x8 from_bits(i32x8 x) noexcept { return __builtin_bit_cast(f32x8, x); }
[[gnu::always_inline]] inline i32x16 to_bits(f32x16 x) noexcept { return __builtin_bit_cast(i32x16, x); }
[[gnu::always_inline]] inline f32x16 from_bits(i32x16 x) noexcept { return __builtin_bit_cast(f32x16, x); }

// All lanes `v`; a plain value for scalars. Only for constants: adding to +0 turns -0 into +0.
template <class V, class S>
[[gnu::always_inline]] inline V splat(S v) noexcept {
  if constexpr (std::is_arithmetic_v<V>) {
    return static_cast<V>(v);
  } else {
    return V{} + v;
  }
}

}  // namespace qor_free_dsp::detail
