// The X11 shell's window record behind EmbeddedWindow. Main thread.
#pragma once

#include "varnel_host_native/embedded_window.hpp"
#include "varnel_host_native/x11/editor_window.hpp"
#include "varnel_host_native/x11/presenter.hpp"

#include <X11/Xlib.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel_host_native::detail {

class WindowImpl final : public x11::ShellRequests {
 public:
  static varnel_core::Result<std::unique_ptr<WindowImpl>> open(ParentWindow parent, const WindowSettings& settings,
                                                               std::unique_ptr<x11::ViewPort> view);
  ~WindowImpl() override;

  void show();
  void hide();
  void tick();
  void set_zoom(float zoom);
  void set_badge(std::optional<std::string_view> text);
  std::vector<int> fds() const;
  void on_fd(int fd);

  // ShellRequests
  void request_redraw() override { redraw_requested_ = true; }
  void set_cursor(x11::Cursor cursor) override;
  void want_keyboard(bool want) override;

  Window window() const noexcept { return window_; }
  float zoom() const;
  varnel_core::FrameSize frame_size() const;
  bool uses_shared_memory() const noexcept { return presenter_ != nullptr && presenter_->uses_shared_memory(); }
  void finish_presenting() const {
    if (presenter_ != nullptr) presenter_->finish_reads();
  }

 private:
  WindowImpl() = default;
  // Handles every queued X event, then the requested redraw.
  void drain();
  void dispatch(XEvent& event);
  void flush_redraw();
  void run_timer();
  void pump();  // events, the view timer's work, a redraw
  void xdnd_message(const XClientMessageEvent& e);
  void xdnd_selection(const XSelectionEvent& e);
  void xdnd_reply(Window source, Atom type, long l1, long l2, long l4);
  std::optional<x11::KeyLookup> lookup_key(XKeyEvent& e);
  // The events the child selects: never keys unless the view wants the keyboard, because a
  // window that selects key presses receives every key typed while the pointer is over it.
  void select_events();
  // Takes the keyboard focus (when the window is viewable and does not have it), remembering
  // who had it.
  void take_focus();
  // Gives the focus back to whoever had it before take_focus, or to the host's window when
  // that one is gone; nothing when the focus has moved elsewhere meanwhile.
  void give_back_focus();

  Display* display_ = nullptr;
  Window parent_ = 0;
  Window window_ = 0;
  Colormap colormap_ = 0;  // only when the child needs a visual other than the parent's
  int timer_fd_ = -1;
  XIM xim_ = nullptr;
  XIC xic_ = nullptr;
  varnel_core::Size layout_{};
  unsigned last_width_ = 0, last_height_ = 0;
  bool redraw_requested_ = false;
  bool window_gone_ = false;  // the host destroyed its window, and ours with it
  bool keyboard_wanted_ = false;
  long ic_events_ = 0;  // what the input method needs to see besides key events
  struct Focus {
    Window window;  // may be None or PointerRoot
    int revert_to;
  };
  std::optional<Focus> focus_before_;
  std::array<::Cursor, 7> cursors_{};  // by varnel Cursor value, 0 until first used

  struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, action_copy, type_list, uri_list, property;
  } atoms_{};
  struct Drag {
    Window source = 0;
    long version = 0;
    bool accepted = false;
    int x = 0, y = 0;
  } drag_;

  x11::Presenter* presenter_ = nullptr;  // owned by the Inner
  x11::InnerCell inner_;
  std::unique_ptr<x11::EditorWindow> handler_;
};

}  // namespace varnel_host_native::detail
