// Canvas over cairo. Our pixel words are cairo's native ARGB32 (premultiplied, stride =
// width x 4), so cairo paints straight into the buffers we hand it, with no conversion.
#include "varnel_core/canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

namespace varnel_core {

namespace {

cairo_matrix_t to_cairo(const Transform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, double{t.sx}, double{t.ky}, double{t.kx}, double{t.sy}, double{t.tx}, double{t.ty});
  return m;
}

cairo_surface_t* surface_over(std::uint32_t* data, std::uint32_t width, std::uint32_t height) {
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32,
                                             static_cast<int>(width), static_cast<int>(height),
                                             static_cast<int>(width * 4));
}

}  // namespace

struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

Path& Path::circle(float cx, float cy, float r) {
  // Four quadratic arcs would be visibly lumpy; sixteen keep the error below 0.2 % of r.
  constexpr int kArcs = 16;
  const float step = 2.0f * std::numbers::pi_v<float> / kArcs;
  const float ctrl = r / std::cos(step / 2.0f);
  move_to(cx + r, cy);
  for (int i = 0; i < kArcs; ++i) {
    const float mid = (static_cast<float>(i) + 0.5f) * step;
    const float end = static_cast<float>(i + 1) * step;
    quad_to(cx + ctrl * std::cos(mid), cy + ctrl * std::sin(mid), cx + r * std::cos(end), cy + r * std::sin(end));
  }
  return close();
}

Path& Path::rect(const Rect& r) {
  return move_to(r.x, r.y).line_to(r.x + r.width, r.y).line_to(r.x + r.width, r.y + r.height).line_to(r.x, r.y + r.height).close();
}

Canvas::Canvas(PixelView target) : target_(target), impl_(std::make_unique<Impl>()) {
  impl_->surface = surface_over(target.data, target.width, target.height);
  impl_->cr = cairo_create(impl_->surface);
  cairo_set_antialias(impl_->cr, CAIRO_ANTIALIAS_GRAY);
  cairo_set_fill_rule(impl_->cr, CAIRO_FILL_RULE_WINDING);
}

Canvas::~Canvas() {
  cairo_destroy(impl_->cr);
  cairo_surface_flush(impl_->surface);
  cairo_surface_destroy(impl_->surface);
}

namespace {

// Builds the path in device space: the transform maps each point, so stroke widths stay in
// logical units only through the separate matrix set by the caller.
void add_path(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  double cur_x = 0.0, cur_y = 0.0;
  for (const Path::Segment& s : path.segments()) {
    switch (s.verb) {
      case Path::Verb::Move:
        cairo_move_to(cr, double{s.x0}, double{s.y0});
        cur_x = double{s.x0}, cur_y = double{s.y0};
        break;
      case Path::Verb::Line:
        cairo_line_to(cr, double{s.x0}, double{s.y0});
        cur_x = double{s.x0}, cur_y = double{s.y0};
        break;
      case Path::Verb::Quad: {
        // A quadratic as the cubic with the same curve.
        const double qx = double{s.x0}, qy = double{s.y0}, ex = double{s.x1}, ey = double{s.y1};
        const double c1x = cur_x + 2.0 / 3.0 * (qx - cur_x), c1y = cur_y + 2.0 / 3.0 * (qy - cur_y);
        const double c2x = ex + 2.0 / 3.0 * (qx - ex), c2y = ey + 2.0 / 3.0 * (qy - ey);
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, ex, ey);
        cur_x = double{s.x1}, cur_y = double{s.y1};
        break;
      }
      case Path::Verb::Close: cairo_close_path(cr); break;
    }
  }
}

void set_color(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, double{c.r}, double{c.g}, double{c.b}, double{c.a}); }

// Where a turned or sheared image drawn through `m` may change the target. A clip to the image's
// own rectangle that is not a whole-pixel box makes cairo composite row by row (each through
// pixman's slow general path); unclipped, cairo composites the whole turned rectangle, each pixel
// through the general bilinear path, however little of the image is opaque (a knob's pointer is a
// thin line on a transparent square). So when the image's non-transparent texels lie deep enough
// inside it, the draw is clipped instead to the whole-pixel box around them: every pixel outside
// samples only transparent texels, and source-over leaves it as it is. Deep enough: the filter
// reaches about one texel, a pixel's square half a diagonal, both grown by the texels per pixel
// of the map. (cairo fits its fixed-point map to pixman's at the centre of the area it
// composites, so inside the box a pixel can land one level away from the unclipped draw.)
struct Reach {
  enum class Kind { ClipToImage, Box, Nothing };
  Kind kind = Kind::ClipToImage;
  int x = 0, y = 0, width = 0, height = 0;  // the target's pixels, for Box
};

Reach reach_of(ConstPixelView source, const cairo_matrix_t& m, float opacity, BlendMode mode, Filter filter,
               Edge edge) {
  // Only a plain source-over of an image that ends at its edges; a padded one would cover the
  // whole target.
  if (mode != BlendMode::SourceOver || filter == Filter::Bicubic || edge != Edge::Transparent || !(opacity >= 1.0f)) {
    return {};
  }
  // A map without turn or shear onto whole pixels clips to a pixel box, which is already cheap.
  if (m.xy == 0.0 && m.yx == 0.0) return {};
  cairo_matrix_t to_image = m;
  if (cairo_matrix_invert(&to_image) != CAIRO_STATUS_SUCCESS) return {};
  const double per_pixel = std::max(std::hypot(to_image.xx, to_image.yx), std::hypot(to_image.xy, to_image.yy));
  if (!std::isfinite(per_pixel)) return {};
  const double needed = std::ceil(1.0 + 2.0 * per_pixel);
  if (!(needed * 2.0 < static_cast<double>(std::min(source.width, source.height)))) return {};
  const auto margin = static_cast<std::uint32_t>(needed);

  // The box of the non-transparent texels, [left, right) x [top, bottom).
  std::uint32_t left = source.width, right = 0, top = source.height, bottom = 0;
  const auto opaque = [](std::uint32_t p) { return p != 0u; };
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint32_t* row = source.row(y);
    const std::uint32_t* first = std::find_if(row, row + source.width, opaque);
    if (first == row + source.width) continue;
    const auto last = static_cast<std::uint32_t>(std::find_if(std::make_reverse_iterator(row + source.width),
                                                              std::make_reverse_iterator(first), opaque)
                                                     .base() -
                                                 row);
    left = std::min(left, static_cast<std::uint32_t>(first - row));
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (top == source.height) return {.kind = Reach::Kind::Nothing};
  if (left < margin || top < margin || right > source.width - margin || bottom > source.height - margin) return {};

  // The texel box grown by the reach, through the map, out to whole pixels and one more.
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  const double gx0 = static_cast<double>(left) - needed, gx1 = static_cast<double>(right) + needed;
  const double gy0 = static_cast<double>(top) - needed, gy1 = static_cast<double>(bottom) + needed;
  for (const auto& [cx, cy] : {std::pair{gx0, gy0}, std::pair{gx1, gy0}, std::pair{gx0, gy1}, std::pair{gx1, gy1}}) {
    double dx = cx, dy = cy;
    cairo_matrix_transform_point(&m, &dx, &dy);
    x0 = std::min(x0, dx), x1 = std::max(x1, dx), y0 = std::min(y0, dy), y1 = std::max(y1, dy);
  }
  // Far beyond any surface: leave it to the clip to the rectangle rather than overflow an int.
  constexpr double kFar = 1 << 28;
  if (!(x0 > -kFar && y0 > -kFar && x1 < kFar && y1 < kFar)) return {};
  Reach r{.kind = Reach::Kind::Box};
  r.x = static_cast<int>(std::floor(x0)) - 1;
  r.y = static_cast<int>(std::floor(y0)) - 1;
  r.width = static_cast<int>(std::ceil(x1)) + 1 - r.x;
  r.height = static_cast<int>(std::ceil(y1)) + 1 - r.y;
  return r;
}

void set_filter(cairo_pattern_t* pattern, Filter filter) {
  cairo_pattern_set_filter(pattern, filter == Filter::Nearest   ? CAIRO_FILTER_NEAREST
                                    : filter == Filter::Bicubic ? CAIRO_FILTER_BEST
                                                                : CAIRO_FILTER_GOOD);
}

}  // namespace

void Canvas::fill_path(const Path& path, Color color, const Transform& transform) {
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  const cairo_matrix_t m = to_cairo(transform);
  cairo_set_matrix(cr, &m);
  add_path(cr, path);
  set_color(cr, color);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_fill(cr);
  cairo_restore(cr);
}

void Canvas::stroke_path(const Path& path, Color color, const Stroke& stroke, const Transform& transform) {
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  const cairo_matrix_t m = to_cairo(transform);
  cairo_set_matrix(cr, &m);
  add_path(cr, path);
  set_color(cr, color);
  cairo_set_line_width(cr, double{stroke.width});  // in logical units: the matrix scales it
  cairo_set_line_cap(cr, stroke.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : stroke.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, stroke.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : stroke.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, double{stroke.miter_limit});
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Canvas::fill_rect(const Rect& rect, Color color, const Transform& transform) {
  Path p;
  p.rect(rect);
  fill_path(p, color, transform);
}

void Canvas::draw_pixels(ConstPixelView source, const Transform& transform, float opacity, BlendMode mode,
                         Filter filter, Edge edge) {
  if (source.width == 0 || source.height == 0) return;
  cairo_t* cr = impl_->cr;
  // cairo only reads the source surface; the const_cast never leads to a write.
  const cairo_matrix_t m = to_cairo(transform);
  const Reach reach = reach_of(source, m, opacity, mode, filter, edge);
  if (reach.kind == Reach::Kind::Nothing) return;  // every texel transparent: source-over changes nothing
  cairo_surface_t* src = surface_over(const_cast<std::uint32_t*>(source.data), source.width, source.height);
  cairo_save(cr);
  if (reach.kind == Reach::Kind::Box) {
    // In target pixels, before the map is set: a whole-pixel box, which cairo clips to cheaply.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, reach.x, reach.y, reach.width, reach.height);
    cairo_clip(cr);
  }
  cairo_set_matrix(cr, &m);
  cairo_set_source_surface(cr, src, 0, 0);
  set_filter(cairo_get_source(cr), filter);
  if (edge == Edge::Pad) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, mode == BlendMode::Source ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  if (reach.kind == Reach::Kind::ClipToImage) {
    cairo_rectangle(cr, 0, 0, source.width, source.height);
    cairo_clip(cr);
  }
  if (opacity >= 1.0f) {
    cairo_paint(cr);
  } else {
    cairo_paint_with_alpha(cr, double{opacity});
  }
  cairo_restore(cr);
  cairo_surface_destroy(src);
}

void Canvas::fill_path_with_pixels(const Path& path, const Transform& transform, ConstPixelView source,
                                   const Transform& image, Filter filter) {
  if (source.width == 0 || source.height == 0) return;
  cairo_matrix_t to_image = to_cairo(image);
  // A pattern's matrix maps user space to the image; a singular placement has no inverse.
  if (cairo_matrix_invert(&to_image) != CAIRO_STATUS_SUCCESS) return;
  cairo_t* cr = impl_->cr;
  // cairo only reads the source surface; the const_cast never leads to a write.
  cairo_surface_t* src = surface_over(const_cast<std::uint32_t*>(source.data), source.width, source.height);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
  cairo_pattern_set_matrix(pattern, &to_image);
  set_filter(pattern, filter);
  cairo_save(cr);
  const cairo_matrix_t m = to_cairo(transform);
  cairo_set_matrix(cr, &m);
  add_path(cr, path);
  cairo_set_source(cr, pattern);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(src);
}

void Canvas::clip_pixels(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
  cairo_t* cr = impl_->cr;
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
}

}  // namespace varnel_core
