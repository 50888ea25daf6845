// Face: a parsed TrueType font (the editor embeds Jost* Medium) with its metrics, kerning and
// glyph rasterisation into 8-bit coverage. Each face belongs to one thread (the editor's main
// thread); its rasteriser state is not shared.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace varnel_text {

// The embedded Jost* Medium font file, generated into the library at build time.
std::span<const std::uint8_t> jost_medium_bytes() noexcept;

// Ascent above and descent below the baseline in the caller's units (descent is negative).
struct LineMetrics {
  float ascent = 0.0f;
  float descent = 0.0f;
  friend constexpr bool operator==(const LineMetrics&, const LineMetrics&) = default;
};

// One rasterised glyph. Offsets are from the pen position on the baseline, y up: the bitmap's
// left column is xmin, its bottom row ymin above the baseline (negative below).
struct Glyph {
  std::int32_t xmin = 0;
  std::int32_t ymin = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float advance = 0.0f;               // pixels, unhinted
  std::vector<std::uint8_t> coverage; // width x height bytes, rows top to bottom
};

class Face {
 public:
  // Parses `font` (copied) as face 0. Fonts are embedded, so one that will not parse is a build
  // fault: the program stops with "embedded font {id} won't parse: {reason}".
  Face(std::span<const std::uint8_t> font, std::uint32_t id);
  ~Face();
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // Distinguishes faces in a glyph cache.
  std::uint32_t id() const noexcept { return id_; }
  float units_per_em() const noexcept;
  // The font's ascender and descender scaled to `size`; (0.8, -0.2) x size for a font without
  // horizontal line metrics.
  LineMetrics line_metrics(float size) const noexcept;
  // True when the font carries a (legacy) kerning table; Jost* has none.
  bool has_kerning() const noexcept;
  // The pair's horizontal kerning in font units; 0 without a kerning table.
  float kerning(char32_t left, char32_t right) const noexcept;
  // Renders `ch` (the font's missing-glyph outline when it has none) at `pixels` per em without
  // hinting. A size the rasteriser refuses (0, huge) gives an empty bitmap with the advance.
  Glyph rasterise(char32_t ch, float pixels) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint32_t id_ = 0;
};

}  // namespace varnel_text
