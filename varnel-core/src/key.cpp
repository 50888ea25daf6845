// W3C key names to Key values.
#include "varnel_core/key.hpp"

#include <array>
#include <utility>

namespace varnel_core {

namespace {

// The scalar value when `s` is exactly one well-formed UTF-8 sequence; none otherwise.
// Overlong forms, surrogates and values above U+10FFFF are not scalar values, so a broken
// name can never pose as a character key.
std::optional<char32_t> single_scalar(std::string_view s) noexcept {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    len = 1, c = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07u, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() != len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3Fu);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return c;
}

}  // namespace

std::optional<Key> Key::from_name(std::string_view name) noexcept {
  static constexpr std::array<std::pair<std::string_view, Code>, 13> kNamed{{
      {"Enter", Enter},
      {"Escape", Escape},
      {"Backspace", Backspace},
      {"Delete", Delete},
      {"Tab", Tab},
      {"ArrowUp", ArrowUp},
      {"ArrowDown", ArrowDown},
      {"ArrowLeft", ArrowLeft},
      {"ArrowRight", ArrowRight},
      {"Home", Home},
      {"End", End},
      {"PageUp", PageUp},
      {"PageDown", PageDown},
  }};
  static constexpr std::string_view kModifiers[] = {"Fn", "Alt", "AltGraph", "Meta", "Shift", "Control",
                                                    "CapsLock"};
  for (const auto& [n, code] : kNamed) {
    if (n == name) return Key(code);
  }
  for (std::string_view m : kModifiers) {
    if (m == name) return std::nullopt;
  }
  if (const std::optional<char32_t> c = single_scalar(name)) return from_char(*c);
  return Key(Other);
}

}  // namespace varnel_core
