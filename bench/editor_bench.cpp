// The editor's main loop on Tessik's faceplate, offscreen: an idle tick (nothing changed), and
// one frame of a knob drag (tick, one pointer move, render) at zoom 2.
#include "tessik/editor.hpp"
#include "tessik/faceplate.hpp"
#include "varnel_testing/view_harness.hpp"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

namespace fp = tessik::faceplate;

varnel_testing::ViewHarness make_editor(float scale) {
  auto record = std::make_shared<varnel_testing::LinkRecord>();
  varnel_testing::ViewHarness harness(tessik::state(std::make_unique<varnel_testing::RecordingLink>(record)), record,
                                      fp::FACEPLATE);
  harness.view().set_scale(scale);
  harness.tick();
  harness.render();
  return harness;
}

void BM_IdleTick(benchmark::State& state) {
  varnel_testing::ViewHarness harness = make_editor(2.0f);
  harness.tick();
  if (!harness.damage().empty()) {
    state.SkipWithError("an idle tick damaged the frame");
    return;
  }
  for (auto _ : state) harness.tick();
  if (!harness.damage().empty()) state.SkipWithError("an idle tick damaged the frame");
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// arg: the dragged control. The gamma knob also redraws its band's curve display.
void BM_KnobDragFrame(benchmark::State& state) {
  const auto knob = static_cast<varnel_core::ControlId>(state.range(0));
  varnel_testing::ViewHarness harness = make_editor(2.0f);
  const auto [x, y] = harness.centre(knob);
  harness.move(x, y);
  harness.press(x, y);
  harness.advance(16.0);
  harness.move(x, y - 10.0f);  // past the drag threshold
  harness.render();
  harness.record().sent.clear();
  float offset = -10.0f;
  for (auto _ : state) {
    offset = offset < -30.0f ? -10.0f : offset - 1.0f;  // up and back, never to the knob's end
    harness.tick();
    harness.move(x, y + offset);
    benchmark::DoNotOptimize(harness.render().size());
  }
  if (harness.record().sent.empty()) state.SkipWithError("the drag sent nothing to the engine");
}
BENCHMARK(BM_KnobDragFrame)
    ->Arg(fp::kLevelKnob)
    ->Arg(fp::kGammaKnob)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
