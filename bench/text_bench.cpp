// Text drawing once glyphs are cached: a 20-character label at the editor's size 11, at zoom
// 1 and 2, drawn (blended into an opaque panel), clipped away (measured only) and measured.
#include "varnel_text/text.hpp"

#include <benchmark/benchmark.h>

#include <string_view>

namespace {

using namespace varnel_text;

constexpr std::string_view kLabel = "Crossover low/mid Hz";  // 20 characters
static_assert(kLabel.size() == 20);

const Face& face() {
  static const Face f(jost_medium_bytes(), 0);
  return f;
}

void BM_DrawLabel(benchmark::State& state) {
  const auto scale = static_cast<float>(state.range(0));
  PixelBuffer target(static_cast<std::uint32_t>(160 * scale), static_cast<std::uint32_t>(20 * scale));
  std::fill(target.words().begin(), target.words().end(), pack_premultiplied(24, 24, 27, 255));
  Text text;
  const TextStyle style{face(), Rgba{237 / 255.0f, 237 / 255.0f, 237 / 255.0f, 1.0f}, 11.0f};
  const Transform t = Transform::scale_translate(scale, 0.0f, 0.0f);
  text.draw(target.view(), kLabel, style, t, 4.0f, 14.0f);  // fills the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.draw(target.view(), kLabel, style, t, 4.0f, 14.0f));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kLabel.size()));
}
BENCHMARK(BM_DrawLabel)->Arg(1)->Arg(2);

// Text outside the clip rows: only the end position is computed.
void BM_DrawLabelClippedAway(benchmark::State& state) {
  PixelBuffer target(320, 40);
  Text text;
  const TextStyle style{face(), Rgba{1.0f, 1.0f, 1.0f, 1.0f}, 11.0f};
  const Transform t = Transform::scale_translate(2.0f, 0.0f, 0.0f);
  const ClipEdges clip{0.0f, 0.0f, 160.0f, 4.0f};
  text.draw(target.view(), kLabel, style, t, 4.0f, 14.0f);
  for (auto _ : state) benchmark::DoNotOptimize(text.draw_clipped(target.view(), kLabel, style, t, 4.0f, 14.0f, clip));
}
BENCHMARK(BM_DrawLabelClippedAway);

void BM_WidthLabel(benchmark::State& state) {
  Text text;
  text.width(face(), kLabel, 11.0f, 2.0f);
  for (auto _ : state) benchmark::DoNotOptimize(text.width(face(), kLabel, 11.0f, 2.0f));
}
BENCHMARK(BM_WidthLabel);

}  // namespace
