// Theme: the palette of everything drawn over the faceplate that is not a control (panels,
// lists, text fields, tooltips), the thread's current theme, and the close button every panel
// shares. Straight RGBA bytes. Main thread (the current theme is per thread).
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_text/pixels.hpp"
#include "varnel_text/text.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace varnel {

using Rgba8 = varnel_text::Rgba8;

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

namespace theme {

// The thread's current theme: the defaults until `with` makes another one current.
const Theme& current() noexcept;

// Colour `index` (0..9) of the current theme, for the rasteriser and for text.
varnel_core::Color color(std::size_t index) noexcept;
varnel_text::Rgba text_color(std::size_t index) noexcept;

namespace detail {
// Makes a theme current for its lifetime and restores the previous one after, also when the
// scope is left by an exception.
class Scope {
 public:
  explicit Scope(const Theme& theme) noexcept;
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Theme previous_;
};
}  // namespace detail

// Runs `callback` with `theme` current and returns its result; the previous theme is current
// again afterwards, however the callback ends.
template <typename Callback>
decltype(auto) with(const Theme& theme, Callback&& callback) {
  const detail::Scope scope(theme);
  return std::forward<Callback>(callback)();
}

// The close button of panels and dialogs: a hover background and an x glyph whose half-size is
// 20 % of the shorter side, never below 2.5 units.
void draw_close(varnel_core::PixelView target, const varnel_core::Rect& rect, bool hovered,
                const varnel_core::Transform& transform);

}  // namespace theme

}  // namespace varnel
