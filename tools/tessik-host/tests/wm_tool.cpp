// A stand-in window manager for the GUI scenarios: it redirects the configure requests of
// top-level windows (and grants them, as a compliant manager does), resizes one window the way
// a corner drag does, and reports every size the window takes. Test support only.
//
//   host_test_wm burst WINDOW QUIET_MS WxH...  the sizes back to back, each followed by the
//       synthetic notice a reparenting manager sends; then prints "size WxH" for every change
//       of the window's size and "quiet" once none came for QUIET_MS ("busy" after 10 s)
//   host_test_wm drag WINDOW MS                 resizes every 2 ms to sizes between the zoom
//       steps for MS milliseconds
// Exit status 77: another window manager runs on the display.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

bool g_refused = false;

int on_error(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) g_refused = true;
  return 0;
}

struct Manager {
  Display* display = nullptr;
  Window window = 0;
  int width = 0, height = 0;  // as last reported

  Manager() = default;
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  ~Manager() {
    if (display != nullptr) XCloseDisplay(display);
  }

  bool start(Window w) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    window = w;
    XSetErrorHandler(on_error);
    // Only one client may redirect the root's children: that client is the window manager.
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (g_refused) {
      std::fprintf(stderr, "host_test_wm: another window manager is running\n");
      return false;
    }
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, window, &a) == 0) return false;
    width = a.width;
    height = a.height;
    return true;
  }

  // A corner drag's step: the new size, then the synthetic ConfigureNotify (in root
  // coordinates) that managers send along.
  void resize(int w, int h) {
    XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.display = display;
    notice.xconfigure.event = window;
    notice.xconfigure.window = window;
    notice.xconfigure.width = w;
    notice.xconfigure.height = h;
    notice.xconfigure.above = None;
    notice.xconfigure.override_redirect = False;
    XSendEvent(display, window, False, StructureNotifyMask, &notice);
  }

  // Grants requests, records size changes; true when something happened.
  bool handle_events() {
    bool busy = false;
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(display, r.window, static_cast<unsigned>(r.value_mask), &changes);
        busy = true;
      } else if (e.type == MapRequest) {
        XMapWindow(display, e.xmaprequest.window);
      } else if (e.type == ConfigureNotify && e.xconfigure.window == window && !e.xconfigure.send_event) {
        if (e.xconfigure.width != width || e.xconfigure.height != height) {
          width = e.xconfigure.width;
          height = e.xconfigure.height;
          std::printf("size %dx%d\n", width, height);
          std::fflush(stdout);
          busy = true;
        }
      }
    }
    XFlush(display);
    return busy;
  }

  void wait(int ms) {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, ms);
  }
};

bool parse_size(const char* text, int& w, int& h) { return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0; }

int usage() {
  std::fprintf(stderr, "usage: host_test_wm burst WINDOW QUIET_MS WxH... | drag WINDOW MS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string mode = argv[1];
  Manager m;
  if (!m.start(static_cast<Window>(std::strtoul(argv[2], nullptr, 0)))) return g_refused ? 77 : 1;
  const int ms = std::atoi(argv[3]);
  if (mode == "burst") {
    if (argc < 5) return usage();
    for (int i = 4; i < argc; ++i) {
      int w = 0, h = 0;
      if (!parse_size(argv[i], w, h)) return usage();
      m.resize(w, h);
    }
    XFlush(m.display);
    const auto end = Clock::now() + std::chrono::seconds(10);
    auto last = Clock::now();
    while (Clock::now() < end) {
      if (m.handle_events()) last = Clock::now();
      if (Clock::now() - last >= std::chrono::milliseconds(ms)) {
        std::printf("quiet\n");
        return 0;
      }
      m.wait(5);
    }
    std::printf("busy\n");
    return 0;
  }
  if (mode == "drag") {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (int i = 0; Clock::now() < end; ++i) {
      // Between zoom 1 and 1.5, never on a step.
      m.resize(1000 + (i * 37) % 430, 720 + (i * 29) % 310);
      m.handle_events();
      m.wait(2);
    }
    return 0;
  }
  return usage();
}
