// The sprite widgets. Layer images are rendered at the target's scale s by their rasters and
// drawn back through the transform scaled by 1 / s, so one image pixel lands on one target
// pixel wherever the control sits on whole pixels.
#include "varnel_core/sprites.hpp"

#include "varnel_core/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace varnel_core {

namespace {

// A normalised value in 0..1; NaN draws as 0 instead of reaching an integer conversion.
float unit(float v) noexcept { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

std::size_t rounded_index(float v) noexcept { return static_cast<std::size_t>(std::lround(v)); }

// An affine map in double: composing in float would leave s x (1 / s) a hair off 1 and blur
// images that should land exactly on pixels.
struct Affine {
  double sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;

  static Affine of(const Transform& t) noexcept { return {t.sx, t.ky, t.kx, t.sy, t.tx, t.ty}; }
  // This map applied after `inner`.
  Affine after(const Affine& inner) const noexcept {
    return {sx * inner.sx + kx * inner.ky,
            ky * inner.sx + sy * inner.ky,
            sx * inner.kx + kx * inner.sy,
            ky * inner.kx + sy * inner.sy,
            sx * inner.tx + kx * inner.ty + tx,
            ky * inner.tx + sy * inner.ty + ty};
  }
  Transform to_transform() const noexcept {
    return {static_cast<float>(sx), static_cast<float>(ky), static_cast<float>(kx),
            static_cast<float>(sy), static_cast<float>(tx), static_cast<float>(ty)};
  }
};

// Everything one draw of a sprite widget needs: the skin's raster, borrowed for this draw,
// the target's scale and a canvas over the target.
class SpriteDraw {
 public:
  SpriteDraw(SkinRaster& raster, PixelView target, const Transform& transform, float scale)
      : raster_(raster), canvas_(target), transform_(transform), scale_(scale) {
    raster_.want(scale_);
  }

  std::size_t layer_count() const noexcept { return raster_.layer_count(); }
  Canvas& canvas() noexcept { return canvas_; }
  const Transform& transform() const noexcept { return transform_; }

  // Where a layer image's pixel (0, 0) goes: logical (x, y), image pixels 1 / s units wide.
  Affine placed_at(float x, float y) const noexcept {
    const double inv = 1.0 / static_cast<double>(scale_);
    return {inv, 0, 0, inv, x, y};
  }

  // Layer `index` with its top-left corner at logical (x, y).
  void draw(std::size_t index, float x, float y) { draw_through(index, placed_at(x, y)); }

  // Layer `index` placed at (x, y) and turned by `degrees` (clockwise, as y grows downwards)
  // about logical (cx, cy).
  void draw_rotated(std::size_t index, float x, float y, float degrees, float cx, float cy) {
    const double a = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double px = cx, py = cy;
    const Affine turn{c, s, -s, c, px - c * px + s * py, py - s * px - c * py};
    draw_through(index, turn.after(placed_at(x, y)));
  }

  // Fills `area` with layer `index` as a pattern placed like an image drawn at (x, y).
  void fill_with(std::size_t index, const Rect& area, float x, float y) {
    const ConstPixelView image = raster_.layer(index).faceplate(scale_);
    Path path;
    path.rect(area);
    canvas_.fill_path_with_pixels(path, transform_, image, placed_at(x, y).to_transform(), Filter::Bilinear);
  }

 private:
  void draw_through(std::size_t index, const Affine& local) {
    const ConstPixelView image = raster_.layer(index).faceplate(scale_);
    canvas_.draw_pixels(image, Affine::of(transform_).after(local).to_transform(), 1.0f, BlendMode::SourceOver,
                        Filter::Bilinear);
  }

  SkinRaster& raster_;
  Canvas canvas_;
  Transform transform_;
  float scale_;
};

// The target's scale: the length of the transform's first column. None when nothing could
// be drawn at it.
std::optional<float> scale_of(const Transform& t) noexcept {
  const float s = std::hypot(t.sx, t.ky);
  if (!(s > 0.0f) || !std::isfinite(s)) return std::nullopt;
  return s;
}

// Runs `body` with a SpriteDraw unless the raster is busy (a draw re-entered through the
// same skin) or the transform has no usable scale.
template <typename Body>
void with_sprites(const SharedCell<SkinRaster>& cell, PixelView target, const Transform& transform, Body body) {
  const std::optional<float> scale = scale_of(transform);
  if (!scale) return;
  auto raster = cell.try_borrow();
  if (!raster) return;
  SpriteDraw sprites(*raster, target, transform, *scale);
  body(sprites);
}

// Whether every layer of the skin comes embedded: those images never change, unlike named
// ones, which are transparent or provisional until the asset store has loaded them.
bool all_embedded(const SharedCell<SkinRaster>& cell) noexcept {
  auto raster = cell.try_borrow();
  if (!raster) return false;
  const auto layers = raster->skin().layers;
  return std::all_of(layers.begin(), layers.end(), [](const RasterSet& set) { return set.kind == RasterKind::Embedded; });
}

}  // namespace

SpriteKnob::SpriteKnob(SharedCell<SkinRaster> raster, float sweep, float step) noexcept
    : raster_(std::move(raster)), embedded_(all_embedded(raster_)), sweep_(sweep), step_(step) {}

void SpriteKnob::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  with_sprites(raster_, target, transform, [&](SpriteDraw& sprites) {
    const std::size_t n = sprites.layer_count();
    const float v = unit(state.value);
    const float turn = sweep_ * (v - 0.5f);
    const float cx = rect.x + rect.width / 2.0f, cy = rect.y + rect.height / 2.0f;
    if (step_ > 0.0f) {
      // Where the turn falls within one repeat of the knurl, as a fraction of the repeat.
      float f = std::fmod(turn, step_);
      if (f < 0.0f) f += step_;
      f /= step_;
      if (!std::isfinite(f)) f = 0.0f;
      // Frames 1..n-1 cover one repeat; the modulo folds the repeat's end onto its start.
      // Fewer than two layers asks for layer 1, which stops with the missing-layer error.
      const std::size_t body = n >= 2 ? rounded_index(f * static_cast<float>(n - 1)) % (n - 1) + 1 : 1;
      sprites.draw(body, rect.x, rect.y);
      sprites.draw_rotated(0, rect.x, rect.y, turn, cx, cy);
    } else if (n > 2) {
      sprites.draw(std::min(rounded_index(v * static_cast<float>(n - 1)), n - 1), rect.x, rect.y);
    } else {
      sprites.draw(0, rect.x, rect.y);
      sprites.draw_rotated(1, rect.x, rect.y, turn, cx, cy);
    }
  });
}

SpriteFader::SpriteFader(SharedCell<SkinRaster> raster, const Colors& colors, bool stepped) noexcept
    : raster_(std::move(raster)), embedded_(all_embedded(raster_)), colors_(colors), stepped_(stepped), layer_count_(0) {
  // The skin never changes, so its layer count is known once and for all.
  if (auto r = raster_.try_borrow()) layer_count_ = r->layer_count();
}

bool SpriteFader::draws_dimmed() const { return !stepped_ && layer_count_ == 4; }

void SpriteFader::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  with_sprites(raster_, target, transform, [&](SpriteDraw& sprites) {
    const std::size_t n = sprites.layer_count();
    const FaderGeometry geometry = FaderGeometry::of(rect);
    const float t = geometry.thumb;
    const float ty = geometry.thumb_top(state.value);
    // A four-layer skin shows its dimmed state itself: no lit track and the dimmed thumb.
    const bool dims_itself = n == 4 && state.dimmed;
    if (n == 1) {
      if (stepped_) {
        Selector::draw_slot(sprites.canvas(), colors_, geometry, state.positions, sprites.transform());
      } else {
        Fader::draw_slot(sprites.canvas(), colors_, geometry, state.value, sprites.transform());
      }
    } else {
      sprites.draw(0, rect.x, rect.y);
      if (n > 2 && !dims_itself) {
        const float lit_top = ty + t / 2.0f;
        sprites.fill_with(1, Rect{rect.x, lit_top, rect.width, rect.y + rect.height - lit_top}, rect.x, rect.y);
      }
    }
    sprites.draw(n == 4 && !dims_itself ? 2 : n - 1, rect.x, ty);
  });
}

SpriteSwitch::SpriteSwitch(SharedCell<SkinRaster> raster) noexcept
    : raster_(std::move(raster)), embedded_(all_embedded(raster_)) {}

void SpriteSwitch::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  with_sprites(raster_, target, transform, [&](SpriteDraw& sprites) {
    const std::size_t n = sprites.layer_count();
    const std::size_t frame = n <= 2 ? std::size_t{state.value >= 0.5f ? 1u : 0u}
                                     : rounded_index(unit(state.value) * static_cast<float>(n - 1));
    sprites.draw(frame, rect.x, rect.y);
  });
}

SpriteTab::SpriteTab(SharedCell<SkinRaster> raster) noexcept
    : raster_(std::move(raster)), embedded_(all_embedded(raster_)) {}

void SpriteTab::draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) {
  with_sprites(raster_, target, transform, [&](SpriteDraw& sprites) {
    const std::size_t selected = state.selected ? 1 : 0;
    const std::size_t frame = sprites.layer_count() < 4 ? selected : selected * 2 + (state.value >= 0.5f ? 1u : 0u);
    sprites.draw(frame, rect.x, rect.y);
  });
}

}  // namespace varnel_core
