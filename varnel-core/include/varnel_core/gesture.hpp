// GestureRecognizer: decides which control gets which event, and when: clicks with a count,
// drags past a threshold, wheel, hover and hover-hold, keys for the focused control, drops.
// Time is passed in. Main thread; the view owns it.
#pragma once

#include "varnel_core/control_event.hpp"
#include "varnel_core/input.hpp"
#include "varnel_core/layout.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnel_core {

class GestureRecognizer {
 public:
  static constexpr double kDoubleClickMs = 400.0;
  static constexpr double kHoverDelayMs = 500.0;
  static constexpr float kDragThreshold = 3.0f;  // logical units the pointer must exceed

  // The pointer-button state machine; the numbers are part of the design.
  enum class Phase : std::uint8_t {
    Idle = 0,
    UntrackedPress = 1,  // a non-primary press, or any press off the controls
    Pressed = 2,         // a primary press on a control, not yet moved past the threshold
    Dragging = 3,
  };

  // No click, no shown pages, idle, no hover, no focus.
  GestureRecognizer() = default;
  GestureRecognizer(double double_click_ms, double hover_delay_ms, float drag_threshold) noexcept
      : double_click_ms_(double_click_ms), hover_delay_ms_(hover_delay_ms), drag_threshold_(drag_threshold) {}

  // Appends to `out`, in order, the control events `event` causes. Hit tests use `layout`
  // with the pages last given to set_shown_pages.
  void handle(const Layout& layout, const RawEvent& event, std::vector<RoutedEvent>& out);
  // Appends a HoverHold when the pointer has rested on the hovered control for the hover
  // delay (once per rest); `now` in ms.
  void tick(double now, std::vector<RoutedEvent>& out);
  // Ends any gesture: a drag ends with a DragEnd without target or modifiers, so every
  // DragStart gets its DragEnd. Focus and hover are kept. Called when a panel opens and when
  // the window closes.
  void cancel(std::vector<RoutedEvent>& out);
  // Copies the page each group shows. A hovered or focused control that is now hidden stops
  // being hovered or focused, without any event.
  void set_shown_pages(const Layout& layout, std::span<const std::uint16_t> pages);
  // The hover transition: HoverLeave for the old control, HoverEnter for the new one (which
  // arms the hover-hold timer from `now`); nothing when the hover does not change.
  void set_hover(std::optional<ControlId> hit, std::vector<RoutedEvent>& out, double now);

  Phase phase() const noexcept { return phase_; }
  std::optional<ControlId> hovered() const noexcept { return hover_; }
  std::optional<ControlId> focused() const noexcept { return focus_; }
  // The control under a primary press or being dragged.
  std::optional<ControlId> pressed() const noexcept;
  std::span<const std::uint16_t> shown_pages() const noexcept { return shown_pages_; }

 private:
  struct LastClick {
    double time = 0.0;
    ControlId control = 0;
    std::uint8_t count = 0;
  };

  std::optional<ControlId> hit(const Layout& layout, float x, float y) const noexcept {
    return layout.hit_test_shown(shown_pages_, x, y);
  }
  void press(const Layout& layout, const raw::Press& e, double now, std::vector<RoutedEvent>& out);
  void release(const Layout& layout, const raw::Release& e, double now, std::vector<RoutedEvent>& out);
  void move(const Layout& layout, const raw::Move& e, double now, std::vector<RoutedEvent>& out);
  void leave(double now, std::vector<RoutedEvent>& out);
  // Ends a drag without a target; phase becomes idle.
  void abort_gesture(std::vector<RoutedEvent>& out);

  bool hold_armed_ = false;
  double hold_since_ = 0.0;
  std::optional<LastClick> last_click_;
  std::vector<std::uint16_t> shown_pages_;
  Phase phase_ = Phase::Idle;
  Button button_ = Button::Primary;      // tracked by an untracked press
  std::uint8_t other_button_ = 0;        // likewise
  ControlId control_ = 0;                // pressed or dragged
  std::optional<ControlId> press_target_;  // under an untracked press
  float point_x_ = 0.0f;                 // pressed: the press point; dragging: the last drag point
  float point_y_ = 0.0f;
  double press_time_ = 0.0;
  double double_click_ms_ = kDoubleClickMs;
  double hover_delay_ms_ = kHoverDelayMs;
  float drag_threshold_ = kDragThreshold;
  std::optional<ControlId> hover_;
  std::optional<ControlId> focus_;  // the last control pressed: it receives keys
};

}  // namespace varnel_core
