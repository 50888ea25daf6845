/*
 * Checks how X11 events become the editor's raw input, using hand-built XEvent values and no X
 * connection. The first tests call the stateless mappings for key names, modifier masks and button
 * numbers. The later ones hand whole events to a Translator and unpack the variant inside the
 * optional it returns; an empty optional means the event gives no input. A Translator holds a
 * scale and the last pointer position between calls, so tests that use one build their own.
 */
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "varnel_host_native/x11/translator.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <optional>
#include <string>

namespace x11 = varnel_host_native::x11;
using varnel_core::Button;
using varnel_core::Key;
using varnel_core::Modifiers;
namespace raw = varnel_core::raw;

namespace {

XEvent button(int type, unsigned number, int x, int y, unsigned state = 0) {
  XEvent e{};
  e.type = type;
  e.xbutton.button = number;
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.state = state;
  return e;
}

// For pointer events X reports the modifiers and buttons in `state` as they were just before the
// event.
XEvent motion(int x, int y, unsigned state = 0) {
  XEvent e{};
  e.type = MotionNotify;
  e.xmotion.x = x;
  e.xmotion.y = y;
  e.xmotion.state = state;
  return e;
}

// Carries no keycode: the key's identity reaches translate separately, as a KeyLookup.
XEvent key_event(int type, unsigned state = 0) {
  XEvent e{};
  e.type = type;
  e.xkey.state = state;
  return e;
}

}  // namespace

TEST(TranslatorTest, KeysymsAndTextGiveW3cNames) {
  struct Case {
    KeySym keysym;
    const char* text;
    const char* name;
  };
  // A control character in the text must not become the name, so Return with "\r" still gives
  // "Enter". Printable text does name the key, which is how XK_a and XK_A differ. A Unicode keysym
  // is 0x01000000 plus the code point: 0x010020AC gives U+20AC, the UTF-8 bytes e2 82 ac.
  const Case kCases[] = {
      {XK_Return, "\r", "Enter"},        {XK_KP_Enter, "\r", "Enter"},     {XK_Escape, "\x1b", "Escape"},
      {XK_BackSpace, "\b", "Backspace"}, {XK_Delete, "\x7f", "Delete"},    {XK_Tab, "\t", "Tab"},
      {XK_ISO_Left_Tab, "", "Tab"},      {XK_Up, "", "ArrowUp"},           {XK_KP_Down, "", "ArrowDown"},
      {XK_Left, "", "ArrowLeft"},        {XK_Right, "", "ArrowRight"},     {XK_Home, "", "Home"},
      {XK_End, "", "End"},               {XK_Prior, "", "PageUp"},         {XK_Next, "", "PageDown"},
      {XK_Shift_L, "", "Shift"},         {XK_Control_R, "", "Control"},    {XK_Alt_L, "", "Alt"},
      {XK_Super_L, "", "Meta"},          {XK_Caps_Lock, "", "CapsLock"},   {XK_ISO_Level3_Shift, "", "AltGraph"},
      {XK_F1, "", "F1"},                 {XK_F12, "", "F12"},              {XK_a, "a", "a"},
      {XK_A, "A", "A"},                  {XK_space, " ", " "},             {XK_eacute, "\xc3\xa9", "\xc3\xa9"},
      // Ctrl+A types U+0001: the keysym's letter names the key.
      {XK_a, "\x01", "a"},
      // A composed character wins over the keysym.
      {XK_dead_acute, "\xc3\xa1", "\xc3\xa1"},
      // Releases carry no text: Latin-1 and Unicode keysyms give their character.
      {XK_eacute, "", "\xc3\xa9"},       {0x010020AC, "", "\xe2\x82\xac"},
      {XF86XK_AudioPlay, "", "Unidentified"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(x11::w3c_key_name({c.keysym, c.text}), c.name);
  }
}

TEST(TranslatorTest, ModifierMasksMapControlToBothControlAndCommand) {
  struct Case {
    unsigned state;
    Modifiers expected;
  };
  // The expected flags are positional: shift, alt, then the control and command pair. ControlMask
  // sets both of the pair and Mod4Mask just the last, so Shift, Mod1 and Control together fill all
  // four without Mod4.
  const Case kCases[] = {
      {0, {}},
      {ShiftMask, {true, false, false, false}},
      {Mod1Mask, {false, true, false, false}},
      {ControlMask, {false, false, true, true}},
      {Mod4Mask, {false, false, false, true}},
      {ShiftMask | Mod1Mask | ControlMask, {true, true, true, true}},
      {LockMask | Mod2Mask, {}},  // Caps Lock and Num Lock are not modifiers here
      {Button1Mask, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(x11::modifiers_from_state(c.state), c.expected);
  }
}

TEST(TranslatorTest, ButtonNumbersMapToButtonsAndWheelLines) {
  EXPECT_EQ(x11::button_from_number(1), Button::Primary);
  EXPECT_EQ(x11::button_from_number(2), Button::Middle);
  EXPECT_EQ(x11::button_from_number(3), Button::Secondary);
  EXPECT_EQ(x11::button_from_number(8), Button::Other);
  EXPECT_EQ(x11::button_from_number(9), Button::Other);
  // X reports wheel movement as buttons 4 to 7. They must give no Button, or scrolling would also
  // click.
  for (unsigned b : {4u, 5u, 6u, 7u}) EXPECT_EQ(x11::button_from_number(b), std::nullopt) << b;

  struct Case {
    unsigned number;
    float dx, dy;
  };
  // Positive dy is wheel up (4) and positive dx is wheel left (6).
  const Case kCases[] = {{4, 0, 1}, {5, 0, -1}, {6, 1, 0}, {7, -1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.number);
    const auto w = x11::wheel_from_button(c.number);
    // Stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->dx, c.dx);
    EXPECT_EQ(w->dy, c.dy);
  }
  EXPECT_FALSE(x11::wheel_from_button(1).has_value());
}

TEST(TranslatorTest, PointerPositionsBecomeFaceplateUnitsThroughTheFrameScale) {
  // Zoom 1.25 on a backing scale of 2: frame scale 2.5.
  x11::Translator t(2.5, 2.0);
  // Window pixels are divided by the frame scale, the first constructor argument: 243 / 2.5 = 97.2
  // and 175 / 2.5 = 70. Dividing by the backing scale of 2 would give 121.5 instead.
  const auto moved = t.translate(motion(243, 175, ShiftMask));
  ASSERT_TRUE(moved.has_value());
  const auto& m = std::get<raw::Move>(*moved);
  EXPECT_FLOAT_EQ(m.x, 97.2f);
  EXPECT_FLOAT_EQ(m.y, 70.0f);
  EXPECT_TRUE(m.modifiers.shift);

  const auto pressed = t.translate(button(ButtonPress, 3, 243, 175, ControlMask));
  ASSERT_TRUE(pressed.has_value());
  const auto& p = std::get<raw::Press>(*pressed);
  EXPECT_EQ(p.button, Button::Secondary);
  EXPECT_FLOAT_EQ(p.x, 97.2f);
  EXPECT_TRUE(p.modifiers.control && p.modifiers.command);

  // Buttons 8 and 9 both map to Button::Other, so the raw event also keeps the X number to tell
  // them apart. Here 25 / 2.5 = 10 and 50 / 2.5 = 20.
  const auto released = t.translate(button(ButtonRelease, 9, 25, 50));
  ASSERT_TRUE(released.has_value());
  const auto& r = std::get<raw::Release>(*released);
  EXPECT_EQ(r.button, Button::Other);
  EXPECT_EQ(r.other_button, 9);
  EXPECT_FLOAT_EQ(r.x, 10.0f);
  EXPECT_FLOAT_EQ(r.y, 20.0f);
}

TEST(TranslatorTest, WheelPressIsOneLineAndItsReleaseIsNothing) {
  x11::Translator t(1.0);
  const auto down = t.translate(button(ButtonPress, 5, 40, 30, Mod1Mask));
  ASSERT_TRUE(down.has_value());
  const auto& w = std::get<raw::Wheel>(*down);
  EXPECT_EQ(w.dy, -1.0f);
  EXPECT_EQ(w.dx, 0.0f);
  EXPECT_EQ(w.x, 40.0f);
  EXPECT_TRUE(w.modifiers.alt);
  // X sends a press and a release for each wheel notch; counting both would scroll two lines
  // instead of one.
  EXPECT_FALSE(t.translate(button(ButtonRelease, 5, 40, 30)).has_value());
}

TEST(TranslatorTest, ScaleChangeForgetsThePointer) {
  x11::Translator t(1.0);
  static_cast<void>(t.translate(motion(10, 10)));
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(t.last_pointer(), (std::pair{10.0f, 10.0f}));
  // The stored point is in units of the old scale: pixel 10 is 10 units at scale 1 but 5 at scale
  // 2. Keeping it would misplace the pointer, so it goes back to (-1, -1) until another event
  // supplies a position.
  t.set_scale(2.0, 1.0);
  EXPECT_EQ(t.last_pointer(), (std::pair{-1.0f, -1.0f}));
}

TEST(TranslatorTest, KeysLeaveAndFocus) {
  x11::Translator t(1.0);
  const x11::KeyLookup a{XK_a, "a"};
  const auto down = t.translate(key_event(KeyPress, ControlMask), &a);
  ASSERT_TRUE(down.has_value());
  // The last field is true for a press and false for a release. Control shows up as both control
  // and command, as in the mask test.
  EXPECT_EQ(std::get<raw::Key>(*down), (raw::Key{Key::from_char(U'a'), {false, false, true, true}, true}));
  // The text is empty, as on a real release, so the keysym alone has to identify the key.
  const x11::KeyLookup esc{XK_Escape, ""};
  const auto up = t.translate(key_event(KeyRelease), &esc);
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(std::get<raw::Key>(*up), (raw::Key{Key::Escape, {}, false}));
  // A modifier key alone, or a key without its lookup, is nothing.
  const x11::KeyLookup shift{XK_Shift_L, ""};
  EXPECT_FALSE(t.translate(key_event(KeyPress, ShiftMask), &shift).has_value());
  EXPECT_FALSE(t.translate(key_event(KeyPress)).has_value());

  XEvent leave{};
  leave.type = LeaveNotify;
  leave.xcrossing.mode = NotifyNormal;
  EXPECT_TRUE(std::holds_alternative<raw::Leave>(*t.translate(leave)));
  leave.xcrossing.mode = NotifyGrab;  // a press's implicit grab is not leaving
  EXPECT_FALSE(t.translate(leave).has_value());

  XEvent focus{};
  focus.type = FocusOut;
  focus.xfocus.mode = NotifyNormal;
  EXPECT_TRUE(std::holds_alternative<raw::FocusLost>(*t.translate(focus)));

  // An event type with no input meaning gives an empty optional, not an error.
  XEvent other{};
  other.type = PropertyNotify;
  EXPECT_FALSE(t.translate(other).has_value());
}

TEST(TranslatorTest, DropsCarryFilesAtTheFaceplatePoint) {
  x11::Translator t(1.5);
  // A drop has its own method and returns the event directly, with no optional to check. `d` is a
  // value because the variant is a temporary; a reference into it would dangle. The point is
  // scaled like the pointer's: 300 / 1.5 = 200 and 150 / 1.5 = 100.
  const auto d = std::get<raw::Drop>(t.drop({"/tmp/a.preset"}, 300, 150));
  EXPECT_FLOAT_EQ(d.x, 200.0f);
  EXPECT_FLOAT_EQ(d.y, 100.0f);
  EXPECT_EQ(std::get<varnel_core::DropFiles>(d.payload), (varnel_core::DropFiles{"/tmp/a.preset"}));
}
