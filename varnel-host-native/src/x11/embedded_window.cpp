// The X11 shell: child window, event loop, view timer, XDND drops, cursors, keyboard focus.
// Main thread.
#include "varnel_host_native/embedded_window.hpp"

#include "varnel_host_native/x11/shell.hpp"
#include "varnel_host_native/x11/uri_list.hpp"
#include "errors.hpp"
#include "window_impl.hpp"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace varnel_host_native {
namespace detail {
namespace {

constexpr long kViewTimerNs = 16'000'000;
constexpr long kXdndVersion = 5;

// Key events are left out: they are selected only while the view wants the keyboard.
constexpr long kWindowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                               LeaveWindowMask | EnterWindowMask | FocusChangeMask | StructureNotifyMask;
constexpr long kKeyEvents = KeyPressMask | KeyReleaseMask;

struct CursorNames {
  const char* name;
  const char* legacy;
  unsigned int font_shape;
};
// By varnel Cursor value: Default, Pointer, Grabbing, ResizeVertical, ResizeHorizontal, Text, Auto.
constexpr CursorNames kCursorNames[] = {
    {"default", "left_ptr", XC_left_ptr},           {"pointer", "hand2", XC_hand2},
    {"grabbing", "closedhand", XC_fleur},           {"ns-resize", "sb_v_double_arrow", XC_sb_v_double_arrow},
    {"ew-resize", "sb_h_double_arrow", XC_sb_h_double_arrow}, {"text", "xterm", XC_xterm},
    {"default", "left_ptr", XC_left_ptr},
};

unsigned scaled(float base, float zoom) {
  const double v = std::round(double{base} * double{zoom});
  return v < 1.0 ? 1u : static_cast<unsigned>(v);
}

}  // namespace

varnel_core::Result<std::unique_ptr<WindowImpl>> WindowImpl::open(ParentWindow parent, const WindowSettings& settings,
                                                                  std::unique_ptr<x11::ViewPort> view) {
  if (parent.handle == 0) return varnel_core::failure("not an X11 window");
  std::unique_ptr<WindowImpl> w(new WindowImpl());
  w->display_ = XOpenDisplay(nullptr);
  if (w->display_ == nullptr) return varnel_core::failure("could not connect to the X server");
  Display* dpy = w->display_;
  x11::adopt_display(dpy);
  w->parent_ = static_cast<Window>(parent.handle);
  w->layout_ = settings.layout;

  // A bad parent id must fail the open, not end the host through the default error handler.
  XWindowAttributes parent_attrs{};
  int found = 0;
  if (!x11::ran_cleanly(dpy, [&] { found = XGetWindowAttributes(dpy, w->parent_, &parent_attrs); }) || found == 0)
    return varnel_core::failure("the host window does not exist");

  const unsigned width = scaled(settings.layout.width, settings.zoom);
  const unsigned height = scaled(settings.layout.height, settings.zoom);
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = None;  // the frame covers everything; no flash of background
  attrs.event_mask = kWindowEvents;
  unsigned long mask = CWBackPixmap | CWEventMask;
  Visual* visual = parent_attrs.visual;
  int depth = parent_attrs.depth;
  if (!x11::Presenter::takes_visual(visual, depth)) {
    // The host's window has a visual our pixel words do not fit (16-bit, 30-bit deep
    // colour): the child gets a 24- or 32-bit true-colour visual and a colormap of its own.
    const int screen = XScreenNumberOfScreen(parent_attrs.screen);
    XVisualInfo info{};
    const bool have_visual = (XMatchVisualInfo(dpy, screen, 24, TrueColor, &info) != 0 && x11::Presenter::takes_visual(info.visual, 24)) ||
                       (XMatchVisualInfo(dpy, screen, 32, TrueColor, &info) != 0 && x11::Presenter::takes_visual(info.visual, 32));
    if (!have_visual) return varnel_core::failure("the display has no 24-bit true-colour visual");
    visual = info.visual;
    depth = info.depth;
    w->colormap_ = XCreateColormap(dpy, w->parent_, visual, AllocNone);
    attrs.colormap = w->colormap_;
    attrs.border_pixel = 0;
    mask |= CWColormap | CWBorderPixel;
  }
  w->window_ = XCreateWindow(dpy, w->parent_, 0, 0, width, height, 0, depth, InputOutput, visual, mask, &attrs);
  w->last_width_ = width;
  w->last_height_ = height;
  XStoreName(dpy, w->window_, settings.title.c_str());

  auto atom = [dpy](const char* name) { return XInternAtom(dpy, name, False); };
  w->atoms_ = {atom("XdndAware"),    atom("XdndEnter"),          atom("XdndPosition"), atom("XdndStatus"),
               atom("XdndLeave"),    atom("XdndDrop"),           atom("XdndFinished"), atom("XdndSelection"),
               atom("XdndActionCopy"), atom("XdndTypeList"),     atom("text/uri-list"), atom("VARNEL_DROP")};
  const long version = kXdndVersion;
  XChangeProperty(dpy, w->window_, w->atoms_.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);

  // Text input through the input method when there is one, so composed characters arrive.
  w->xim_ = XOpenIM(dpy, nullptr, nullptr, nullptr);
  if (w->xim_ != nullptr) {
    w->xic_ = XCreateIC(w->xim_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w->window_,
                        XNFocusWindow, w->window_, nullptr);
    // Only while the keyboard is wanted, like the keys themselves.
    unsigned long filter = 0;
    if (w->xic_ != nullptr && XGetICValues(w->xic_, XNFilterEvents, &filter, nullptr) == nullptr)
      w->ic_events_ = static_cast<long>(filter);
  }

  auto presenter = x11::Presenter::create(
      dpy, w->window_, settings.shared_memory ? x11::Presenter::Mode::Auto : x11::Presenter::Mode::ForcePlain);
  if (!presenter) return varnel_core::failure(presenter.error());
  w->presenter_ = presenter->get();

  w->timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (w->timer_fd_ < 0) return varnel_core::failure("could not create the view timer");
  itimerspec period{};
  period.it_interval.tv_nsec = kViewTimerNs;
  period.it_value.tv_nsec = kViewTimerNs;
  timerfd_settime(w->timer_fd_, 0, &period, nullptr);

  w->inner_ = x11::InnerCell::make(std::move(view), std::move(*presenter), settings.layout, settings.zoom, 1.0);
  w->handler_ = std::make_unique<x11::EditorWindow>(w->inner_, *w);
  {
    auto in = w->inner_.try_borrow();
    in->apply_scale(1.0);
    if (varnel_core::Result<void> drawn = in->draw(); !drawn) return varnel_core::failure(drawn.error());
  }
  XMapWindow(dpy, w->window_);
  XFlush(dpy);
  return w;
}

WindowImpl::~WindowImpl() {
  // The view ends its interaction and the presenter detaches its segment while the
  // connection is still open.
  handler_.reset();
  inner_ = x11::InnerCell();
  if (display_ != nullptr) {
    // A panel that had the keys closes with the window: the host gets them back at once, not
    // only when the server reverts the focus of a destroyed window.
    if (keyboard_wanted_) give_back_focus();
    for (::Cursor c : cursors_)
      if (c != 0) XFreeCursor(display_, c);
    if (xic_ != nullptr) XDestroyIC(xic_);
    if (xim_ != nullptr) XCloseIM(xim_);
    // The host may have destroyed its window (and ours with it) first; the error that
    // causes is counted, not fatal.
    if (window_ != 0 && !window_gone_) XDestroyWindow(display_, window_);
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
    XCloseDisplay(display_);
    x11::release_display(display_);
  }
  if (timer_fd_ >= 0) close(timer_fd_);
}

void WindowImpl::show() {
  XMapWindow(display_, window_);
  XFlush(display_);
}

void WindowImpl::hide() {
  XUnmapWindow(display_, window_);
  XFlush(display_);
}

float WindowImpl::zoom() const {
  auto in = inner_.try_borrow();
  return in ? in->zoom : NAN;
}

varnel_core::FrameSize WindowImpl::frame_size() const {
  auto in = inner_.try_borrow();
  if (!in) return {};
  return in->frame_size;
}

void WindowImpl::set_zoom(float zoom) {
  {
    auto in = inner_.try_borrow();
    if (!in) return;
    // Compared as floats: a NaN always differs and is then refused by the size arithmetic.
    if (in->zoom == zoom) return;
    if (!std::isfinite(zoom) || zoom <= 0.0f) return;
    in->zoom = zoom;
  }
  const unsigned width = scaled(layout_.width, zoom);
  const unsigned height = scaled(layout_.height, zoom);
  XResizeWindow(display_, window_, width, height);
  last_width_ = width;
  last_height_ = height;
  // The resize is reported at once, as the server's notification may come much later.
  handler_->on_resized(1.0);
  redraw_requested_ = true;
  flush_redraw();
}

void WindowImpl::set_badge(std::optional<std::string_view> text) {
  {
    auto in = inner_.try_borrow();
    if (!in) return;
    in->view->set_badge(text);
    if (in->view->has_damage()) redraw_requested_ = true;
  }
  flush_redraw();
}

std::vector<int> WindowImpl::fds() const { return {ConnectionNumber(display_), timer_fd_}; }

void WindowImpl::on_fd(int fd) {
  if (fd == timer_fd_) {
    run_timer();
    return;
  }
  if (fd == ConnectionNumber(display_)) drain();
}

void WindowImpl::run_timer() {
  std::uint64_t expirations = 0;
  // Non-blocking: reading only clears the descriptor's readiness.
  static_cast<void>(read(timer_fd_, &expirations, sizeof expirations));
  pump();
}

void WindowImpl::pump() {
  drain();
  handler_->on_timer();
  flush_redraw();
}

void WindowImpl::tick() {
  // Without fd support this is the only pump: events first, then the view timer's work
  // (the 8 ms guard keeps it to one editor tick when both timers run). The view timer's
  // descriptor is not read here: it stands by while the host ticks (below), and a host that
  // polls it reads it through on_fd; a system call per tick is a tenth of a drag frame.
  pump();
  // While the host's timer keeps ticking, the view timer only stands by: pushing its next
  // expiry past the host's next tick halves the idle wake-ups, and it takes over within 1.5
  // periods if the host's timer stops.
  itimerspec standby{};
  standby.it_interval.tv_nsec = kViewTimerNs;
  standby.it_value.tv_nsec = kViewTimerNs + kViewTimerNs / 2;
  timerfd_settime(timer_fd_, 0, &standby, nullptr);
}

void WindowImpl::flush_redraw() {
  if (!redraw_requested_) return;
  redraw_requested_ = false;
  handler_->on_draw();
  XFlush(display_);
}

void WindowImpl::drain() {
  // One read of the connection per drain: the events already queued, then whatever one read
  // brings. What arrives while those are handled waits for the next tick or readiness of the
  // descriptor, rather than for a second read that nearly always finds nothing (system calls
  // are a large part of a drag frame).
  const auto handle_queued = [this] {
    while (XEventsQueued(display_, QueuedAlready) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (XFilterEvent(&event, None) == True) continue;
      dispatch(event);
    }
  };
  handle_queued();
  if (XEventsQueued(display_, QueuedAfterFlush) > 0) handle_queued();
  flush_redraw();
}

std::optional<x11::KeyLookup> WindowImpl::lookup_key(XKeyEvent& e) {
  x11::KeyLookup key;
  char buffer[64];
  if (e.type == KeyPress && xic_ != nullptr) {
    int status = 0;
    int n = Xutf8LookupString(xic_, &e, buffer, sizeof buffer, &key.keysym, &status);
    if (status == XBufferOverflow) {
      std::string big(static_cast<std::size_t>(n), '\0');
      n = Xutf8LookupString(xic_, &e, big.data(), n, &key.keysym, &status);
      big.resize(static_cast<std::size_t>(std::max(n, 0)));
      key.text = std::move(big);
    } else if (status == XLookupChars || status == XLookupBoth) {
      key.text.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
    }
    if (status != XLookupKeySym && status != XLookupBoth) key.keysym = NoSymbol;
    if (status == XLookupNone) return std::nullopt;
    return key;
  }
  // Releases (and presses without an input method): the keysym names the key. Legacy lookup
  // gives Latin-1 bytes, so anything beyond ASCII is left to the keysym's own character.
  const int n = XLookupString(&e, buffer, sizeof buffer, &key.keysym, nullptr);
  key.text.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
  if (std::any_of(key.text.begin(), key.text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    key.text.clear();
  return key;
}

void WindowImpl::dispatch(XEvent& event) {
  if (presenter_ != nullptr && presenter_->take_completion(event)) return;
  if (event.xany.window != window_) return;
  switch (event.type) {
    case Expose:
      if (event.xexpose.count == 0) {
        handler_->on_damage();
        redraw_requested_ = true;
      }
      return;
    case ConfigureNotify: {
      const auto w = static_cast<unsigned>(event.xconfigure.width);
      const auto h = static_cast<unsigned>(event.xconfigure.height);
      if (w != last_width_ || h != last_height_) {
        last_width_ = w;
        last_height_ = h;
        handler_->on_resized(1.0);
      }
      return;
    }
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) window_gone_ = true;
      return;
    case FocusIn:
      if (xic_ != nullptr) XSetICFocus(xic_);
      return;
    case FocusOut:
      if (xic_ != nullptr) XUnsetICFocus(xic_);
      static_cast<void>(handler_->on_event(event));
      return;
    case KeyPress:
    case KeyRelease: {
      const std::optional<x11::KeyLookup> key = lookup_key(event.xkey);
      if (key) static_cast<void>(handler_->on_event(event, &*key));
      return;
    }
    case ButtonPress:
      static_cast<void>(handler_->on_event(event));
      // The user clicked elsewhere while a panel had the keys, and now back into the editor.
      if (keyboard_wanted_) take_focus();
      return;
    case ClientMessage:
      xdnd_message(event.xclient);
      return;
    case SelectionNotify:
      xdnd_selection(event.xselection);
      return;
    default:
      static_cast<void>(handler_->on_event(event));
      return;
  }
}

void WindowImpl::xdnd_reply(Window source, Atom type, long l1, long l2, long l4) {
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = display_;
  reply.xclient.window = source;
  reply.xclient.message_type = type;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = static_cast<long>(window_);
  reply.xclient.data.l[1] = l1;
  reply.xclient.data.l[2] = l2;
  reply.xclient.data.l[3] = 0;
  reply.xclient.data.l[4] = l4;
  XSendEvent(display_, source, False, NoEventMask, &reply);
  XFlush(display_);
}

void WindowImpl::xdnd_message(const XClientMessageEvent& e) {
  const auto source = static_cast<Window>(e.data.l[0]);
  if (e.message_type == atoms_.enter) {
    drag_ = Drag{};
    drag_.source = source;
    drag_.version = (e.data.l[1] >> 24) & 0xFF;
    if ((e.data.l[1] & 1) != 0) {
      // More than three types: the full list is a property of the source window.
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, source, atoms_.type_list, 0, 1024, False, XA_ATOM, &type, &format, &count,
                             &after, &data) == Success &&
          data != nullptr) {
        const auto* list = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
          if (list[i] == atoms_.uri_list) drag_.accepted = true;
      }
      if (data != nullptr) XFree(data);
    } else {
      for (int i = 2; i < 5; ++i)
        if (static_cast<Atom>(e.data.l[i]) == atoms_.uri_list) drag_.accepted = true;
    }
    return;
  }
  if (source != drag_.source || source == 0) return;
  if (e.message_type == atoms_.position) {
    const int root_x = static_cast<int>((e.data.l[2] >> 16) & 0xFFFF);
    const int root_y = static_cast<int>(e.data.l[2] & 0xFFFF);
    Window child = 0;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, root_x, root_y, &drag_.x, &drag_.y, &child);
    const bool accept = drag_.accepted && handler_->on_drag_over() == x11::EventReply::AcceptCopy;
    // Bit 1 asks for a position message on every move.
    xdnd_reply(source, atoms_.status, accept ? 3 : 2, 0, accept ? static_cast<long>(atoms_.action_copy) : 0);
    return;
  }
  if (e.message_type == atoms_.leave) {
    drag_ = Drag{};
    return;
  }
  if (e.message_type == atoms_.drop) {
    if (!drag_.accepted) {
      xdnd_reply(source, atoms_.finished, 0, 0, 0);
      drag_ = Drag{};
      return;
    }
    const Time when = drag_.version >= 1 ? static_cast<Time>(e.data.l[2]) : CurrentTime;
    XConvertSelection(display_, atoms_.selection, atoms_.uri_list, atoms_.property, window_, when);
    XFlush(display_);
  }
}

void WindowImpl::xdnd_selection(const XSelectionEvent& e) {
  if (e.selection != atoms_.selection || drag_.source == 0) return;
  bool taken = false;
  if (e.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, e.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && format == 8) {
      std::vector<std::string> paths =
          x11::uri_list_paths(std::string_view(reinterpret_cast<const char*>(data), count));
      if (!paths.empty()) taken = handler_->on_drop(std::move(paths), drag_.x, drag_.y) != x11::EventReply::Ignored;
    }
    if (data != nullptr) XFree(data);
  }
  xdnd_reply(drag_.source, atoms_.finished, taken ? 1 : 0, taken ? static_cast<long>(atoms_.action_copy) : 0, 0);
  drag_ = Drag{};
  flush_redraw();
}

void WindowImpl::set_cursor(x11::Cursor cursor) {
  const auto i = static_cast<std::size_t>(cursor);
  if (i >= cursors_.size()) return;
  if (cursors_[i] == 0) {
    const CursorNames& n = kCursorNames[i];
    ::Cursor c = XcursorLibraryLoadCursor(display_, n.name);
    if (c == 0) c = XcursorLibraryLoadCursor(display_, n.legacy);
    if (c == 0) c = XCreateFontCursor(display_, n.font_shape);
    cursors_[i] = c;
  }
  XDefineCursor(display_, window_, cursors_[i]);
  XFlush(display_);
}

void WindowImpl::want_keyboard(bool want) {
  keyboard_wanted_ = want;
  select_events();
  if (want) take_focus();
  else give_back_focus();
  XFlush(display_);
}

void WindowImpl::select_events() {
  if (window_gone_) return;
  XSelectInput(display_, window_, kWindowEvents | (keyboard_wanted_ ? kKeyEvents | ic_events_ : 0));
}

void WindowImpl::take_focus() {
  // Setting the focus on an unviewable window is a protocol error, so check first (a race
  // that still loses is only counted).
  XWindowAttributes attrs{};
  if (window_gone_ || XGetWindowAttributes(display_, window_, &attrs) == 0 || attrs.map_state != IsViewable) return;
  Window focus = None;
  int revert_to = RevertToNone;
  XGetInputFocus(display_, &focus, &revert_to);
  if (focus == window_) return;
  focus_before_ = Focus{focus, revert_to};
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
}

void WindowImpl::give_back_focus() {
  const std::optional<Focus> before = std::exchange(focus_before_, std::nullopt);
  if (window_gone_) return;
  Window focus = None;
  int revert_to = RevertToNone;
  XGetInputFocus(display_, &focus, &revert_to);
  if (focus != window_) return;  // the user put it somewhere else meanwhile
  // The window that had it may be gone or unmapped by now: that error is only counted, and
  // the host's window takes the keys instead.
  if (before && x11::ran_cleanly(display_, [&] { XSetInputFocus(display_, before->window, before->revert_to, CurrentTime); }))
    return;
  static_cast<void>(x11::ran_cleanly(display_, [&] { XSetInputFocus(display_, parent_, RevertToParent, CurrentTime); }));
}

}  // namespace detail

EmbeddedWindow::EmbeddedWindow(std::unique_ptr<detail::WindowImpl> impl) : impl_(std::move(impl)) {}
EmbeddedWindow::EmbeddedWindow(EmbeddedWindow&&) noexcept = default;
EmbeddedWindow& EmbeddedWindow::operator=(EmbeddedWindow&&) noexcept = default;
EmbeddedWindow::~EmbeddedWindow() = default;

void EmbeddedWindow::show() { if (impl_) impl_->show(); }
void EmbeddedWindow::hide() { if (impl_) impl_->hide(); }
void EmbeddedWindow::tick() { if (impl_) impl_->tick(); }
void EmbeddedWindow::set_zoom(float zoom) { if (impl_) impl_->set_zoom(zoom); }
void EmbeddedWindow::set_badge(std::optional<std::string_view> text) { if (impl_) impl_->set_badge(text); }
std::vector<int> EmbeddedWindow::fds() const { return impl_ ? impl_->fds() : std::vector<int>{}; }
void EmbeddedWindow::on_fd(int fd) { if (impl_) impl_->on_fd(fd); }
std::uint64_t EmbeddedWindow::native_handle() const { return impl_ ? impl_->window() : 0; }
float EmbeddedWindow::zoom() const { return impl_ ? impl_->zoom() : NAN; }
varnel_core::FrameSize EmbeddedWindow::frame_size() const { return impl_ ? impl_->frame_size() : varnel_core::FrameSize{}; }

namespace x11 {

varnel_core::Result<EmbeddedWindow> open_with_view(ParentWindow parent, const WindowSettings& settings,
                                                   std::unique_ptr<ViewPort> view) {
  auto impl = detail::WindowImpl::open(parent, settings, std::move(view));
  if (!impl) return varnel_core::failure(impl.error());
  return EmbeddedWindow(std::move(*impl));
}

bool uses_shared_memory(const EmbeddedWindow& window) {
  return window.impl() != nullptr && window.impl()->uses_shared_memory();
}

void finish_presenting(const EmbeddedWindow& window) {
  if (window.impl() != nullptr) window.impl()->finish_presenting();
}

}  // namespace x11
}  // namespace varnel_host_native
