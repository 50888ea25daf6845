// Key: the editor's value for one keyboard key, made from the W3C key names the window
// delivers. Plain value; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel_core {

class Key {
 public:
  enum class Code : std::uint8_t {
    Char,  // a character key; character() holds its Unicode scalar value
    Enter,
    Escape,
    Backspace,
    Delete,
    Tab,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Home,
    End,
    PageUp,
    PageDown,
    Other,
  };
  using enum Code;

  // Implicit, so `Key k = Key::Enter` reads naturally.
  constexpr Key(Code code) noexcept : code_(code) {}  // NOLINT(google-explicit-constructor)
  static constexpr Key from_char(char32_t c) noexcept {
    Key k(Char);
    k.char_ = c;
    return k;
  }

  // Maps a W3C key name (exact, case-sensitive): the named keys above; none for a modifier
  // key alone (Fn, Alt, AltGraph, Meta, Shift, Control, CapsLock); Char for a name of exactly
  // one Unicode scalar value in valid UTF-8; Other for the empty name and everything else.
  static std::optional<Key> from_name(std::string_view name) noexcept;

  constexpr Code code() const noexcept { return code_; }
  // The scalar value of a Char key; 0 for the other keys.
  constexpr char32_t character() const noexcept { return char_; }

  friend constexpr bool operator==(const Key&, const Key&) = default;

 private:
  Code code_;
  char32_t char_ = 0;
};

}  // namespace varnel_core
