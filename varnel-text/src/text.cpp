// The glyph cache and text drawing: placement on whole pixels, clipping, colour quantisation
// and an integer coverage blend into premultiplied pixels. Main thread.
#include "varnel_text/text.hpp"

#include "utf8_decode.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnel_text {

namespace {

// Far inside the i64 range, so adding glyph offsets and bitmap sizes cannot overflow.
constexpr double kCoordLimit = 1.0e15;

// Rounds half away from zero, saturating; NaN gives 0.
std::int64_t round_saturated(float v) noexcept {
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(static_cast<double>(v)), -kCoordLimit, kCoordLimit));
}

std::int64_t ceil_saturated(float v) noexcept {
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::ceil(static_cast<double>(v)), -kCoordLimit, kCoordLimit));
}

// A colour component scaled by alpha, kept in 0..1; a non-finite product (inf x 0) becomes 0.
float premultiply(float c, float a) noexcept {
  const float m = c * a;
  if (!std::isfinite(m)) return 0.0f;
  return std::clamp(m, 0.0f, 1.0f);
}

// component x 255 + 0.5, limited to 0..255 and truncated (NaN gives 0).
std::uint32_t to_byte(float c) noexcept {
  const float v = c * 255.0f + 0.5f;
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint32_t>(v);
}

struct SourceBytes {
  std::uint32_t r, g, b, a;
};

SourceBytes quantise(const Rgba& c) noexcept {
  float r = c.r, g = c.g, b = c.b;
  if (c.a != 1.0f) r = premultiply(r, c.a), g = premultiply(g, c.a), b = premultiply(b, c.a);
  return {to_byte(r), to_byte(g), to_byte(b), to_byte(c.a)};
}

// Coverage k of the premultiplied source over the destination word. Each term is rounded on
// its own; the final limits keep the word premultiplied (no colour byte above alpha) even for
// a destination that was not.
std::uint32_t blend(std::uint32_t k, const SourceBytes& src, std::uint32_t dst) noexcept {
  const std::uint32_t s = (k * src.a + 127u) / 255u;
  const std::uint32_t keep = 255u - s;
  const std::uint32_t a = std::min(s + (alpha_of(dst) * keep + 127u) / 255u, 255u);
  const auto channel = [&](std::uint32_t source, std::uint32_t d) {
    const std::uint32_t c = std::min((k * source + 127u) / 255u + (d * keep + 127u) / 255u, 255u);
    return static_cast<std::uint8_t>(std::min(c, a));
  };
  return pack_premultiplied(channel(src.r, red_of(dst)), channel(src.g, green_of(dst)), channel(src.b, blue_of(dst)),
                            static_cast<std::uint8_t>(a));
}

}  // namespace

std::size_t Text::KeyHash::operator()(const Key& k) const noexcept {
  const std::uint64_t packed = (std::uint64_t{k.ch} << 32) | k.size;
  // Face ids are few and small; spreading them keeps faces apart without a second lookup.
  return static_cast<std::size_t>(packed ^ (std::uint64_t{k.face} * 0x9E3779B97F4A7C15ull));
}

std::uint32_t Text::size_key(float pixels) noexcept {
  const float quarters = std::round(pixels * 4.0f);
  if (!(quarters > 0.0f)) return 0;
  if (quarters >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(quarters);
}

const Glyph& Text::glyph(const Face& face, char32_t ch, float pixels) {
  const Key key{ch, face.id(), size_key(pixels)};
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  return glyphs_.emplace(key, face.rasterise(ch, static_cast<float>(static_cast<double>(key.size) / 4.0)))
      .first->second;
}

float Text::width(const Face& face, std::string_view text, float size, float scale) {
  const float pixels = size * scale;
  const bool kerned = face.has_kerning();
  const float kern_scale = pixels / face.units_per_em();
  float total = 0.0f;
  char32_t previous = 0;
  bool first = true;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t ch = detail::next_scalar(text, i);
    if (kerned && !first) total += face.kerning(previous, ch) * kern_scale;
    total += glyph(face, ch, pixels).advance;
    previous = ch;
    first = false;
  }
  return text.empty() ? 0.0f : total / scale;
}

float Text::draw_clipped(PixelView target, std::string_view text, const TextStyle& style, const Transform& transform,
                         float x, float baseline_y, std::optional<ClipEdges> clip) {
  const float sx = transform.sx, sy = transform.sy, tx = transform.tx, ty = transform.ty;
  const float pixels = style.size * sx;
  float pen = x * sx + tx;
  // The editor's transforms are uniform, so sx serves for the baseline too.
  const std::int64_t baseline = round_saturated(baseline_y * sx + ty);

  std::int64_t c0 = 0, c1 = target.width, r0 = 0, r1 = target.height;
  if (clip) {
    c0 = std::max<std::int64_t>(round_saturated(clip->left * sx + tx), 0);
    c1 = std::min<std::int64_t>(round_saturated(clip->right * sx + tx), target.width);
    r0 = std::max<std::int64_t>(round_saturated(clip->top * sy + ty), 0);
    r1 = std::min<std::int64_t>(round_saturated(clip->bottom * sy + ty), target.height);
  }
  const SourceBytes src = quantise(style.colour);
  // Text wholly above or below the clip rows is only measured.
  const std::int64_t reach = ceil_saturated(pixels);
  const bool paints = baseline - reach < r1 && r0 < baseline + reach && c0 < c1;

  const Face& face = style.face;
  const bool kerned = face.has_kerning();
  const float kern_scale = pixels / face.units_per_em();
  char32_t previous = 0;
  bool first = true;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t ch = detail::next_scalar(text, i);
    if (kerned && !first) pen += face.kerning(previous, ch) * kern_scale;
    const Glyph& g = glyph(face, ch, pixels);
    if (paints && g.width > 0) {
      const std::int64_t left = round_saturated(pen) + g.xmin;
      const std::int64_t top = baseline - g.ymin - std::int64_t{g.height};
      const std::int64_t col_begin = std::max(left, c0), col_end = std::min(left + std::int64_t{g.width}, c1);
      const std::int64_t row_begin = std::max(top, r0), row_end = std::min(top + std::int64_t{g.height}, r1);
      for (std::int64_t row = row_begin; row < row_end; ++row) {
        const std::uint8_t* coverage = g.coverage.data() + static_cast<std::size_t>(row - top) * g.width;
        std::uint32_t* out = target.row(static_cast<std::uint32_t>(row));
        for (std::int64_t col = col_begin; col < col_end; ++col) {
          const std::uint32_t k = coverage[col - left];
          if (k == 0) continue;
          out[col] = blend(k, src, out[col]);
        }
      }
    }
    pen += g.advance;
    previous = ch;
    first = false;
  }
  return (pen - tx) / sx;
}

}  // namespace varnel_text
