// Tests for Key::from_name: named keys, modifier keys alone, single characters and the rest.
#include "varnel_core/key.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string_view>

namespace varnel_core {

void PrintTo(const Key& k, std::ostream* os) {
  *os << "Key{code " << static_cast<int>(k.code()) << ", U+" << std::hex << static_cast<unsigned>(k.character())
      << std::dec << "}";
}

}  // namespace varnel_core

namespace {

using varnel_core::Key;

static_assert(Key(Key::Enter) != Key(Key::Escape));
static_assert(Key::from_char(U'a') != Key::from_char(U'b'));
static_assert(Key::from_char(U'a').code() == Key::Char);

TEST(KeyTest, FromNameMapsTheW3cVocabulary) {
  struct Case {
    std::string_view name;
    std::optional<Key> expected;
  };
  const Case kCases[] = {
      {"Enter", Key::Enter},
      {"Escape", Key::Escape},
      {"Backspace", Key::Backspace},
      {"Delete", Key::Delete},
      {"Tab", Key::Tab},
      {"ArrowUp", Key::ArrowUp},
      {"ArrowDown", Key::ArrowDown},
      {"ArrowLeft", Key::ArrowLeft},
      {"ArrowRight", Key::ArrowRight},
      {"Home", Key::Home},
      {"End", Key::End},
      {"PageUp", Key::PageUp},
      {"PageDown", Key::PageDown},
      // A modifier key alone is no key input.
      {"Fn", std::nullopt},
      {"Alt", std::nullopt},
      {"AltGraph", std::nullopt},
      {"Meta", std::nullopt},
      {"Shift", std::nullopt},
      {"Control", std::nullopt},
      {"CapsLock", std::nullopt},
      // Exactly one Unicode scalar value: a character.
      {"a", Key::from_char(U'a')},
      {"A", Key::from_char(U'A')},
      {" ", Key::from_char(U' ')},
      {"\xC3\xA9", Key::from_char(U'\u00E9')},          // é, two bytes
      {"\xE2\x82\xAC", Key::from_char(U'\u20AC')},      // €, three bytes
      {"\xF0\x9F\x8E\xB9", Key::from_char(U'\U0001F3B9')},  // 🎹, four bytes
      // Everything else.
      {"", Key::Other},
      {"ab", Key::Other},
      {"F1", Key::Other},
      {"enter", Key::Other},  // case-sensitive
      {"ENTER", Key::Other},
      {"Unidentified", Key::Other},
      {"\xC3\xA9\xC3\xA9", Key::Other},  // two characters
      // Bytes that are not one well-formed scalar value never pose as a character.
      {"\xFF", Key::Other},
      {"\xC3", Key::Other},              // truncated
      {"\xC0\xAF", Key::Other},          // overlong '/'
      {"\xED\xA0\x80", Key::Other},      // a surrogate
      {"\xF4\x90\x80\x80", Key::Other},  // beyond U+10FFFF
      {"\x80", Key::Other},              // a lone continuation byte
      {"\xC3" "A", Key::Other},           // a lead byte followed by no continuation byte
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Key::from_name(c.name), c.expected);
  }
}

TEST(KeyTest, ANulCharacterIsACharacterKey) {
  EXPECT_EQ(Key::from_name(std::string_view("\0", 1)), Key::from_char(U'\0'));
}

}  // namespace
