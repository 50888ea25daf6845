// Canvas: the thin drawing layer widgets, overlays and the compositor paint with. Paths,
// anti-aliased non-zero fills, strokes (miter limit 4, no dash), rectangles, and drawing one
// pixel buffer onto another through a transform. Colours are straight RGBA in 0..1; the
// rasteriser premultiplies when it paints. Main thread (each canvas is used by one thread).
#pragma once

#include "varnel_core/geometry.hpp"
#include "varnel_text/pixels.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace varnel_core {

using varnel_text::ConstPixelView;
using varnel_text::PixelBuffer;
using varnel_text::PixelView;
using varnel_text::Transform;

struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;

  static constexpr Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) noexcept {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A path in logical units; the transform is applied when it is painted.
class Path {
 public:
  enum class Verb : std::uint8_t { Move, Line, Quad, Close };
  struct Segment {
    Verb verb;
    float x0, y0, x1, y1;  // Quad: control (x0, y0), end (x1, y1); Move/Line: (x0, y0)
  };

  Path& move_to(float x, float y) { return push({Verb::Move, x, y, 0, 0}); }
  Path& line_to(float x, float y) { return push({Verb::Line, x, y, 0, 0}); }
  Path& quad_to(float cx, float cy, float x, float y) { return push({Verb::Quad, cx, cy, x, y}); }
  Path& close() { return push({Verb::Close, 0, 0, 0, 0}); }
  // A full circle, as four quadratic-free arcs approximated by the rasteriser.
  Path& circle(float cx, float cy, float r);
  Path& rect(const Rect& r);

  const std::vector<Segment>& segments() const noexcept { return segments_; }
  bool empty() const noexcept { return segments_.empty(); }

 private:
  Path& push(const Segment& s) {
    segments_.push_back(s);
    return *this;
  }
  std::vector<Segment> segments_;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

struct Stroke {
  float width = 1.0f;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float miter_limit = 4.0f;
};

enum class BlendMode : std::uint8_t { SourceOver, Source };
enum class Filter : std::uint8_t { Nearest, Bilinear, Bicubic };
// What an image's filter samples beyond the image's edges: transparent pixels (sprites keep
// soft borders) or the nearest edge pixel (resampling keeps an opaque image opaque to its edge).
enum class Edge : std::uint8_t { Transparent, Pad };

class Canvas {
 public:
  // Paints into `target`, which must outlive the canvas.
  explicit Canvas(PixelView target);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void fill_path(const Path& path, Color color, const Transform& transform);
  void stroke_path(const Path& path, Color color, const Stroke& stroke, const Transform& transform);
  void fill_rect(const Rect& rect, Color color, const Transform& transform);
  // Draws `source` (its pixel (0, 0) at logical (0, 0)) through `transform`.
  void draw_pixels(ConstPixelView source, const Transform& transform, float opacity = 1.0f,
                   BlendMode mode = BlendMode::SourceOver, Filter filter = Filter::Bilinear,
                   Edge edge = Edge::Transparent);
  // Fills `path` (through `transform`, source-over) with `source` as an image pattern whose
  // pixel (0, 0) lies at logical (0, 0) through `image` and then `transform`; the pattern is
  // transparent beyond the image.
  void fill_path_with_pixels(const Path& path, const Transform& transform, ConstPixelView source,
                             const Transform& image, Filter filter = Filter::Bilinear);
  // Limits every later paint to a rectangle in target pixels.
  void clip_pixels(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

  PixelView target() const noexcept { return target_; }

 private:
  struct Impl;
  PixelView target_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace varnel_core
