// Raw input from the window host: pointer, wheel, key, drop and focus events in logical
// coordinates, with f64 millisecond timestamps of a monotonic clock. Main thread.
#pragma once

#include "varnel_core/key.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace varnel_core {

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool control = false;
  bool command = false;

  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The stored numbers are part of the design.
enum class Button : std::uint8_t {
  Primary = 0,
  Secondary = 1,
  Middle = 2,
  Other = 3,  // the event's other-button number says which
};

// What was dropped: file paths (all this program's window host produces) or 32-bit values.
using DropFiles = std::vector<std::string>;
using DropValues = std::vector<std::uint32_t>;
using DropPayload = std::variant<DropFiles, DropValues>;

// The kinds of raw event, each with its payload.
namespace raw {

struct Drop {
  DropPayload payload = {};
  float x = 0.0f;
  float y = 0.0f;

  friend bool operator==(const Drop&, const Drop&) = default;
};

struct Press {
  Modifiers modifiers = {};
  float x = 0.0f;
  float y = 0.0f;
  Button button = Button::Primary;
  std::uint8_t other_button = 0;  // meaningful for Button::Other only

  friend constexpr bool operator==(const Press&, const Press&) = default;
};

struct Release {
  Modifiers modifiers = {};
  float x = 0.0f;
  float y = 0.0f;
  Button button = Button::Primary;
  std::uint8_t other_button = 0;  // meaningful for Button::Other only

  friend constexpr bool operator==(const Release&, const Release&) = default;
};

struct Move {
  Modifiers modifiers = {};
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr bool operator==(const Move&, const Move&) = default;
};

// The pointer left the window.
struct Leave {
  friend constexpr bool operator==(const Leave&, const Leave&) = default;
};

struct Wheel {
  Modifiers modifiers = {};
  float x = 0.0f;  // the pointer
  float y = 0.0f;
  float dx = 0.0f;  // lines; the host converts pixel deltas
  float dy = 0.0f;

  friend constexpr bool operator==(const Wheel&, const Wheel&) = default;
};

struct Key {
  varnel_core::Key key = varnel_core::Key::Other;
  Modifiers modifiers = {};
  bool down = true;  // false for a key release

  friend constexpr bool operator==(const Key&, const Key&) = default;
};

// The window lost the keyboard focus.
struct FocusLost {
  friend constexpr bool operator==(const FocusLost&, const FocusLost&) = default;
};

}  // namespace raw

using RawKind = std::variant<raw::Drop, raw::Press, raw::Release, raw::Move, raw::Leave, raw::Wheel, raw::Key,
                             raw::FocusLost>;

struct RawEvent {
  RawKind kind;
  double time = 0.0;  // ms
};

}  // namespace varnel_core
