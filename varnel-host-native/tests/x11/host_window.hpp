// A test fixture playing the host: its own connection and a mapped top-level window the
// editor opens inside, plus the waits and reads window tests share. Test support only.
#pragma once

#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/x11/shell.hpp"
#include "xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varnel_host_native::testing {

// The window that has the keyboard focus now (or None, PointerRoot).
inline Window focus_of(Display* display) {
  Window focus = 0;
  int revert_to = 0;
  XGetInputFocus(display, &focus, &revert_to);
  return focus;
}

class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    parent = map_host_window();
  }
  void TearDown() override {
    if (display == nullptr) return;
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
  }

  // A new mapped top-level window, large enough for the editor at zoom 2.
  Window map_host_window() {
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 2000, 1450, 0, 0, 0);
    XMapWindow(display, w);
    XSync(display, False);
    return w;
  }

  // Waits until the window is on screen, then lets `ticks` more ticks draw it.
  void settle(EmbeddedWindow& w, int ticks = 1) {
    wait_until([&] {
      XWindowAttributes a{};
      XGetWindowAttributes(display, static_cast<Window>(w.native_handle()), &a);
      return a.map_state == IsViewable;
    }, [&] { w.tick(); });
    for (int i = 0; i < ticks; ++i) w.tick();
    x11::finish_presenting(w);
    XSync(display, False);
  }

  // 0 while the window is not viewable (reading it then is a protocol error, fatal here).
  std::uint32_t pixel_at(EmbeddedWindow& w, int x, int y) {
    x11::finish_presenting(w);
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, static_cast<Window>(w.native_handle()), &a) == 0 || a.map_state != IsViewable)
      return 0;
    XImage* image = XGetImage(display, static_cast<Window>(w.native_handle()), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const auto px = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return px;
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(run(args), 0);
  }

  Display* display = nullptr;
  Window parent = 0;
};

}  // namespace varnel_host_native::testing
