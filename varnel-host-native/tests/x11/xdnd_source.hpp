// The source side of an XDND drag, played on a connection of its own as a file manager would:
// it offers a text/uri-list, sends enter, position and drop to a target window, and answers
// the target's status, finished and selection request. Test support only.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace varnel_host_native::testing {

class XdndSource {
 public:
  // `uri_list`: the text offered, "file://..." lines ending in CR LF.
  explicit XdndSource(std::string uri_list) : data_(std::move(uri_list)) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, atom("XdndSelection"), window_, CurrentTime);
    XFlush(display_);
  }
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;
  ~XdndSource() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  bool connected() const { return display_ != nullptr; }
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  // Protocol version 5, one type: text/uri-list.
  void enter(Window target) { send(target, "XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0); }
  // The pointer at (x, y) of `target`'s own coordinates, asking for a copy.
  void position(Window target, int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display_, target, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
    send(target, "XdndPosition", 0, (static_cast<long>(rx) << 16) | ry, CurrentTime,
         static_cast<long>(atom("XdndActionCopy")));
  }
  void drop(Window target) { send(target, "XdndDrop", 0, CurrentTime, 0, 0); }

  // Handles what the target sent: records status and finished, hands over the data.
  void serve() {
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) status = e.xclient;
      if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished")) finished = e.xclient;
      if (e.type == SelectionRequest) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data_.data()), static_cast<int>(data_.size()));
        XEvent n{};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.property = r.property;
        n.xselection.time = r.time;
        XSendEvent(display_, r.requestor, False, NoEventMask, &n);
        XFlush(display_);
      }
    }
  }

  std::optional<XClientMessageEvent> status, finished;

 private:
  void send(Window target, const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(window_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display_, target, False, NoEventMask, &e);
    XFlush(display_);
  }

  std::string data_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace varnel_host_native::testing
