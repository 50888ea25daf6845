// ControlEvent: the per-control gestures the recogniser derives from raw input and the
// bindings act on. Main thread.
#pragma once

#include "varnel_core/input.hpp"
#include "varnel_core/key.hpp"
#include "varnel_core/layout.hpp"

#include <cstdint>
#include <optional>
#include <variant>

namespace varnel_core {

namespace control_event {

struct Drop {
  DropPayload payload = {};

  friend bool operator==(const Drop&, const Drop&) = default;
};

struct Press {
  Modifiers modifiers = {};
  float x = 0.0f;
  float y = 0.0f;
  Button button = Button::Primary;
  std::uint8_t other_button = 0;

  friend constexpr bool operator==(const Press&, const Press&) = default;
};

struct Release {
  Modifiers modifiers = {};
  float x = 0.0f;
  float y = 0.0f;
  Button button = Button::Primary;
  std::uint8_t other_button = 0;

  friend constexpr bool operator==(const Release&, const Release&) = default;
};

struct Click {
  Modifiers modifiers = {};
  std::uint8_t count = 1;  // 2 for a double click; saturates at 255

  friend constexpr bool operator==(const Click&, const Click&) = default;
};

struct DragStart {
  Modifiers modifiers = {};
  float x = 0.0f;  // the press that started the drag
  float y = 0.0f;

  friend constexpr bool operator==(const DragStart&, const DragStart&) = default;
};

struct Drag {
  Modifiers modifiers = {};
  float dx = 0.0f;  // since the previous Drag; for the first, since the press
  float dy = 0.0f;
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(const Drag&, const Drag&) = default;
};

struct DragEnd {
  std::optional<ControlId> target = std::nullopt;  // the shown control under the release; none when cancelled
  Modifiers modifiers = {};                        // empty when cancelled

  friend constexpr bool operator==(const DragEnd&, const DragEnd&) = default;
};

struct Scroll {
  Modifiers modifiers = {};
  float dx = 0.0f;  // lines
  float dy = 0.0f;

  friend constexpr bool operator==(const Scroll&, const Scroll&) = default;
};

struct HoverEnter {
  friend constexpr bool operator==(const HoverEnter&, const HoverEnter&) = default;
};

struct HoverMove {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(const HoverMove&, const HoverMove&) = default;
};

struct HoverLeave {
  friend constexpr bool operator==(const HoverLeave&, const HoverLeave&) = default;
};

// The pointer has rested on the control for the hover delay (tooltips).
struct HoverHold {
  friend constexpr bool operator==(const HoverHold&, const HoverHold&) = default;
};

struct Key {
  varnel_core::Key key = varnel_core::Key::Other;
  Modifiers modifiers = {};
  bool down = true;

  friend constexpr bool operator==(const Key&, const Key&) = default;
};

}  // namespace control_event

using ControlEvent =
    std::variant<control_event::Drop, control_event::Press, control_event::Release, control_event::Click,
                 control_event::DragStart, control_event::Drag, control_event::DragEnd, control_event::Scroll,
                 control_event::HoverEnter, control_event::HoverMove, control_event::HoverLeave,
                 control_event::HoverHold, control_event::Key>;

// A control event with the control it is for.
struct RoutedEvent {
  ControlId control = 0;
  ControlEvent event;

  friend bool operator==(const RoutedEvent&, const RoutedEvent&) = default;
};

}  // namespace varnel_core
