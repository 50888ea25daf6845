// The badge's 3 x 5 pixel font: squares painted without anti-aliasing, so the badge stays sharp
// at every zoom without a typeface. Main thread.
#include "varnel_text/pixel_font.hpp"

#include "utf8_decode.hpp"

#include <cmath>

namespace varnel_text::text {
namespace {

// Glyphs for '+' (43) .. 'z' (122), indexed by code - 43; rows top to bottom, each a 3-bit
// mask. Unlisted characters (and all capitals: they are folded to small letters) stay blank.
constexpr std::array<std::array<std::uint8_t, 5>, 80> kGlyphs = [] {
  std::array<std::array<std::uint8_t, 5>, 80> g{};
  const auto set = [&g](char ch, std::array<std::uint8_t, 5> rows) { g[static_cast<std::size_t>(ch - 43)] = rows; };
  set('+', {0, 2, 7, 2, 0});
  set('-', {0, 0, 7, 0, 0});
  set('.', {0, 0, 0, 0, 2});
  set('/', {1, 1, 2, 4, 4});
  set('0', {7, 5, 5, 5, 7});
  set('1', {2, 6, 2, 2, 7});
  set('2', {7, 1, 7, 4, 7});
  set('3', {7, 1, 3, 1, 7});
  set('4', {5, 5, 7, 1, 1});
  set('5', {7, 4, 7, 1, 7});
  set('6', {7, 4, 7, 5, 7});
  set('7', {7, 1, 2, 2, 2});
  set('8', {7, 5, 7, 5, 7});
  set('9', {7, 5, 7, 1, 7});
  set(':', {0, 2, 0, 2, 0});
  set('a', {2, 5, 7, 5, 5});
  set('b', {6, 5, 6, 5, 6});
  set('c', {3, 4, 4, 4, 3});
  set('d', {6, 5, 5, 5, 6});
  set('e', {7, 4, 6, 4, 7});
  set('f', {7, 4, 6, 4, 4});
  set('g', {3, 4, 5, 5, 3});
  set('h', {5, 5, 7, 5, 5});
  set('i', {7, 2, 2, 2, 7});
  set('j', {1, 1, 1, 5, 2});
  set('k', {5, 5, 6, 5, 5});
  set('l', {4, 4, 4, 4, 7});
  set('m', {5, 7, 7, 5, 5});
  set('n', {6, 5, 5, 5, 5});
  set('o', {2, 5, 5, 5, 2});
  set('p', {6, 5, 6, 4, 4});
  set('q', {2, 5, 5, 6, 3});
  set('r', {6, 5, 6, 5, 5});
  set('s', {3, 4, 2, 1, 6});
  set('t', {7, 2, 2, 2, 2});
  set('u', {5, 5, 5, 5, 7});
  set('v', {5, 5, 5, 5, 2});
  set('w', {5, 5, 7, 7, 5});
  set('x', {5, 5, 2, 5, 5});
  set('y', {5, 5, 2, 2, 2});
  set('z', {7, 1, 2, 4, 7});
  return g;
}();

// The first pixel index whose centre lies at or right of `edge` (pixel i covers [i, i + 1),
// centre i + 0.5), clamped to [0, limit]; NaN gives 0.
std::uint32_t first_centre_at_or_after(float edge, std::uint32_t limit) noexcept {
  const double v = std::ceil(static_cast<double>(edge) - 0.5);
  if (!(v > 0.0)) return 0;
  if (v >= static_cast<double>(limit)) return limit;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::array<std::uint8_t, 5> pixel_glyph(char32_t ch) noexcept {
  if (ch >= U'A' && ch <= U'Z') ch += U'a' - U'A';
  if (ch < 43 || ch > 43 + 79) return {};
  return kGlyphs[ch - 43];
}

void draw(PixelView target, std::string_view text, Rgba8 colour, const Transform& transform, float x, float y,
          float pixel_size) noexcept {
  if (colour.a == 0 || target.width == 0 || target.height == 0) return;
  // Source-over with whole coverage: premultiply once, then out = src + dst (255 - A) / 255.
  // Rounding both terms keeps every colour byte at or below the alpha byte.
  const std::uint32_t a = colour.a;
  const auto premul = [a](std::uint8_t c) { return (c * a + 127u) / 255u; };
  const std::uint32_t pr = premul(colour.r), pg = premul(colour.g), pb = premul(colour.b);
  const std::uint32_t keep = 255u - a;
  const auto over = [keep](std::uint32_t src, std::uint32_t dst) { return src + (dst * keep + 127u) / 255u; };

  const float p = pixel_size;
  std::size_t i = 0;
  for (std::size_t index = 0; i < text.size(); ++index) {
    const std::array<std::uint8_t, 5> rows = pixel_glyph(detail::next_scalar(text, i));
    const float left = x + static_cast<float>(index) * 4.0f * p;
    // Shared edges are computed once so neighbouring squares neither overlap nor leave gaps.
    std::array<std::uint32_t, 4> cols{};
    for (std::size_t k = 0; k < 4; ++k) {
      const float edge = transform.sx * (left + static_cast<float>(k) * p) + transform.tx;
      cols[k] = first_centre_at_or_after(edge, target.width);
    }
    std::array<std::uint32_t, 6> lines{};
    for (std::size_t k = 0; k < 6; ++k) {
      const float edge = transform.sy * (y + static_cast<float>(k) * p) + transform.ty;
      lines[k] = first_centre_at_or_after(edge, target.height);
    }
    for (std::size_t r = 0; r < 5; ++r) {
      for (std::size_t c = 0; c < 3; ++c) {
        if ((rows[r] & (4u >> c)) == 0) continue;
        for (std::uint32_t py = lines[r]; py < lines[r + 1]; ++py) {
          std::uint32_t* row = target.row(py);
          for (std::uint32_t px = cols[c]; px < cols[c + 1]; ++px) {
            const std::uint32_t d = row[px];
            row[px] = pack_premultiplied(static_cast<std::uint8_t>(over(pr, red_of(d))),
                                         static_cast<std::uint8_t>(over(pg, green_of(d))),
                                         static_cast<std::uint8_t>(over(pb, blue_of(d))),
                                         static_cast<std::uint8_t>(over(a, alpha_of(d))));
          }
        }
      }
    }
  }
}

}  // namespace varnel_text::text
