// Walks UTF-8 text one Unicode scalar value at a time, for the text and pixel-font routines.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel_text::detail {

// Decodes the scalar value starting at s[i] and advances i past it. A byte that does not start
// a well-formed sequence becomes U+FFFD and is skipped alone, so every byte is consumed once.
inline char32_t next_scalar(std::string_view s, std::size_t& i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  char32_t value = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, value = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, value = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, value = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  }
  bool ok = len != 0 && i + len <= s.size() && byte(i + 1) >= lo && byte(i + 1) <= hi;
  for (std::size_t k = 1; ok && k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) ok = false;
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  if (!ok) {
    ++i;
    return U'\uFFFD';
  }
  i += len;
  return value;
}

}  // namespace varnel_text::detail
