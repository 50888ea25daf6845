// Face over FreeType: parsing, metrics, kerning and unhinted 8-bit coverage rendering. Each
// face owns its own FreeType library instance, so faces on different threads share nothing.
#include "varnel_text/face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace varnel_text {

namespace {

// The font is part of the program: a parse failure is a build fault, reported the way every
// internal error of the editor is (varnel_text sits below the module that owns internal_error).
[[noreturn]] void stop(std::string_view message) noexcept {
  std::fprintf(stderr, "internal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

// This FreeType build has no error strings (FT_Error_String gives null), so the table comes
// from FreeType's own error list, the way fterrors.h documents.
struct ErrorText {
  int code;
  const char* text;
};
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
constexpr ErrorText kErrors[] =
#include FT_ERRORS_H

std::string describe(FT_Error error) {
  for (const ErrorText& e : kErrors) {
    if (e.text != nullptr && e.code == error) return e.text;
  }
  return "FreeType error " + std::to_string(error);
}

}  // namespace

struct Face::Impl {
  std::vector<std::uint8_t> bytes;  // FreeType reads the font in place for the face's lifetime
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_F26Dot6 set_size = 0;  // the pixel size the face is set to (26.6), 0 before the first


  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

Face::Face(std::span<const std::uint8_t> font, std::uint32_t id) : impl_(std::make_unique<Impl>()), id_(id) {
  const auto fail = [id](const std::string& reason) {
    stop("embedded font " + std::to_string(id) + " won't parse: " + reason);
  };
  impl_->bytes.assign(font.begin(), font.end());
  if (FT_Error e = FT_Init_FreeType(&impl_->library)) fail(describe(e));
  if (FT_Error e = FT_New_Memory_Face(impl_->library, impl_->bytes.data(), static_cast<FT_Long>(impl_->bytes.size()),
                                      0, &impl_->face)) {
    fail(describe(e));
  }
  if (!FT_IS_SCALABLE(impl_->face) || impl_->face->units_per_EM == 0) fail("no scalable outlines");
  if (FT_Select_Charmap(impl_->face, FT_ENCODING_UNICODE) != 0) fail("no Unicode character map");
}

Face::~Face() = default;
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;

float Face::units_per_em() const noexcept { return static_cast<float>(impl_->face->units_per_EM); }

LineMetrics Face::line_metrics(float size) const noexcept {
  const FT_Face f = impl_->face;
  if (f->ascender == 0 && f->descender == 0) return {0.8f * size, -0.2f * size};
  const float k = size / units_per_em();
  return {static_cast<float>(f->ascender) * k, static_cast<float>(f->descender) * k};
}

bool Face::has_kerning() const noexcept { return FT_HAS_KERNING(impl_->face); }

float Face::kerning(char32_t left, char32_t right) const noexcept {
  if (!has_kerning()) return 0.0f;
  const FT_Face f = impl_->face;
  FT_Vector delta{};
  if (FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_UNSCALED, &delta) != 0) {
    return 0.0f;
  }
  return static_cast<float>(delta.x);
}

Glyph Face::rasterise(char32_t ch, float pixels) const {
  const FT_Face f = impl_->face;
  const FT_UInt index = FT_Get_Char_Index(f, ch);  // 0, the missing-glyph outline, when absent
  Glyph glyph;
  // The advance comes from the font units, not the rendered outline: unhinted, exact at every
  // size, so widths scale linearly with the zoom.
  FT_Fixed units = 0;
  if (FT_Get_Advance(f, index, FT_LOAD_NO_SCALE, &units) == 0) {
    glyph.advance = static_cast<float>(units) * pixels / units_per_em();
  }
  if (!(pixels > 0.0f)) return glyph;

  // Sizes are set in 26.6 points at 72 dpi, so one point is one pixel; cached sizes are
  // quarter pixels and thus exact in 26.6.
  const double size26 = std::round(static_cast<double>(pixels) * 64.0);
  if (size26 < 1.0 || size26 > static_cast<double>(0xFFFF) * 64.0) return glyph;  // FreeType's size limit
  if (impl_->set_size != static_cast<FT_F26Dot6>(size26)) {
    if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(size26), 72, 72) != 0) return glyph;
    impl_->set_size = static_cast<FT_F26Dot6>(size26);
  }
  if (FT_Load_Glyph(f, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return glyph;
  if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;

  const FT_Bitmap& bitmap = f->glyph->bitmap;
  glyph.xmin = f->glyph->bitmap_left;
  glyph.ymin = f->glyph->bitmap_top - static_cast<std::int32_t>(bitmap.rows);
  glyph.width = bitmap.width;
  glyph.height = bitmap.rows;
  glyph.coverage.resize(std::size_t{bitmap.width} * bitmap.rows);
  const std::size_t step = static_cast<std::size_t>(std::abs(bitmap.pitch));
  for (std::uint32_t r = 0; r < bitmap.rows; ++r) {
    // A negative pitch means the rows are stored bottom to top.
    const std::uint32_t src_row = bitmap.pitch >= 0 ? r : bitmap.rows - 1 - r;
    const std::uint8_t* src = bitmap.buffer + src_row * step;
    std::copy(src, src + bitmap.width, glyph.coverage.begin() + static_cast<std::ptrdiff_t>(std::size_t{r} * bitmap.width));
  }
  return glyph;
}

}  // namespace varnel_text
