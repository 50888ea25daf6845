// CrushView: the small green display of one band that plots what the band's crush stage does
// to one cycle of a sine (faint input, bold output). It watches seven of the band's parameters
// in the editor's model and redraws only when one of them changes. Main thread.
#pragma once

#include "varnel/editor_widget.hpp"
#include "varnel_core/canvas.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qor_free_ui {

// The watched values (plain), in this order: Gain (dB), Auto Gain (toggle), Gamma (knob
// position, gamma = 10^knob), Bit Depth (bits), Smoothing (%), Crush Mode (toggle, on =
// symmetric), Mix (%).
inline constexpr std::size_t kWatched = 7;
using CrushValues = std::array<float, kWatched>;
using CrushParams = std::array<std::uint32_t, kWatched>;

// The seven parameters first, first + 1, ..., first + 6 (a band's block of parameters).
constexpr CrushParams consecutive_params(std::uint32_t first) noexcept {
  CrushParams p{};
  for (std::uint32_t i = 0; i < kWatched; ++i) p[i] = first + i;
  return p;
}

// One point of the plotted cycle: the sine sample and the band's answer to it, both on the
// scale where the plot's edges are +-1.
struct CyclePoint {
  float input = 0.0f;
  float output = 0.0f;
};

struct CrushLook {
  float input_alpha = 0.3f;   // opacity of the input trace
  float output_width = 1.5f;  // logical units
  float pad = 5.0f;           // inset of the plot from the control's edges
  varnel_core::Color background = varnel_core::Color::rgba8(169, 184, 114);
  varnel_core::Color axis = varnel_core::Color::rgba8(142, 156, 92);
  varnel_core::Color input = varnel_core::Color::rgba8(60, 71, 44);
  varnel_core::Color output = varnel_core::Color::rgba8(27, 34, 20);
};

// Where the cycle goes inside a control's rectangle.
struct PlotArea {
  float x0 = 0.0f;          // left end of the zero line
  float width = 0.0f;       // W
  float half_height = 0.0f; // H: +-1 maps to +-H around the zero line
  float zero_y = 0.0f;      // the zero line
  std::uint32_t points = 2; // n: one point per logical unit of width, at least 2
};

class CrushView final : public varnel::EditorWidget {
 public:
  // `params` are parameter indices in the model, in the order of CrushValues.
  explicit CrushView(const CrushParams& params, const CrushLook& look = {});

  // Reads the seven values from the model; true (redraw) on the first call and whenever any
  // value differs bit for bit from the one last seen. An index beyond the model's table is an
  // internal error.
  bool update(varnel::EditorState& state) override;
  // The background, then (once values are cached) the zero line, the input and the output
  // trace. `state` is not used: dimming is blended by the compositor.
  void draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
            const varnel_core::ControlState& state) override;

  // `n` points of one sine cycle through the band's static crush shaping (no smoothing or
  // detectors): the same Prepared::crush the engine runs, with the manual gain as drive, or a
  // full-scale cycle at drive 1 when automatic gain is on.
  static std::vector<CyclePoint> crush_cycle(const CrushValues& values, std::uint32_t n);

  PlotArea plot_area(const varnel_core::Rect& rect) const noexcept;

  const CrushParams& params() const noexcept { return params_; }
  const std::optional<CrushValues>& cached() const noexcept { return cached_; }
  const CrushLook& look() const noexcept { return look_; }

 private:
  // The background, the zero line and the input trace depend only on where the display is drawn,
  // never on the values: their pixels are kept and copied back, so a redraw strokes only the
  // output. Kept only for a display whose edges fall on whole pixels inside the target, where
  // the opaque background replaces everything beneath and nothing spills past the edges.
  struct Layer {
    varnel_core::Rect rect;
    varnel_core::Transform transform;
    std::uint32_t target_width = 0, target_height = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;  // the pixel block
    std::vector<std::uint32_t> pixels;
  };
  // The pixel block the display covers, when the layer may be kept for it.
  std::optional<Layer> layer_block(varnel_core::PixelView target, const varnel_core::Rect& rect,
                                   const varnel_core::Transform& transform) const;

  std::optional<CrushValues> cached_;
  CrushParams params_;
  CrushLook look_;
  // The cycle for the cached values at cycle_.size() points; emptied when the values change.
  std::vector<CyclePoint> cycle_;
  std::optional<Layer> layer_;
};

}  // namespace qor_free_ui
