// Presenting editor frames to an X server: a whole 2x frame (after a zoom change or a missed
// draw) and one knob's rectangle (a drag), through MIT-SHM and through plain XPutImage.
// Needs a server: run with DISPLAY set (an Xvfb is enough, see README.md).
#include "varnel_host_native/x11/presenter.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

namespace x11 = varnel_host_native::x11;

void present(benchmark::State& state, x11::Presenter::Mode mode, bool whole) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no X server (set DISPLAY)");
    return;
  }
  constexpr std::uint32_t kW = 1944, kH = 1400;  // zoom 2
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kW, kH, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  {
    auto presenter = x11::Presenter::create(display, window, mode);
    if (!presenter) {
      state.SkipWithError(presenter.error().c_str());
    } else {
      std::vector<std::uint32_t> pixels(std::size_t{kW} * kH, 0xFF202024u);
      const varnel_text::ConstPixelView frame(pixels.data(), kW, kH);
      const varnel_core::PixelRect knob{120, 440, 128, 128};
      const std::span<const varnel_core::PixelRect> rects = whole ? std::span<const varnel_core::PixelRect>{}
                                                                  : std::span(&knob, 1);
      for (auto _ : state) {
        auto shown = (*presenter)->present(frame, rects);
        benchmark::DoNotOptimize(shown);
        // Plain requests are only queued; count the server's work too.
        XSync(display, False);
      }
      state.counters["shm"] = (*presenter)->uses_shared_memory() ? 1.0 : 0.0;
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

void BM_WholeFrameShm(benchmark::State& s) { present(s, x11::Presenter::Mode::Auto, true); }
void BM_WholeFramePlain(benchmark::State& s) { present(s, x11::Presenter::Mode::ForcePlain, true); }
void BM_KnobRectShm(benchmark::State& s) { present(s, x11::Presenter::Mode::Auto, false); }
void BM_KnobRectPlain(benchmark::State& s) { present(s, x11::Presenter::Mode::ForcePlain, false); }

BENCHMARK(BM_WholeFrameShm)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WholeFramePlain)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KnobRectShm)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KnobRectPlain)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
