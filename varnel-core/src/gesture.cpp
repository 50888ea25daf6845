// The gesture recogniser's state machine. Main thread.
#include "varnel_core/gesture.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

namespace varnel_core {

namespace ce = control_event;

void GestureRecognizer::handle(const Layout& layout, const RawEvent& event, std::vector<RoutedEvent>& out) {
  const double now = event.time;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, raw::Press>) {
          press(layout, e, now, out);
        } else if constexpr (std::is_same_v<E, raw::Release>) {
          release(layout, e, now, out);
        } else if constexpr (std::is_same_v<E, raw::Move>) {
          move(layout, e, now, out);
        } else if constexpr (std::is_same_v<E, raw::Leave>) {
          leave(now, out);
        } else if constexpr (std::is_same_v<E, raw::Wheel>) {
          // Wheel works in every phase: scrolling one knob while holding another is allowed.
          if (const auto c = hit(layout, e.x, e.y)) out.push_back({*c, ce::Scroll{e.modifiers, e.dx, e.dy}});
        } else if constexpr (std::is_same_v<E, raw::Key>) {
          if (focus_) out.push_back({*focus_, ce::Key{e.key, e.modifiers, e.down}});
        } else if constexpr (std::is_same_v<E, raw::FocusLost>) {
          focus_.reset();
          abort_gesture(out);
        } else if constexpr (std::is_same_v<E, raw::Drop>) {
          if (const auto c = hit(layout, e.x, e.y)) out.push_back({*c, ce::Drop{e.payload}});
        } else {
          static_assert(!sizeof(E), "every raw event kind is handled");
        }
      },
      event.kind);
}

void GestureRecognizer::press(const Layout& layout, const raw::Press& e, double now, std::vector<RoutedEvent>& out) {
  // A second button while one is down is part of the same gesture, never a new one.
  if (phase_ != Phase::Idle) return;
  hold_armed_ = false;
  const std::optional<ControlId> c = hit(layout, e.x, e.y);
  focus_ = c;
  if (c) {
    out.push_back({*c, ce::Press{e.modifiers, e.x, e.y, e.button, e.other_button}});
    if (e.button == Button::Primary) {
      phase_ = Phase::Pressed;
      control_ = *c;
      point_x_ = e.x;
      point_y_ = e.y;
      press_time_ = now;
      return;
    }
  }
  phase_ = Phase::UntrackedPress;
  button_ = e.button;
  other_button_ = e.other_button;
  press_target_ = c;
}

void GestureRecognizer::release(const Layout& layout, const raw::Release& e, double now,
                                std::vector<RoutedEvent>& out) {
  switch (phase_) {
    case Phase::Idle:
      return;
    case Phase::UntrackedPress:
      if (e.button != button_ || (e.button == Button::Other && e.other_button != other_button_)) return;
      if (press_target_) {
        out.push_back({*press_target_, ce::Release{e.modifiers, e.x, e.y, e.button, e.other_button}});
      }
      break;
    case Phase::Pressed: {
      if (e.button != Button::Primary) return;
      out.push_back({control_, ce::Release{e.modifiers, e.x, e.y, Button::Primary, e.other_button}});
      // The interval runs from the previous click's release to this click's press.
      std::uint8_t count = 1;
      if (last_click_ && last_click_->control == control_ && press_time_ - last_click_->time <= double_click_ms_) {
        count = last_click_->count == 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(last_click_->count + 1);
      }
      last_click_ = LastClick{now, control_, count};
      out.push_back({control_, ce::Click{e.modifiers, count}});
      break;
    }
    case Phase::Dragging:
      if (e.button != Button::Primary) return;
      out.push_back({control_, ce::Release{e.modifiers, e.x, e.y, Button::Primary, e.other_button}});
      out.push_back({control_, ce::DragEnd{hit(layout, e.x, e.y), e.modifiers}});
      last_click_.reset();  // a drag breaks click counting
      break;
  }
  phase_ = Phase::Idle;
  set_hover(hit(layout, e.x, e.y), out, now);
}

void GestureRecognizer::move(const Layout& layout, const raw::Move& e, double now, std::vector<RoutedEvent>& out) {
  switch (phase_) {
    case Phase::Idle:
      set_hover(hit(layout, e.x, e.y), out, now);
      if (hover_) {
        out.push_back({*hover_, ce::HoverMove{e.x, e.y}});
        // Re-arm on every move, so the hold fires only once the pointer rests.
        hold_armed_ = true;
        hold_since_ = now;
      }
      return;
    case Phase::UntrackedPress:
      return;
    case Phase::Pressed: {
      const float dx = e.x - point_x_;
      const float dy = e.y - point_y_;
      // A little jitter during a click must not turn it into a drag.
      if (!(std::hypot(dx, dy) > drag_threshold_)) return;
      out.push_back({control_, ce::DragStart{e.modifiers, point_x_, point_y_}});
      out.push_back({control_, ce::Drag{e.modifiers, dx, dy, e.x, e.y}});
      phase_ = Phase::Dragging;
      point_x_ = e.x;
      point_y_ = e.y;
      return;
    }
    case Phase::Dragging:
      out.push_back({control_, ce::Drag{e.modifiers, e.x - point_x_, e.y - point_y_, e.x, e.y}});
      point_x_ = e.x;
      point_y_ = e.y;
      return;
  }
}

void GestureRecognizer::leave(double now, std::vector<RoutedEvent>& out) {
  // A drag or press continues outside the window: the moves and the release still arrive.
  if (phase_ != Phase::Idle) return;
  if (hover_) {
    out.push_back({*hover_, ce::HoverLeave{}});
    hover_.reset();
  }
  hold_armed_ = false;
  hold_since_ = now;
}

void GestureRecognizer::abort_gesture(std::vector<RoutedEvent>& out) {
  if (phase_ == Phase::Dragging) {
    out.push_back({control_, ce::DragEnd{std::nullopt, Modifiers{}}});
    // Like a released drag, an aborted one is no click: the next click starts a new count.
    last_click_.reset();
  }
  phase_ = Phase::Idle;
}

void GestureRecognizer::tick(double now, std::vector<RoutedEvent>& out) {
  if (hold_armed_ && hover_ && phase_ == Phase::Idle && now - hold_since_ >= hover_delay_ms_) {
    hold_armed_ = false;
    out.push_back({*hover_, ce::HoverHold{}});
  }
}

void GestureRecognizer::cancel(std::vector<RoutedEvent>& out) { abort_gesture(out); }

void GestureRecognizer::set_shown_pages(const Layout& layout, std::span<const std::uint16_t> pages) {
  shown_pages_.assign(pages.begin(), pages.end());
  const auto is_hidden = [&](ControlId id) {
    const Control* c = layout.control(id);
    return c == nullptr || !c->is_shown(shown_pages_);
  };
  // No HoverLeave: the control is gone from the screen, there is nothing left to un-hover.
  if (hover_ && is_hidden(*hover_)) {
    hover_.reset();
    hold_armed_ = false;
  }
  if (focus_ && is_hidden(*focus_)) focus_.reset();
}

void GestureRecognizer::set_hover(std::optional<ControlId> hit, std::vector<RoutedEvent>& out, double now) {
  if (hit == hover_) return;
  if (hover_) out.push_back({*hover_, ce::HoverLeave{}});
  if (hit) {
    out.push_back({*hit, ce::HoverEnter{}});
    hold_armed_ = true;
    hold_since_ = now;
  } else {
    hold_armed_ = false;
  }
  hover_ = hit;
}

std::optional<ControlId> GestureRecognizer::pressed() const noexcept {
  if (phase_ == Phase::Pressed || phase_ == Phase::Dragging) return control_;
  return std::nullopt;
}

}  // namespace varnel_core
