// The editor window's handler: what the X11 shell calls for every event, resize, redraw and
// timer tick, and the `Inner` it shares with the plug-in's ticker. The view, the presenter and
// the shell are reached through small interfaces so the whole policy (tick guard, busy skips,
// missed draws, pending resizes, present state) runs without a server. Main thread.
#pragma once

#include "varnel_core/compositor.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/input.hpp"
#include "varnel_core/result.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_host_native/x11/translator.hpp"
#include "varnel_model/binding.hpp"
#include "varnel_text/pixels.hpp"

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_host_native::x11 {

using varnel_model::Cursor;

// Milliseconds of a process-wide monotonic clock whose origin is its first use.
double monotonic_ms();

// The editor view together with the shared editor state. Every call that needs the state
// borrows it for the call and skips its work (returning the "busy" answer) when it is taken.
class ViewPort {
 public:
  virtual ~ViewPort() = default;
  virtual void tick(double now) = 0;
  virtual void handle(const varnel_core::RawEvent& event) = 0;
  // The physical rectangles drawn into `target`; none when the state was busy.
  virtual std::optional<std::vector<varnel_core::PixelRect>> render(varnel_text::PixelView target) = 0;
  virtual Cursor cursor() = 0;
  // Whether the view wants the keyboard now (a panel that takes text, a menu). Asked after
  // every input, tick and resize.
  virtual bool wants_keyboard() = 0;
  // Ends any interaction (a drag ends its gesture); the window calls it when it closes.
  virtual void cancel() = 0;
  // Returns the compositor's new frame size (everything is damaged).
  virtual varnel_core::FrameSize set_scale(float scale) = 0;
  virtual void set_badge(std::optional<std::string_view> text) = 0;
  virtual bool has_damage() const = 0;
  // Edit-menu commands on the state; false when the state was busy or nothing was undone.
  virtual bool undo() = 0;
  virtual bool redo() = 0;
};

// Puts finished frames on screen.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A frame buffer of `size` that the sink holds itself (the server's shared image), to draw
  // frames straight into, so presenting them copies nothing; none when frames come in the
  // caller's buffer. It keeps its pixels from frame to frame, may be written when this returns
  // (the server has read what was presented from it), and stays valid until the next call.
  virtual std::optional<varnel_text::PixelView> own_frame(varnel_core::FrameSize size) {
    static_cast<void>(size);
    return std::nullopt;
  }
  // Shows `rects` of `frame` (physical pixels); the whole frame when `rects` is empty.
  virtual varnel_core::Result<void> present(varnel_text::ConstPixelView frame, std::span<const varnel_core::PixelRect> rects) = 0;
};

// What the handler asks of the shell.
class ShellRequests {
 public:
  virtual ~ShellRequests() = default;
  // Asks for a draw callback soon (after the current callback returns, never inside it).
  virtual void request_redraw() = 0;
  virtual void set_cursor(Cursor cursor) = 0;
  // The view started (true) or stopped (false) wanting the keyboard: select key events and
  // take the focus, or stop selecting them and give the focus back to whoever had it.
  virtual void want_keyboard(bool want) = 0;
};

enum class PresentState : std::uint8_t { Idle = 0, ShellDamage = 1, Full = 2 };

class Inner {
 public:
  Inner(std::unique_ptr<ViewPort> view, std::unique_ptr<FrameSink> presenter, varnel_core::Size layout, float zoom,
        double backing_scale);
  // Ends the view's interaction before the view goes, so a cut-short drag still closes its
  // gesture towards the engine.
  ~Inner();
  Inner(const Inner&) = delete;
  Inner& operator=(const Inner&) = delete;

  // frame scale = zoom × backing scale; new frame buffer (the sink's own when it has one);
  // full present wanted.
  void apply_scale(double backing_scale);
  // Renders the damage (when the state is free) and presents; the present state returns to
  // idle on success.
  varnel_core::Result<void> draw();
  // At most one view tick per 8 ms, whichever timer asks.
  void tick(double now);
  bool redraw_needed() const { return present_state == PresentState::Full || view->has_damage(); }

  std::unique_ptr<ViewPort> view;
  varnel_text::PixelBuffer pixels{1, 1};  // the frame, unless the sink holds it (then 1 x 1)
  varnel_core::FrameSize frame_size{1, 1};
  double frame_scale = 1.0;
  bool sink_holds_frame = false;
  std::unique_ptr<FrameSink> presenter;
  Translator translator;
  varnel_core::Size layout_size;
  float zoom;
  PresentState present_state = PresentState::Idle;
  std::optional<Cursor> cursor;  // the cursor last set; none before the first
  bool ticked = false;
  double last_tick = 0.0;
  bool keyboard_wanted = false;  // what the shell was last told
};

using InnerCell = varnel_core::SharedCell<Inner>;

// How the shell should report an event back to its source.
enum class EventReply : std::uint8_t { Ignored, Captured, AcceptCopy };

class EditorWindow {
 public:
  EditorWindow(InnerCell inner, ShellRequests& shell, std::function<double()> clock = monotonic_ms)
      : inner_(std::move(inner)), shell_(shell), clock_(std::move(clock)) {}

  void on_draw();
  void on_damage();
  void on_resized(double backing_scale);
  void on_timer();
  // One X event of the child window; `key` for key events (looked up by the shell).
  EventReply on_event(const XEvent& event, const KeyLookup* key = nullptr);
  // Files dropped at a physical position.
  EventReply on_drop(std::vector<std::string> files, int x, int y);
  // A file drag over the window: accepted as a copy.
  EventReply on_drag_over() const { return EventReply::AcceptCopy; }

  const InnerCell& inner() const noexcept { return inner_; }
  bool draw_missed() const noexcept { return draw_missed_; }
  bool resize_pending() const noexcept { return pending_resize_.has_value(); }
  double now() const { return clock_(); }

 private:
  EventReply deliver(Inner& in, varnel_core::RawKind kind);
  // After every input, tick and resize: a redraw when one is needed, and the shell told when
  // the view starts or stops wanting the keyboard.
  void follow_view(Inner& in);

  InnerCell inner_;
  ShellRequests& shell_;
  std::function<double()> clock_;
  std::optional<double> pending_resize_;
  bool draw_missed_ = false;
};

}  // namespace varnel_host_native::x11
