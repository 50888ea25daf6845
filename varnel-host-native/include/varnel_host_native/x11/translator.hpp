// Translator: X11 events of the editor's child window into the editor's raw input, in
// faceplate units. Pure: the window shell looks key text up (it owns the input context) and
// hands it over, so everything here runs without a server. Main thread.
#pragma once

#include "varnel_core/input.hpp"

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace varnel_host_native::x11 {

// A key event as the shell looked it up: the keysym and the text it types (UTF-8, maybe empty).
struct KeyLookup {
  KeySym keysym = NoSymbol;
  std::string text;
};

// The W3C key value of a key: its name for keys that have one ("Enter", "ArrowUp", "Shift",
// "F5", …), else the typed text when it is printable, else "Unidentified".
std::string w3c_key_name(const KeyLookup& key);

// The character a keysym types on its own (Latin-1 and the Unicode keysym block), or none.
// Key releases carry no composed text, so their name comes from here.
std::optional<char32_t> keysym_character(KeySym keysym) noexcept;

// Shift → shift, Mod1 → alt, Control → control and command (Linux users press Ctrl where
// macOS users press the command key), Mod4 → command.
varnel_core::Modifiers modifiers_from_state(unsigned int state) noexcept;

// Pointer button numbers: 1 primary, 2 middle, 3 secondary, 8 and up other; 4–7 are wheel
// steps and give none here.
std::optional<varnel_core::Button> button_from_number(unsigned int number) noexcept;

// Wheel steps in lines: 4 up (dy +1), 5 down (dy −1), 6 left (dx +1), 7 right (dx −1), the
// signs of a trackpad's natural scroll deltas. None for other buttons.
struct WheelLines {
  float dx = 0.0f;
  float dy = 0.0f;
};
std::optional<WheelLines> wheel_from_button(unsigned int number) noexcept;

class Translator {
 public:
  // frame_scale: physical pixels per faceplate unit (zoom × backing scale).
  explicit Translator(double frame_scale = 1.0, double backing_scale = 1.0) noexcept
      : frame_scale_(frame_scale), backing_scale_(backing_scale) {}

  // A new scale forgets the pointer until it moves again.
  void set_scale(double frame_scale, double backing_scale) noexcept {
    frame_scale_ = frame_scale;
    backing_scale_ = backing_scale;
    last_pointer_ = {-1.0f, -1.0f};
  }
  double frame_scale() const noexcept { return frame_scale_; }
  double backing_scale() const noexcept { return backing_scale_; }
  std::pair<float, float> last_pointer() const noexcept { return last_pointer_; }

  // The raw input of one event; `key` must be given for KeyPress and KeyRelease. Presses and
  // wheel steps happen at the last pointer position, as the pointer's own motion reported it.
  std::optional<varnel_core::RawKind> translate(const XEvent& event, const KeyLookup* key = nullptr);

  // A drop of files at a physical window position.
  varnel_core::RawKind drop(varnel_core::DropFiles files, int x, int y) const;

 private:
  std::pair<float, float> to_faceplate(int x, int y) const noexcept;

  double frame_scale_;
  double backing_scale_;
  std::pair<float, float> last_pointer_{-1.0f, -1.0f};
};

}  // namespace varnel_host_native::x11
