// Drawing helpers of the art generator: a cairo image at one scale with pixel-snapped
// hairlines, Jost text with tracking, blurred shadows and a seeded brushed finish.
// Single-threaded tool.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace asset_gen {

// Straight (not premultiplied) RGBA, components 0..1.
struct Colour {
  double r = 0.0, g = 0.0, b = 0.0, a = 1.0;
};
// From 0-255 components; alpha 0..1.
constexpr Colour rgb(int r, int g, int b, double a = 1.0) {
  return {r / 255.0, g / 255.0, b / 255.0, a};
}
constexpr Colour with_alpha(Colour c, double a) { return {c.r, c.g, c.b, a}; }
// Linear mix: t = 0 gives `a`, 1 gives `b`.
constexpr Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// A gradient stop in a straight colour.
inline void add_stop(cairo_pattern_t* pattern, double offset, Colour c) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
}

// The Jost face, loaded once from the vendored file and shared by every image.
class Font {
 public:
  // Stops the program with a message when the file cannot be loaded as a font.
  explicit Font(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  cairo_font_face_t* face() const noexcept { return face_; }

 private:
  void* library_ = nullptr;  // FT_Library, kept opaque so callers need no FreeType headers
  void* ft_face_ = nullptr;  // FT_Face
  cairo_font_face_t* face_ = nullptr;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

enum class Align { Left, Centre, Right };

// One image being drawn: `width` x `height` logical units at `scale` physical pixels per unit.
// Coordinates given to every helper are logical; the context's matrix carries the scale.
class Painter {
 public:
  Painter(double width, double height, double scale);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  cairo_t* cr() const noexcept { return cr_; }
  double scale() const noexcept { return scale_; }
  int pixel_width() const noexcept { return pixel_width_; }
  int pixel_height() const noexcept { return pixel_height_; }

  // The nearest physical pixel edge, in logical units: boxes with snapped edges stay crisp.
  double edge(double v) const noexcept;
  // One physical pixel in logical units.
  double hairline() const noexcept { return 1.0 / scale_; }

  void set(Colour c) const noexcept;
  // A box whose edges are snapped to physical pixels.
  void fill_box(double x, double y, double w, double h, Colour c) const;
  // A one-pixel line at the physical row holding `y`.
  void hline(double x0, double x1, double y, Colour c) const;
  // A rounded rectangle path with pixel-snapped edges; `inset` is in physical pixels, so
  // inset 0.5 traces the centres of the outermost pixels (for a crisp one-pixel outline).
  void rounded_box(double x, double y, double w, double h, double radius, double inset = 0.0) const;

  // Text in Jost at `size` logical units with `tracking` extra units after each letter.
  // (x, baseline) is the left end, the centre or the right end by `align`; returns the width.
  double text(std::string_view s, double x, double baseline, double size, double tracking, Align align,
              Colour c) const;
  double text_width(std::string_view s, double size, double tracking) const;
  void set_font(const Font& font) noexcept { font_ = &font; }

  // A soft shadow: `shape` adds a path (logical units) that is filled, blurred by `radius`
  // logical units, moved by (dx, dy) and painted in `c` under whatever comes next.
  void shadow(const std::function<void(cairo_t*)>& shape, double dx, double dy, double radius, Colour c) const;

  // A brushed finish over the current clip: each physical pixel is lightened or darkened by
  // up to `strength` (alpha of white or black) along horizontal streaks of about `streak`
  // logical units, from a hash of its position and `seed`: the same image, the same finish.
  void brush(double strength, double streak, std::uint32_t seed) const;

  // Stops the program with a message when the file cannot be written.
  void write_png(const std::string& path) const;
  cairo_surface_t* surface() const noexcept { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  double scale_;
  int pixel_width_;
  int pixel_height_;
  const Font* font_ = nullptr;
};

// Stops the program: the generator has no recoverable failures.
[[noreturn]] void fail(const std::string& message);

// A deterministic hash of a pixel position, 0..1.
double hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed) noexcept;

}  // namespace asset_gen
