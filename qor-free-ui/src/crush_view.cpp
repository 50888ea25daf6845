// The crush-curve display. Main thread; allocates one point list per drawing.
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

bool same_bits(const CrushValues& a, const CrushValues& b) noexcept {
  for (std::size_t i = 0; i < kWatched; ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}

// A value onto the plot; a NaN (no static table produces one) sits on the zero line rather than
// breaking the path.
float on_plot(float v) noexcept { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }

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
  // Bit for bit, like the model itself: -0 and +0 are different settings there too.
  if (cached_ && same_bits(*cached_, now)) return false;
  cached_ = now;
  return true;
}

std::vector<CyclePoint> CrushView::crush_cycle(const CrushValues& v, std::uint32_t n) {
  const bool auto_gain = v[kAutoGain] >= 0.5f;
  // The engine's own dB conversion (float pow), so the drive matches the sound to the last bit.
  const float drive = auto_gain ? 1.0f : std::pow(10.0f, v[kGainDb] / 20.0f);
  // The automatic gain normalises the band, so it sees a full-scale cycle; a fixed gain sees a
  // half-scale one, leaving room to show what driving it harder does.
  const float amplitude = auto_gain ? 1.0f : 0.5f;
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

void CrushView::draw(varnel_core::PixelView target, const varnel_core::Rect& rect,
                     const varnel_core::Transform& transform, const varnel_core::ControlState&) {
  Canvas canvas(target);
  Color background = look_.background;
  background.a = 1.0f;
  canvas.fill_rect(rect, background, transform);
  if (!cached_) return;

  const PlotArea a = plot_area(rect);
  Path axis;
  axis.move_to(a.x0, a.zero_y).line_to(a.x0 + a.width, a.zero_y);
  canvas.stroke_path(axis, look_.axis, round_stroke(1.0f), transform);

  const std::vector<CyclePoint> cycle = crush_cycle(*cached_, a.points);
  Path input;
  Path output;
  const float spacing = a.width / static_cast<float>(a.points - 1);
  for (std::uint32_t i = 0; i < a.points; ++i) {
    const float px = a.x0 + static_cast<float>(i) * spacing;
    const float yi = a.zero_y - on_plot(cycle[i].input) * a.half_height;
    const float yo = a.zero_y - on_plot(cycle[i].output) * a.half_height;
    if (i == 0) {
      input.move_to(px, yi);
      output.move_to(px, yo);
    } else {
      input.line_to(px, yi);
      output.line_to(px, yo);
    }
  }
  Color faint = look_.input;
  // Quantised to a byte like every other alpha the rasteriser sees.
  faint.a = std::round(std::clamp(look_.input_alpha, 0.0f, 1.0f) * 255.0f) / 255.0f;
  canvas.stroke_path(input, faint, round_stroke(1.0f), transform);
  Color bold = look_.output;
  bold.a = 1.0f;
  canvas.stroke_path(output, bold, round_stroke(look_.output_width), transform);
}

}  // namespace qor_free_ui
