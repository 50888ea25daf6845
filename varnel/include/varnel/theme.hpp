// Theme: the palette of everything drawn over the faceplate that is not a control (panels,
// lists, text fields, tooltips). Straight RGBA bytes.
#pragma once

#include <array>
#include <cstdint>

namespace varnel {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend constexpr bool operator==(const Rgba8&, const Rgba8&) = default;
};

struct Theme {
  std::array<Rgba8, 10> colours = {{
      {24, 24, 27, 255},     // 0 panel, list, text-field and tooltip backgrounds
      {220, 220, 220, 90},   // 1 outlines
      {237, 237, 237, 255},  // 2 text, caret, hovered close glyph
      {237, 237, 237, 96},   // 3 dimmed list rows
      {180, 180, 186, 255},  // 4 close glyph at rest
      {255, 255, 255, 18},   // 5 hover highlight
      {226, 38, 46, 150},    // 6 selection
      {255, 107, 96, 255},   // 7 kept with the theme; nothing draws with it
      {255, 255, 255, 14},   // 8 scrollbar track
      {255, 255, 255, 70},   // 9 scrollbar thumb
  }};
  friend constexpr bool operator==(const Theme&, const Theme&) = default;
};

}  // namespace varnel
