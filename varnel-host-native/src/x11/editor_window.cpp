// The editor window's policy: ticks, draws, resizes and input, each skipped while the shared
// parts are busy and made up later. Main thread.
#include "varnel_host_native/x11/editor_window.hpp"

#include "varnel_host_native/edit_menu.hpp"

#include <chrono>
#include <cmath>

namespace varnel_host_native::x11 {
namespace {

constexpr double kTickGuardMs = 8.0;

}  // namespace

double monotonic_ms() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point origin = Clock::now();
  return std::chrono::duration<double, std::milli>(Clock::now() - origin).count();
}

Inner::Inner(std::unique_ptr<ViewPort> v, std::unique_ptr<FrameSink> p, varnel_core::Size layout, float z,
             double backing_scale)
    : view(std::move(v)), presenter(std::move(p)), translator(double{z} * backing_scale, backing_scale),
      layout_size(layout), zoom(z) {}

Inner::~Inner() {
  if (view) view->cancel();
}

void Inner::apply_scale(double backing_scale) {
  frame_scale = double{zoom} * backing_scale;
  translator.set_scale(frame_scale, backing_scale);
  const varnel_core::FrameSize size = view->set_scale(static_cast<float>(frame_scale));
  frame_size = {std::max(size.width, 1u), std::max(size.height, 1u)};
  // The sink's own buffer spares a frame-sized copy per full present (and the memory).
  sink_holds_frame = presenter->own_frame(frame_size).has_value();
  pixels = sink_holds_frame ? varnel_text::PixelBuffer(1, 1) : varnel_text::PixelBuffer(frame_size.width, frame_size.height);
  present_state = PresentState::Full;
}

varnel_core::Result<void> Inner::draw() {
  std::optional<varnel_text::PixelView> own = presenter->own_frame(frame_size);
  if (own.has_value() != sink_holds_frame) {
    // The sink gave up its buffer (or offers one now): the new buffer holds nothing yet, so the
    // whole frame is drawn into it and presented.
    sink_holds_frame = own.has_value();
    pixels = sink_holds_frame ? varnel_text::PixelBuffer(1, 1) : varnel_text::PixelBuffer(frame_size.width, frame_size.height);
    static_cast<void>(view->set_scale(static_cast<float>(frame_scale)));
    present_state = PresentState::Full;
  }
  const varnel_text::PixelView frame = own ? *own : pixels.view();
  const std::optional<std::vector<varnel_core::PixelRect>> drawn = view->render(frame);
  // After a scale change or a missed draw, or when the server lost the window's contents,
  // the whole frame goes up; otherwise only what the compositor redrew.
  std::span<const varnel_core::PixelRect> rects;
  if (present_state == PresentState::Idle) {
    if (!drawn || drawn->empty()) return {};
    rects = *drawn;
  }
  varnel_core::Result<void> shown = presenter->present(frame, rects);
  if (shown) present_state = PresentState::Idle;
  return shown;
}

void Inner::tick(double now) {
  if (ticked && now - last_tick < kTickGuardMs) return;
  ticked = true;
  last_tick = now;
  view->tick(now);
}

void EditorWindow::follow_view(Inner& in) {
  if (in.redraw_needed()) shell_.request_redraw();
  const bool want = in.view->wants_keyboard();
  if (want != in.keyboard_wanted) {
    in.keyboard_wanted = want;
    shell_.want_keyboard(want);
  }
}

void EditorWindow::on_draw() {
  auto in = inner_.try_borrow();
  if (!in) {
    draw_missed_ = true;
    return;
  }
  // A failed present keeps the present state, so the next tick asks for the frame again.
  static_cast<void>(in->draw());
}

void EditorWindow::on_damage() {
  auto in = inner_.try_borrow();
  if (in && in->present_state == PresentState::Idle) in->present_state = PresentState::ShellDamage;
}

void EditorWindow::on_resized(double backing_scale) {
  auto in = inner_.try_borrow();
  if (!in) {
    pending_resize_ = backing_scale;
    return;
  }
  in->apply_scale(backing_scale);
  follow_view(*in);
}

void EditorWindow::on_timer() {
  auto in = inner_.try_borrow();
  if (!in) return;
  if (pending_resize_) {
    in->apply_scale(*std::exchange(pending_resize_, std::nullopt));
    follow_view(*in);
  }
  if (std::exchange(draw_missed_, false)) in->present_state = PresentState::Full;
  for (edit_menu::Command c : edit_menu::take_all()) {
    if (c == edit_menu::Command::Undo) static_cast<void>(in->view->undo());
    else static_cast<void>(in->view->redo());
  }
  in->tick(clock_());
  follow_view(*in);
}

EventReply EditorWindow::deliver(Inner& in, varnel_core::RawKind kind) {
  in.view->handle(varnel_core::RawEvent{std::move(kind), clock_()});
  const Cursor cursor = in.view->cursor();
  if (cursor != in.cursor) {
    in.cursor = cursor;
    shell_.set_cursor(cursor);
  }
  follow_view(in);
  return EventReply::Captured;
}

EventReply EditorWindow::on_event(const XEvent& event, const KeyLookup* key) {
  auto in = inner_.try_borrow();
  if (!in) return EventReply::Ignored;
  std::optional<varnel_core::RawKind> kind = in->translator.translate(event, key);
  if (event.type == KeyPress || event.type == KeyRelease) {
    // Keys are the host's (its shortcuts keep working) unless the view wants the keyboard;
    // the shell selects key events only then, but one may still be queued from before.
    if (!in->view->wants_keyboard()) return EventReply::Ignored;
  }
  if (!kind) {
    follow_view(*in);
    return EventReply::Captured;
  }
  return deliver(*in, std::move(*kind));
}

EventReply EditorWindow::on_drop(std::vector<std::string> files, int x, int y) {
  auto in = inner_.try_borrow();
  if (!in) return EventReply::Ignored;
  return deliver(*in, in->translator.drop(std::move(files), x, y));
}

}  // namespace varnel_host_native::x11
