// Tessik's editor in a real embedded X11 window: the time from the tick that picks up a
// pointer move of a knob drag to the frame's presentation returning (the presenter ends with
// XSync), at zoom 2; and the CPU an idle open editor costs with its timers running.
// Needs a server: run with DISPLAY set (an Xvfb is enough, see README.md).
#include "tessik/editor.hpp"
#include "tessik/faceplate.hpp"
#include "varnel/plugin_ui.hpp"
#include "varnel_host_native/embedded_window.hpp"
#include "varnel_testing/view_harness.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace fp = tessik::faceplate;
using Clock = std::chrono::steady_clock;
using varnel_host_native::EmbeddedWindow;

// A host's top-level window with the editor open inside it.
struct Session {
  Display* display = nullptr;
  Window parent = 0;
  std::shared_ptr<varnel_testing::LinkRecord> record = std::make_shared<varnel_testing::LinkRecord>();
  varnel_core::SharedCell<varnel::EditorState> state;
  std::optional<EmbeddedWindow> window;
  std::string error;

  explicit Session(float zoom) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      error = "no X server (set DISPLAY)";
      return;
    }
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 2000, 1450, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    state = varnel_core::SharedCell<varnel::EditorState>::adopt(
        tessik::state(std::make_unique<varnel_testing::RecordingLink>(record)));
    auto opened = varnel_host_native::open_embedded(varnel_host_native::ParentWindow{parent},
                                                    {"Tessik", fp::LAYOUT.size, zoom}, state,
                                                    varnel::PluginUi::raster(fp::FACEPLATE));
    if (!opened) {
      error = opened.error();
      return;
    }
    window.emplace(std::move(*opened));
    // On screen and fully drawn before anything is measured.
    const auto end = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      window->tick();
      XWindowAttributes a{};
      XGetWindowAttributes(display, static_cast<Window>(window->native_handle()), &a);
      if (a.map_state == IsViewable) break;
      if (Clock::now() > end) {
        error = "the editor's window never became viewable";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
      window->tick();
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    window.reset();
    if (display == nullptr) return;
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }

  Window editor() const { return static_cast<Window>(window->native_handle()); }

  // A pointer event as the server would deliver it to the editor's window (x, y: window
  // pixels), sent and handled by the server before this returns.
  void pointer(int type, int x, int y, unsigned button_state) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, editor(), DefaultRootWindow(display), x, y, &rx, &ry, &child);
    // Motion and button events share these leading fields.
    XEvent e{};
    XButtonEvent& b = e.xbutton;
    b.type = type;
    b.send_event = True;
    b.display = display;
    b.window = editor();
    b.root = DefaultRootWindow(display);
    b.time = CurrentTime;
    b.x = x;
    b.y = y;
    b.x_root = rx;
    b.y_root = ry;
    b.state = button_state;
    b.same_screen = True;
    if (type == MotionNotify) {
      e.xmotion.is_hint = NotifyNormal;
      e.xmotion.same_screen = True;
    } else {
      b.button = Button1;
    }
    XSendEvent(display, editor(), False, NoEventMask, &e);
    XSync(display, False);
  }

  float knob_position(varnel_core::ControlId knob) {
    auto s = state.try_borrow();
    return s->controller().binding(knob).display(s->model()).value;
  }
};

// arg: a control of the low band. The gamma knob also redraws its band's curve display.
void BM_WindowKnobDragFrame(benchmark::State& bm) {
  constexpr float kZoom = 2.0f;
  const auto knob = static_cast<varnel_core::ControlId>(bm.range(0));
  Session session(kZoom);
  if (!session.error.empty()) {
    bm.SkipWithError(session.error.c_str());
    return;
  }
  const fp::Box box = fp::band_box(0, knob);
  const int x = static_cast<int>((box.x + box.width / 2) * kZoom);
  const int y = static_cast<int>((box.y + box.height / 2) * kZoom);
  EmbeddedWindow& w = *session.window;
  session.pointer(MotionNotify, x, y, 0);
  session.pointer(ButtonPress, x, y, 0);
  w.tick();
  session.pointer(MotionNotify, x, y - 20, Button1Mask);  // past the drag threshold
  std::this_thread::sleep_for(std::chrono::milliseconds(16));
  w.tick();

  int offset = -20, missed = 0;
  std::vector<double> frames;  // microseconds
  frames.reserve(static_cast<std::size_t>(bm.max_iterations));
  for (auto _ : bm) {
    offset = offset < -60 ? -20 : offset - 2;  // up and back, never to the knob's end
    const float before = session.knob_position(knob);
    session.pointer(MotionNotify, x, y + offset, Button1Mask);
    // The host's 16 ms timer: the event waits for the next tick, as it does in a host.
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    const auto start = Clock::now();
    w.tick();
    const auto end = Clock::now();
    bm.SetIterationTime(std::chrono::duration<double>(end - start).count());
    frames.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    if (session.knob_position(knob) == before) ++missed;
    session.record->sent.clear();
  }
  session.pointer(ButtonRelease, x, y + offset, Button1Mask);
  w.tick();
  // The time column is a mean; a few frames delayed by other processes on the machine move
  // it, so the median and the 90th percentile of the frames are reported too.
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    bm.counters["median_us"] = frames[frames.size() / 2];
    bm.counters["p90_us"] = frames[frames.size() * 9 / 10];
  }
  // Every timed tick must have carried a move into a new frame.
  bm.counters["missed"] = missed;
  if (missed > 0) bm.SkipWithError("some moves did not reach the knob");
}
BENCHMARK(BM_WindowKnobDragFrame)
    ->Arg(fp::kGainKnob)
    ->Arg(fp::kGammaKnob)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// arg: tenths of the zoom. The loop is a host's: a 16 ms timer calling tick, and the editor's
// descriptors (its connection and its own 16 ms view timer) polled and handed to on_fd.
void BM_IdleOpenEditorCpu(benchmark::State& bm) {
  const float zoom = static_cast<float>(bm.range(0)) / 10.0f;
  Session session(zoom);
  if (!session.error.empty()) {
    bm.SkipWithError(session.error.c_str());
    return;
  }
  EmbeddedWindow& w = *session.window;
  constexpr auto kSpan = std::chrono::seconds(5);
  double busy = 0.0, wall = 0.0;
  for (auto _ : bm) {
    const double cpu0 = cpu_seconds();
    const auto start = Clock::now();
    auto next_tick = start;
    while (Clock::now() - start < kSpan) {
      if (Clock::now() >= next_tick) {
        w.tick();
        next_tick += std::chrono::milliseconds(16);
      }
      std::vector<pollfd> polled;
      for (int fd : w.fds()) polled.push_back({fd, POLLIN, 0});
      // Rounded up: a poll that times out early would spin until the tick is due.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_tick - Clock::now()).count();
      if (poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0))) > 0) {
        for (const pollfd& p : polled)
          if ((p.revents & POLLIN) != 0) w.on_fd(p.fd);
      }
    }
    busy += cpu_seconds() - cpu0;
    wall += std::chrono::duration<double>(Clock::now() - start).count();
  }
  bm.counters["cpu_percent"] = 100.0 * busy / wall;
}
BENCHMARK(BM_IdleOpenEditorCpu)->Arg(10)->Arg(20)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same loop with no editor: a 16 ms host timer and one 16 ms timer descriptor, so two
// wake-ups per period as with the editor open. What this machine charges for waking alone.
void BM_IdleLoopFloorCpu(benchmark::State& bm) {
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  const itimerspec period{{0, 16'000'000}, {0, 8'000'000}};  // offset by half a period, like two unrelated timers
  timerfd_settime(timer, 0, &period, nullptr);
  constexpr auto kSpan = std::chrono::seconds(5);
  double busy = 0.0, wall = 0.0;
  for (auto _ : bm) {
    const double cpu0 = cpu_seconds();
    const auto start = Clock::now();
    auto next_tick = start;
    while (Clock::now() - start < kSpan) {
      if (Clock::now() >= next_tick) next_tick += std::chrono::milliseconds(16);
      pollfd polled{timer, POLLIN, 0};
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_tick - Clock::now()).count();
      if (poll(&polled, 1, static_cast<int>(std::max<long long>(wait, 0))) > 0) {
        std::uint64_t expirations = 0;
        static_cast<void>(read(timer, &expirations, sizeof expirations));
      }
    }
    busy += cpu_seconds() - cpu0;
    wall += std::chrono::duration<double>(Clock::now() - start).count();
  }
  close(timer);
  bm.counters["cpu_percent"] = 100.0 * busy / wall;
}
BENCHMARK(BM_IdleLoopFloorCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
