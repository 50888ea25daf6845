// Canvas over cairo. Our pixel words are cairo's native ARGB32 (premultiplied, stride =
// width x 4), so cairo paints straight into the buffers we hand it, with no conversion.
#include "varnel_core/canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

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

// Whether the image can be drawn through `m` without clipping it to its own rectangle and give
// the same pixels. A clip that is not a whole-pixel box makes cairo composite row by row (each
// through pixman's slow general path); unclipped, the image is drawn in one pass. The two agree
// when the image's outer pixels are transparent, deep enough that every pixel the clip's edge
// cuts samples only transparent texels: the filter reaches about one texel, a pixel's square
// half a diagonal, both grown by the texels per pixel of the map.
bool clip_changes_nothing(ConstPixelView source, const cairo_matrix_t& m, float opacity, BlendMode mode, Filter filter,
                          Edge edge) {
  // Only a plain source-over of an image that ends at its edges; a padded one would cover the
  // whole target.
  if (mode != BlendMode::SourceOver || filter == Filter::Bicubic || edge != Edge::Transparent || !(opacity >= 1.0f)) {
    return false;
  }
  // A map without turn or shear onto whole pixels clips to a pixel box, which is already cheap.
  if (m.xy == 0.0 && m.yx == 0.0) return false;
  cairo_matrix_t to_image = m;
  if (cairo_matrix_invert(&to_image) != CAIRO_STATUS_SUCCESS) return false;
  const double per_pixel = std::max(std::hypot(to_image.xx, to_image.yx), std::hypot(to_image.xy, to_image.yy));
  if (!std::isfinite(per_pixel)) return false;
  const double needed = std::ceil(1.0 + 2.0 * per_pixel);
  if (!(needed * 2.0 < static_cast<double>(std::min(source.width, source.height)))) return false;
  const auto margin = static_cast<std::uint32_t>(needed);
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint32_t* row = source.row(y);
    const bool edge_row = y < margin || y >= source.height - margin;
    if (edge_row) {
      if (std::any_of(row, row + source.width, [](std::uint32_t p) { return p != 0u; })) return false;
    } else if (std::any_of(row, row + margin, [](std::uint32_t p) { return p != 0u; }) ||
               std::any_of(row + source.width - margin, row + source.width, [](std::uint32_t p) { return p != 0u; })) {
      return false;
    }
  }
  return true;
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
  cairo_surface_t* src = surface_over(const_cast<std::uint32_t*>(source.data), source.width, source.height);
  cairo_save(cr);
  const cairo_matrix_t m = to_cairo(transform);
  cairo_set_matrix(cr, &m);
  cairo_set_source_surface(cr, src, 0, 0);
  set_filter(cairo_get_source(cr), filter);
  if (edge == Edge::Pad) cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, mode == BlendMode::Source ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  if (!clip_changes_nothing(source, m, opacity, mode, filter, edge)) {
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
