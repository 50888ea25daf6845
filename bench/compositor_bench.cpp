// Compositor benchmarks: a full frame of Tessik's 43 controls, every one drawn with its
// default vector widget, at scales 1, 1.5 and 2; and the partial redraw after one knob moves.
#include "tessik/faceplate.hpp"
#include "varnel_core/compositor.hpp"
#include "varnel_core/widgets.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace varnel_core;

// A faceplate rendered once per scale, as the embedded raster's cache would hand it over.
class Plate final : public RasterSource {
 public:
  Size size() const override { return tessik::faceplate::LAYOUT.size; }
  // Repaints only when the scale differs from the last one asked for. scale_ starts at 0, so the
  // first call at a real scale paints; later frames at that scale reuse the stored pixels and the
  // timing leaves the painting out.
  ConstPixelView faceplate(float scale) override {
    if (scale != scale_) {
      scale_ = scale;
      const auto w = static_cast<std::uint32_t>(std::lround(size().width * scale));
      const auto h = static_cast<std::uint32_t>(std::lround(size().height * scale));
      pixels_ = PixelBuffer(w, h);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
          // A repeating diagonal ramp of greys from 30 to 53: the pixel at (20, 10) gets 30 + 30 %
          // 24 = 36. Blue peaks at 57, so the added 4 cannot overflow the byte.
          const auto shade = static_cast<std::uint8_t>(30 + (x + y) % 24);
          pixels_.view().at(x, y) = varnel_text::pack_premultiplied(shade, shade, static_cast<std::uint8_t>(shade + 4), 255);
        }
      }
    }
    return pixels_.view();
  }

 private:
  float scale_ = 0.0f;
  PixelBuffer pixels_;
};

struct Scene {
  Compositor compositor;
  std::vector<ControlState> states;
  Plate plate;
  PixelBuffer target;

  // The scale is set before frame_size() gives the target its dimensions, and states is filled
  // before the first render reads it.
  explicit Scene(float scale) : compositor(make()) {
    compositor.set_scale(scale);
    for (const Control& c : tessik::faceplate::LAYOUT.controls) {
      // Spreads the values from 0.1 to 0.9 by id: id 3 gives 0.1 + 0.8 * 3 / 6 = 0.5, and id 7 is
      // back at 0.1.
      const float value = 0.1f + 0.8f * static_cast<float>(c.id % 7) / 6.0f;
      states.push_back({.value = value, .origin = c.id % 3 == 0 ? 0.5f : 0.0f,
                        .positions = c.kind == ControlKind::Toggle ? std::uint16_t{2} : std::uint16_t{0}});
    }
    target = PixelBuffer(compositor.frame_size().width, compositor.frame_size().height);
    render();  // grows the scratch buffers once, as the first frame of an editor does
  }

  static Compositor make() {
    std::vector<std::unique_ptr<Widget>> widgets;
    for (const Control& c : tessik::faceplate::LAYOUT.controls) widgets.push_back(default_widget(c.kind));
    return Compositor::with_widgets(tessik::faceplate::LAYOUT, std::move(widgets));
  }

  std::size_t render() {
    const auto drawn = compositor.render(target.view(), plate, states);
    benchmark::DoNotOptimize(target.words().data());
    benchmark::ClobberMemory();
    return drawn.size();
  }
};

float scale_of(const benchmark::State& state) { return static_cast<float>(state.range(0)) / 100.0f; }

void BM_FullFrame(benchmark::State& state) {
  Scene scene(scale_of(state));
  for (auto _ : state) {
    // The constructor has already drawn this frame, so the whole of it is marked again before each
    // render.
    scene.compositor.damage_all();
    scene.render();
  }
  state.counters["pixels"] = static_cast<double>(scene.target.words().size());
}
BENCHMARK(BM_FullFrame)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_OneKnob(benchmark::State& state) {
  Scene scene(scale_of(state));
  const std::uint16_t knob = tessik::faceplate::kGainKnob;  // 64 x 64 units
  bool up = false;
  for (auto _ : state) {
    up = !up;
    // Indexing by id relies on the layout listing this control at the position equal to its id,
    // since states is filled in layout order. Alternating 0.75 and 0.25 gives each frame a changed
    // value.
    scene.states[knob].value = up ? 0.75f : 0.25f;
    scene.compositor.damage_control(knob);
    scene.render();
  }
}
BENCHMARK(BM_OneKnob)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
