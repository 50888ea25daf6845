// The CLIPBOARD selection as UTF-8 text. Main thread.
#include "varnel_host_native/clipboard.hpp"

#include "errors.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>


namespace varnel_host_native::clipboard {

std::optional<std::string> System::text() {
  Display* dpy = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
  if (dpy == nullptr) return std::nullopt;
  x11::adopt_display(dpy);
  struct Closer {
    Display* dpy;
    ~Closer() {
      XCloseDisplay(dpy);
      x11::release_display(dpy);
    }
  } closer{dpy};

  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const Atom property = XInternAtom(dpy, "VARNEL_CLIPBOARD", False);
  if (XGetSelectionOwner(dpy, clipboard) == None) return std::nullopt;

  // An unmapped window only receives the answer; it dies with the connection.
  const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(dpy, clipboard, utf8, property, window, CurrentTime);
  XFlush(dpy);

  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  for (;;) {
    XEvent event;
    while (XPending(dpy) > 0) {
      XNextEvent(dpy, &event);
      if (event.type != SelectionNotify || event.xselection.selection != clipboard) continue;
      if (event.xselection.property == None) return std::nullopt;  // no text form
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      std::optional<std::string> text;
      // A large answer comes in increments (type INCR); a paste into a one-line field does
      // not need it, so that counts as no text.
      if (XGetWindowProperty(dpy, window, property, 0, 1 << 22, True, AnyPropertyType, &type, &format, &count, &after,
                             &data) == Success &&
          data != nullptr && format == 8 && (type == utf8 || type == XA_STRING) && count > 0) {
        text.emplace(reinterpret_cast<const char*>(data), count);
      }
      if (data != nullptr) XFree(data);
      return text;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace varnel_host_native::clipboard
