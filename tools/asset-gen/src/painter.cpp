// Drawing helpers of the art generator. Everything here must give the same bytes on every run:
// no clocks, no unseeded randomness, integer blurs.
#include "painter.hpp"

#include <cairo-ft.h>
#include <png.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace asset_gen {

void fail(const std::string& message) {
  std::fprintf(stderr, "asset-gen: %s\n", message.c_str());
  std::exit(1);
}

double hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) noexcept {
  // A small integer mix (lowbias32 by Chris Wellons) over the packed position.
  std::uint32_t h = x * 0x9e3779b9u ^ (y + 0x7f4a7c15u) * 0x85ebca6bu ^ seed * 0xc2b2ae35u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return static_cast<double>(h) / 4294967295.0;
}

Font::Font(const std::string& path) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) fail("cannot start FreeType");
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) fail(path + ": cannot load the font");
  library_ = library;
  ft_face_ = face;
  face_ = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(face_) != CAIRO_STATUS_SUCCESS) fail(path + ": cairo cannot use the font");
}

Font::~Font() {
  cairo_font_face_destroy(face_);
  FT_Done_Face(static_cast<FT_Face>(ft_face_));
  FT_Done_FreeType(static_cast<FT_Library>(library_));
}

Painter::Painter(double width, double height, double scale)
    : scale_(scale),
      pixel_width_(static_cast<int>(std::lround(width * scale))),
      pixel_height_(static_cast<int>(std::lround(height * scale))) {
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixel_width_, pixel_height_);
  cr_ = cairo_create(surface_);
  cairo_scale(cr_, scale, scale);
  // Unhinted outlines and linear metrics: text keeps its proportions at every scale, and the
  // result does not depend on a hinting engine's version quirks.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

Painter::~Painter() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

double Painter::edge(double v) const noexcept { return std::round(v * scale_) / scale_; }

void Painter::set(Colour c) const noexcept { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }

void Painter::fill_box(double x, double y, double w, double h, Colour c) const {
  const double x0 = edge(x), y0 = edge(y), x1 = edge(x + w), y1 = edge(y + h);
  cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
  set(c);
  cairo_fill(cr_);
}

void Painter::hline(double x0, double x1, double y, Colour c) const {
  fill_box(x0, std::floor(y * scale_) / scale_, x1 - x0, hairline(), c);
}

void Painter::rounded_box(double x, double y, double w, double h, double radius, double inset) const {
  const double d = inset / scale_;
  const double x0 = edge(x) + d, y0 = edge(y) + d, x1 = edge(x + w) - d, y1 = edge(y + h) - d;
  const double r = std::clamp(radius - d, 0.0, std::min(x1 - x0, y1 - y0) / 2.0);
  constexpr double kQuarter = std::numbers::pi / 2.0;
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, x1 - r, y0 + r, r, -kQuarter, 0.0);
  cairo_arc(cr_, x1 - r, y1 - r, r, 0.0, kQuarter);
  cairo_arc(cr_, x0 + r, y1 - r, r, kQuarter, 2.0 * kQuarter);
  cairo_arc(cr_, x0 + r, y0 + r, r, 2.0 * kQuarter, 3.0 * kQuarter);
  cairo_close_path(cr_);
}

double Painter::text_width(std::string_view s, double size, double tracking) const {
  if (font_ == nullptr) fail("text drawn before a font was set");
  cairo_set_font_face(cr_, font_->face());
  cairo_set_font_size(cr_, size);
  const std::string z(s);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, z.c_str(), &extents);
  // Labels are ASCII, so one byte is one glyph.
  return extents.x_advance + tracking * static_cast<double>(s.size() > 0 ? s.size() - 1 : 0);
}

double Painter::text(std::string_view s, double x, double baseline, double size, double tracking, Align align,
                     Colour c) const {
  const double width = text_width(s, size, tracking);
  double left = x;
  if (align == Align::Centre) left = x - width / 2.0;
  if (align == Align::Right) left = x - width;
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  const std::string z(s);
  if (cairo_scaled_font_text_to_glyphs(font, left, baseline, z.c_str(), static_cast<int>(z.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
    fail("cannot lay out \"" + z + "\"");
  // Capital labels read better spaced out; tracking is added after every glyph but the last.
  for (int i = 0; i < count; ++i) glyphs[i].x += tracking * static_cast<double>(i);
  set(c);
  cairo_show_glyphs(cr_, glyphs, count);
  cairo_glyph_free(glyphs);
  return width;
}

namespace {

// One pass of a box blur of radius `r` along rows (`stride` 1) or columns, in integers so
// every run gives the same bytes.
void box_pass(std::vector<std::uint8_t>& a, int width, int height, int r, bool rows) {
  const int lines = rows ? height : width;
  const int length = rows ? width : height;
  const int step = rows ? 1 : width;
  const int window = 2 * r + 1;
  std::vector<int> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    const int base = rows ? l * width : l;
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = a[static_cast<std::size_t>(base + i * step)];
    const auto at = [&](int i) { return (i < 0 || i >= length) ? 0 : line[static_cast<std::size_t>(i)]; };
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i);
    for (int i = 0; i < length; ++i) {
      a[static_cast<std::size_t>(base + i * step)] = static_cast<std::uint8_t>((sum + window / 2) / window);
      sum += at(i + r + 1) - at(i - r);
    }
  }
}

}  // namespace

void Painter::shadow(const std::function<void(cairo_t*)>& shape, double dx, double dy, double radius,
                     Colour c) const {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, pixel_width_, pixel_height_);
  cairo_t* m = cairo_create(mask);
  cairo_scale(m, scale_, scale_);
  cairo_translate(m, dx, dy);
  shape(m);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  cairo_fill(m);
  cairo_destroy(m);
  cairo_surface_flush(mask);

  // Three box passes each way approximate a gaussian of about the given radius.
  const int r = std::max(1, static_cast<int>(std::lround(radius * scale_ / 2.0)));
  const int stride = cairo_image_surface_get_stride(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  std::vector<std::uint8_t> a(static_cast<std::size_t>(pixel_width_) * static_cast<std::size_t>(pixel_height_));
  for (int y = 0; y < pixel_height_; ++y)
    for (int x = 0; x < pixel_width_; ++x)
      a[static_cast<std::size_t>(y * pixel_width_ + x)] = data[y * stride + x];
  for (int pass = 0; pass < 3; ++pass) {
    box_pass(a, pixel_width_, pixel_height_, r, true);
    box_pass(a, pixel_width_, pixel_height_, r, false);
  }
  for (int y = 0; y < pixel_height_; ++y)
    for (int x = 0; x < pixel_width_; ++x)
      data[y * stride + x] = a[static_cast<std::size_t>(y * pixel_width_ + x)];
  cairo_surface_mark_dirty(mask);

  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  set(c);
  cairo_mask_surface(cr_, mask, 0, 0);
  cairo_restore(cr_);
  cairo_surface_destroy(mask);
}

void Painter::brush(double strength, double streak, std::uint32_t seed) const {
  cairo_surface_t* noise = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixel_width_, pixel_height_);
  const int stride = cairo_image_surface_get_stride(noise);
  unsigned char* data = cairo_image_surface_get_data(noise);
  // Streaks keep their logical length at every scale.
  const auto length = static_cast<std::uint32_t>(std::max(1L, std::lround(streak * scale_)));
  for (int y = 0; y < pixel_height_; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < pixel_width_; ++x) {
      const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
      // Value noise stretched along x, fresh on every row. It changes slowly along a row, so
      // PNG's row filters still compress it well (per-pixel grain would not).
      const std::uint32_t cell = ux / length;
      const double t = static_cast<double>(ux % length) / static_cast<double>(length);
      const double a = hash01(cell, uy, seed), b = hash01(cell + 1, uy, seed);
      const double v = 2.0 * (a + (b - a) * t * t * (3.0 - 2.0 * t)) - 1.0;
      const auto alpha = static_cast<std::uint32_t>(std::lround(std::fabs(v) * strength * 255.0));
      const std::uint32_t grey = v > 0.0 ? alpha : 0;  // premultiplied white or black
      row[x] = alpha << 24 | grey << 16 | grey << 8 | grey;
    }
  }
  cairo_surface_mark_dirty(noise);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_source_surface(cr_, noise, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(noise);
}

void Painter::write_png(const std::string& path) const {
  cairo_surface_flush(surface_);
  // Our own writer rather than cairo's: cairo drops the alpha channel of opaque images, and
  // every embedded image is 8-bit RGBA whatever it shows. No time or text chunks, so the
  // bytes depend on the pixels alone.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail(path + ": cannot create");
  // libpng's errors end the program here, so it never needs to jump back.
  const auto on_error = [](png_structp, png_const_charp message) { fail(std::string("libpng: ") + message); };
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) fail(path + ": cannot start libpng");
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixel_width_), static_cast<png_uint_32>(pixel_height_), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  std::vector<png_byte> row(static_cast<std::size_t>(pixel_width_) * 4);
  for (int y = 0; y < pixel_height_; ++y) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < pixel_width_; ++x) {
      // cairo keeps premultiplied 0xAARRGGBB words; PNG wants straight R, G, B, A bytes.
      const std::uint32_t w = words[x];
      const std::uint32_t a = w >> 24;
      png_byte* out = &row[static_cast<std::size_t>(x) * 4];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = w >> (16 - 8 * c) & 0xffu;
        out[c] = static_cast<png_byte>(a == 0 ? 0 : std::min(255u, (v * 255u + a / 2) / a));
      }
      out[3] = static_cast<png_byte>(a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) fail(path + ": cannot write");
}

}  // namespace asset_gen
