// The built-in 3 x 5 pixel font of the build badge: no typeface, no anti-aliasing, ASCII from
// '+' to 'z' (capitals drawn as small letters). Main thread (draws into a caller's buffer).
#pragma once

#include "varnel_text/pixels.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace varnel_text::text {

// The five row masks of `ch` (top row first; bit 4 left column, 2 middle, 1 right), all zero
// for characters without a glyph.
std::array<std::uint8_t, 5> pixel_glyph(char32_t ch) noexcept;

// Draws `text` with its top-left corner at logical (x, y): the i-th character (UTF-8 scalar
// values, counted whether drawn or not) starts at x + 4 i p, each set glyph bit is a p x p
// square. Painted source-over in the straight colour `colour`, whole pixels only (a pixel is
// painted when its centre lies in a square). Only the transform's scale and translation are
// used: the editor never shears.
void draw(PixelView target, std::string_view text, Rgba8 colour, const Transform& transform, float x, float y,
          float pixel_size) noexcept;

}  // namespace varnel_text::text
