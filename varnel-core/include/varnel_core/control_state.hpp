// ControlState: what one control shows, filled by its binding (value, origin, positions,
// dimmed) and by the view (the interaction flags); widgets draw exactly this. Main thread.
#pragma once

#include <cstdint>

namespace varnel_core {

struct ControlState {
  float value = 0.0f;          // normalised 0..1
  float origin = 0.0f;         // normalised value where a knob's arc starts: 0.5 bipolar, else 0
  std::uint16_t positions = 0; // discrete positions: 0 continuous, 2 toggle, n for an n-way selector
  bool hovered = false;        // the pointer is over the control
  bool pressed = false;        // being pressed or dragged
  bool focused = false;        // holds the keyboard focus
  bool selected = false;       // a tab whose page is shown
  bool dimmed = false;         // drawn faded

  friend constexpr bool operator==(const ControlState&, const ControlState&) = default;
};

}  // namespace varnel_core
