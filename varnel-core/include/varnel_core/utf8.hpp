// UTF-8 helpers for text that crosses a trust boundary (saved state, files, the clipboard).
// Any thread; pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel_core {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when none starts there.
inline std::size_t utf8_sequence_length(std::string_view s, std::size_t i) noexcept {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 == 0xE0) {
    len = 3, lo = 0xA0;  // no overlong forms
  } else if (b0 >= 0xE1 && b0 <= 0xEC) {
    len = 3;
  } else if (b0 == 0xED) {
    len = 3, hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xEE && b0 <= 0xEF) {
    len = 3;
  } else if (b0 == 0xF0) {
    len = 4, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    len = 4;
  } else if (b0 == 0xF4) {
    len = 4, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return len;
}

inline bool is_valid_utf8(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Decodes bytes as UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
inline std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_sequence_length(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    out.append("\xEF\xBF\xBD");
    // Skip the lead byte and any continuation bytes that could still have belonged to it.
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    std::size_t expect = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 1;
    std::size_t k = 1;
    while (k < expect && i + k < s.size()) {
      // A prefix of a valid sequence is one subpart; stop at the first byte that breaks it.
      std::string candidate(s.substr(i, k + 1));
      candidate.append(expect - k - 1, '\x80');
      if (utf8_sequence_length(candidate, 0) == 0) break;
      ++k;
    }
    i += k;
  }
  return out;
}

// The longest prefix of at most `max_bytes` bytes that does not split a character.
inline std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes) noexcept {
  if (s.size() <= max_bytes) return s;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<std::uint8_t>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// `s` without the byte-order mark (U+FEFF) that some editors put at the start of a UTF-8 file.
inline std::string_view without_bom(std::string_view s) noexcept {
  return s.starts_with("\xEF\xBB\xBF") ? s.substr(3) : s;
}

// ---- Unicode white space ----

inline bool is_ascii_space(char ch) noexcept { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// Byte length of the Unicode White_Space character (U+0009-000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000) that `t` starts with (UTF-8), or 0.
inline std::size_t leading_space_len(std::string_view t) noexcept {
  if (t.empty()) return 0;
  if (is_ascii_space(t[0])) return 1;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  if (t.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (t.size() < 3) return 0;
  const unsigned c0 = b(0), c1 = b(1), c2 = b(2);
  const bool space3 = (c0 == 0xE1 && c1 == 0x9A && c2 == 0x80) ||                    // U+1680
                      (c0 == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) ||   // U+2000..200A
                                                    c2 == 0xA8 || c2 == 0xA9 ||     // U+2028, U+2029
                                                    c2 == 0xAF)) ||                 // U+202F
                      (c0 == 0xE2 && c1 == 0x81 && c2 == 0x9F) ||                   // U+205F
                      (c0 == 0xE3 && c1 == 0x80 && c2 == 0x80);                     // U+3000
  return space3 ? 3 : 0;
}

// Byte length of the Unicode White_Space character that `t` ends with (UTF-8), or 0.
inline std::size_t trailing_space_len(std::string_view t) noexcept {
  for (std::size_t n = 1; n <= 3 && n <= t.size(); ++n) {
    if (leading_space_len(t.substr(t.size() - n)) == n) return n;
  }
  return 0;
}

inline std::string_view trim_start(std::string_view t) noexcept {
  while (std::size_t n = leading_space_len(t)) t.remove_prefix(n);
  return t;
}

inline std::string_view trim(std::string_view t) noexcept {
  t = trim_start(t);
  while (std::size_t n = trailing_space_len(t)) t.remove_suffix(n);
  return t;
}

// Appends the UTF-8 form of a code point (callers pass valid scalar values).
inline void append_utf8(std::string& out, char32_t c) {
  const auto byte = [&](char32_t v) { out.push_back(static_cast<char>(static_cast<std::uint8_t>(v))); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F));
  }
}

}  // namespace varnel_core
