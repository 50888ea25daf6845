// The crush-curve display. Main thread; allocates its point list when the values or the size
// change, and its kept layer when the place it is drawn at changes.
#include "qor_free_ui/crush_view.hpp"

#include "qor_free_dsp/crush.hpp"
#include "varnel/editor_state.hpp"
#include "varnel_core/internal_error.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace qor_free_ui {
namespace {

using varnel_core::Canvas;
using varnel_core::Color;
using varnel_core::LineCap;
using varnel_core::LineJoin;
using varnel_core::Path;
using varnel_core::Stroke;

enum Slot : std::size_t { kGainDb, kAutoGain, kGamma, kBits, kSmoothing, kMode, kMix };

bool same_bits(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool auto_gain(const CrushValues& v) noexcept { return v[kAutoGain] >= 0.5f; }

// Whether both sets of values draw the same curve. Bit for bit, like the model itself (-0 and
// +0 are different settings there too), except that the automatic gain ignores the Gain knob:
// dragging it then changes nothing on the display, and redrawing the curve every frame of the
// drag would be wasted.
bool same_drawing(const CrushValues& a, const CrushValues& b) noexcept {
  for (std::size_t i = 0; i < kWatched; ++i) {
    if (i == kGainDb && auto_gain(a) && auto_gain(b)) continue;
    if (!same_bits(a[i], b[i])) return false;
  }
  return true;
}

// A value onto the plot; a NaN (no static table produces one) sits on the zero line rather than
// breaking the path.
float on_plot(float v) noexcept { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }

// Whether a device coordinate lies on a pixel edge (false for NaN and infinities).
bool on_pixel_edge(double v) noexcept { return std::isfinite(v) && std::floor(v) == v; }

constexpr Stroke round_stroke(float width) noexcept {
  return Stroke{.width = width, .cap = LineCap::Round, .join = LineJoin::Round};
}

}  // namespace

CrushView::CrushView(const CrushParams& params, const CrushLook& look) : params_(params), look_(look) {}

bool CrushView::update(varnel::EditorState& state) {
  const varnel_model::Model& model = state.model();
  CrushValues now{};
  for (std::size_t i = 0; i < kWatched; ++i) {
    if (params_[i] >= model.param_count()) varnel_core::internal_error("a crush view watches a parameter beyond the table");
    now[i] = model.value(params_[i]);
  }
  const bool same = cached_ && same_drawing(*cached_, now);
  cached_ = now;
  if (same) return false;
  cycle_.clear();
  return true;
}

std::vector<CyclePoint> CrushView::crush_cycle(const CrushValues& v, std::uint32_t n) {
  const bool automatic = auto_gain(v);
  // The engine's own dB conversion (float pow), so the drive matches the sound to the last bit.
  const float drive = automatic ? 1.0f : std::pow(10.0f, v[kGainDb] / 20.0f);
  // The automatic gain normalises the band, so it sees a full-scale cycle; a fixed gain sees a
  // half-scale one, leaving room to show what driving it harder does.
  const float amplitude = automatic ? 1.0f : 0.5f;
  const qor_free_dsp::Prepared prepared(std::pow(10.0f, v[kGamma]), v[kBits], v[kSmoothing] * 0.01f,
                                        v[kMode] >= 0.5f);
  const float m = std::clamp(v[kMix] * 0.01f, 0.0f, 1.0f);

  std::vector<CyclePoint> points(n);
  const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Half a step in, so no point falls on the zero crossings, where the curve is 0 anyway.
    const auto s = static_cast<float>(std::sin((static_cast<double>(i) + 0.5) * step));
    const float x = amplitude * s;
    const float y = prepared.crush(x, drive);
    points[i] = {s, (x * (1.0f - m) + y * m) / amplitude};
  }
  return points;
}

PlotArea CrushView::plot_area(const varnel_core::Rect& rect) const noexcept {
  PlotArea a;
  a.x0 = rect.x + look_.pad;
  a.width = rect.width - 2.0f * look_.pad;
  a.half_height = (rect.height - 2.0f * look_.pad) / 2.0f;
  a.zero_y = rect.y + look_.pad + a.half_height;
  // One point per logical unit; the comparison also sends a NaN width to the minimum.
  a.points = a.width > 2.0f ? static_cast<std::uint32_t>(std::min(a.width, 65536.0f)) : 2u;
  return a;
}

std::optional<CrushView::Layer> CrushView::layer_block(varnel_core::PixelView target, const varnel_core::Rect& rect,
                                                      const varnel_core::Transform& t) const {
  // The strokes of width 1 with round caps reach half a unit past the plot, so a pad of half a
  // unit keeps them inside the rectangle, whose edges must then fall on whole pixels: rotation
  // and shear are out, and the corners are mapped the way the rasteriser maps the fill's path.
  if (t.kx != 0.0f || t.ky != 0.0f) return std::nullopt;
  if (!(look_.pad >= 0.5f && rect.width >= 2.0f * look_.pad && rect.height >= 2.0f * look_.pad)) return std::nullopt;
  const double x0 = double{t.sx} * double{rect.x} + double{t.tx};
  const double x1 = double{t.sx} * double{rect.x + rect.width} + double{t.tx};
  const double y0 = double{t.sy} * double{rect.y} + double{t.ty};
  const double y1 = double{t.sy} * double{rect.y + rect.height} + double{t.ty};
  if (!on_pixel_edge(x0) || !on_pixel_edge(x1) || !on_pixel_edge(y0) || !on_pixel_edge(y1)) return std::nullopt;
  const double left = std::min(x0, x1), right = std::max(x0, x1);
  const double top = std::min(y0, y1), bottom = std::max(y0, y1);
  if (left < 0.0 || top < 0.0 || right > static_cast<double>(target.width) || bottom > static_cast<double>(target.height)) return std::nullopt;
  if (right <= left || bottom <= top) return std::nullopt;
  Layer layer;
  layer.rect = rect;
  layer.transform = t;
  layer.target_width = target.width;
  layer.target_height = target.height;
  layer.x = static_cast<std::uint32_t>(left);
  layer.y = static_cast<std::uint32_t>(top);
  layer.width = static_cast<std::uint32_t>(right - left);
  layer.height = static_cast<std::uint32_t>(bottom - top);
  return layer;
}

void CrushView::draw(varnel_core::PixelView target, const varnel_core::Rect& rect,
                     const varnel_core::Transform& transform, const varnel_core::ControlState&) {
  Color background = look_.background;
  background.a = 1.0f;
  if (!cached_) {
    Canvas canvas(target);
    canvas.fill_rect(rect, background, transform);
    return;
  }

  const PlotArea a = plot_area(rect);
  if (cycle_.size() != a.points) cycle_ = crush_cycle(*cached_, a.points);
  const float spacing = a.width / static_cast<float>(a.points - 1);
  const auto point_x = [&](std::uint32_t i) { return a.x0 + static_cast<float>(i) * spacing; };
  const auto plot = [&](Path& path, auto value_of) {
    for (std::uint32_t i = 0; i < a.points; ++i) {
      const float px = point_x(i);
      const float py = a.zero_y - on_plot(value_of(cycle_[i])) * a.half_height;
      if (i == 0) {
        path.move_to(px, py);
      } else {
        path.line_to(px, py);
      }
    }
  };

  // The layer under the output: copied back when kept for this very place, drawn otherwise.
  std::optional<Layer> block = layer_block(target, rect, transform);
  const bool reuse = block && layer_ && layer_->rect == rect && layer_->transform == transform &&
                     layer_->target_width == target.width && layer_->target_height == target.height;
  if (reuse) {
    for (std::uint32_t row = 0; row < layer_->height; ++row) {
      std::copy_n(layer_->pixels.data() + std::size_t{row} * layer_->width, layer_->width,
                  target.row(layer_->y + row) + layer_->x);
    }
  } else {
    // A canvas of its own, finished before the pixels are kept.
    Canvas canvas(target);
    canvas.fill_rect(rect, background, transform);
    Path axis;
    axis.move_to(a.x0, a.zero_y).line_to(a.x0 + a.width, a.zero_y);
    canvas.stroke_path(axis, look_.axis, round_stroke(1.0f), transform);
    Path input;
    plot(input, [](const CyclePoint& p) { return p.input; });
    Color faint = look_.input;
    // Quantised to a byte like every other alpha the rasteriser sees.
    faint.a = std::round(std::clamp(look_.input_alpha, 0.0f, 1.0f) * 255.0f) / 255.0f;
    canvas.stroke_path(input, faint, round_stroke(1.0f), transform);
  }
  if (!reuse && block) {
    block->pixels.resize(std::size_t{block->width} * block->height);
    for (std::uint32_t row = 0; row < block->height; ++row) {
      std::copy_n(target.row(block->y + row) + block->x, block->width,
                  block->pixels.data() + std::size_t{row} * block->width);
    }
    layer_ = std::move(block);
  }

  Canvas canvas(target);
  Path output;
  plot(output, [](const CyclePoint& p) { return p.output; });
  Color bold = look_.output;
  bold.a = 1.0f;
  canvas.stroke_path(output, bold, round_stroke(look_.output_width), transform);
}

}  // namespace qor_free_ui
