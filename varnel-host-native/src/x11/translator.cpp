// X11 events into raw input: key names, modifiers, buttons and coordinates. Main thread.
#include "varnel_host_native/x11/translator.hpp"
#include "varnel_core/utf8.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <utility>

namespace varnel_host_native::x11 {
namespace {

struct Named {
  KeySym keysym;
  std::string_view name;
};

// Keys with a W3C name. Keypad keys share their main-block names so that NumLock-off
// navigation and the keypad Enter behave like the main keys.
constexpr Named kNamedKeys[] = {
    {XK_Return, "Enter"},          {XK_KP_Enter, "Enter"},       {XK_ISO_Enter, "Enter"},
    {XK_Escape, "Escape"},         {XK_BackSpace, "Backspace"},  {XK_Delete, "Delete"},
    {XK_KP_Delete, "Delete"},      {XK_Tab, "Tab"},              {XK_ISO_Left_Tab, "Tab"},
    {XK_KP_Tab, "Tab"},            {XK_Up, "ArrowUp"},           {XK_KP_Up, "ArrowUp"},
    {XK_Down, "ArrowDown"},        {XK_KP_Down, "ArrowDown"},    {XK_Left, "ArrowLeft"},
    {XK_KP_Left, "ArrowLeft"},     {XK_Right, "ArrowRight"},     {XK_KP_Right, "ArrowRight"},
    {XK_Home, "Home"},             {XK_KP_Home, "Home"},         {XK_End, "End"},
    {XK_KP_End, "End"},            {XK_Prior, "PageUp"},         {XK_KP_Prior, "PageUp"},
    {XK_Next, "PageDown"},         {XK_KP_Next, "PageDown"},     {XK_Insert, "Insert"},
    {XK_KP_Insert, "Insert"},      {XK_Shift_L, "Shift"},        {XK_Shift_R, "Shift"},
    {XK_Control_L, "Control"},     {XK_Control_R, "Control"},    {XK_Alt_L, "Alt"},
    {XK_Alt_R, "Alt"},             {XK_Meta_L, "Meta"},          {XK_Meta_R, "Meta"},
    {XK_Super_L, "Meta"},          {XK_Super_R, "Meta"},         {XK_Hyper_L, "Hyper"},
    {XK_Hyper_R, "Hyper"},         {XK_ISO_Level3_Shift, "AltGraph"}, {XK_Mode_switch, "AltGraph"},
    {XK_Caps_Lock, "CapsLock"},    {XK_Num_Lock, "NumLock"},     {XK_Scroll_Lock, "ScrollLock"},
    {XK_Menu, "ContextMenu"},      {XK_Pause, "Pause"},          {XK_Print, "PrintScreen"},
    {XK_KP_Begin, "Clear"},        {XK_Clear, "Clear"},          {XK_Multi_key, "Compose"},
    {XK_Undo, "Undo"},             {XK_Redo, "Redo"},            {XK_Find, "Find"},
    {XK_Help, "Help"},             {XK_Cancel, "Cancel"},        {XF86XK_Copy, "Copy"},
    {XF86XK_Paste, "Paste"},       {XF86XK_Cut, "Cut"},          {XK_Execute, "Execute"},
};

// Control characters (C0, DEL, C1) are not text: Ctrl+A types U+0001, which names nothing.
bool printable(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  if (text.size() == 2 && static_cast<unsigned char>(text[0]) == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0)
    return false;
  return true;
}

}  // namespace

std::optional<char32_t> keysym_character(KeySym keysym) noexcept {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<char32_t>(keysym);
  // The Unicode block: 0x01000000 + scalar value.
  if (keysym >= 0x01000100 && keysym <= 0x0110FFFF) {
    const auto c = static_cast<char32_t>(keysym - 0x01000000);
    if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
    return c;
  }
  return std::nullopt;
}

std::string w3c_key_name(const KeyLookup& key) {
  for (const Named& n : kNamedKeys) {
    if (n.keysym == key.keysym) return std::string(n.name);
  }
  if (key.keysym >= XK_F1 && key.keysym <= XK_F35) {
    // Appended rather than "F" + …: GCC 12 at -O3 warns falsely (-Wrestrict) on the latter.
    std::string name(1, 'F');
    name += std::to_string(key.keysym - XK_F1 + 1);
    return name;
  }
  if (printable(key.text)) return key.text;
  // With Control held the lookup types a control character; the keysym still says which
  // letter it was, and the editor needs that for Ctrl+A, Ctrl+V.
  if (const std::optional<char32_t> c = keysym_character(key.keysym)) {
    std::string out;
    varnel_core::append_utf8(out, *c);
    return out;
  }
  return "Unidentified";
}

varnel_core::Modifiers modifiers_from_state(unsigned int state) noexcept {
  varnel_core::Modifiers m;
  m.shift = (state & ShiftMask) != 0;
  m.alt = (state & Mod1Mask) != 0;
  m.control = (state & ControlMask) != 0;
  m.command = (state & (ControlMask | Mod4Mask)) != 0;
  return m;
}

std::optional<varnel_core::Button> button_from_number(unsigned int number) noexcept {
  switch (number) {
    case 1: return varnel_core::Button::Primary;
    case 2: return varnel_core::Button::Middle;
    case 3: return varnel_core::Button::Secondary;
    case 4: case 5: case 6: case 7: return std::nullopt;
    default: return number == 0 ? std::nullopt : std::optional(varnel_core::Button::Other);
  }
}

std::optional<WheelLines> wheel_from_button(unsigned int number) noexcept {
  switch (number) {
    case 4: return WheelLines{0.0f, 1.0f};
    case 5: return WheelLines{0.0f, -1.0f};
    case 6: return WheelLines{1.0f, 0.0f};
    case 7: return WheelLines{-1.0f, 0.0f};
    default: return std::nullopt;
  }
}

std::pair<float, float> Translator::to_faceplate(int x, int y) const noexcept {
  return {static_cast<float>(x / frame_scale_), static_cast<float>(y / frame_scale_)};
}

std::optional<varnel_core::RawKind> Translator::translate(const XEvent& event, const KeyLookup* key) {
  namespace raw = varnel_core::raw;
  switch (event.type) {
    case MotionNotify: {
      const XMotionEvent& e = event.xmotion;
      last_pointer_ = to_faceplate(e.x, e.y);
      return raw::Move{modifiers_from_state(e.state), last_pointer_.first, last_pointer_.second};
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& e = event.xbutton;
      // X reports where every button event happened, so the pointer is known even when no
      // motion came first (a click right after the window appeared under it).
      last_pointer_ = to_faceplate(e.x, e.y);
      const varnel_core::Modifiers mods = modifiers_from_state(e.state);
      if (const std::optional<WheelLines> w = wheel_from_button(e.button)) {
        // X sends a press and a release per wheel step; the press is the step.
        if (event.type == ButtonRelease) return std::nullopt;
        return raw::Wheel{mods, last_pointer_.first, last_pointer_.second, w->dx, w->dy};
      }
      const std::optional<varnel_core::Button> button = button_from_number(e.button);
      if (!button) return std::nullopt;
      const auto other = static_cast<std::uint8_t>(*button == varnel_core::Button::Other ? std::min(e.button, 255u) : 0u);
      if (event.type == ButtonPress) return raw::Press{mods, last_pointer_.first, last_pointer_.second, *button, other};
      return raw::Release{mods, last_pointer_.first, last_pointer_.second, *button, other};
    }
    case LeaveNotify:
      // Grab transitions (a press starts an implicit grab) are not the pointer leaving.
      if (event.xcrossing.mode != NotifyNormal) return std::nullopt;
      return raw::Leave{};
    case FocusOut:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) return std::nullopt;
      return raw::FocusLost{};
    case KeyPress:
    case KeyRelease: {
      if (key == nullptr) return std::nullopt;
      const std::optional<varnel_core::Key> k = varnel_core::Key::from_name(w3c_key_name(*key));
      if (!k) return std::nullopt;
      return raw::Key{*k, modifiers_from_state(event.xkey.state), event.type == KeyPress};
    }
    default:
      return std::nullopt;
  }
}

varnel_core::RawKind Translator::drop(varnel_core::DropFiles files, int x, int y) const {
  const auto [fx, fy] = to_faceplate(x, y);
  return varnel_core::raw::Drop{varnel_core::DropPayload(std::move(files)), fx, fy};
}

}  // namespace varnel_host_native::x11
