// Layout: the static description of a faceplate (its controls, page groups and size), the
// rule that decides whether a control is shown, and the pointer hit test. A product declares
// it as constant data:
//
//   constexpr Control kControls[] = {
//       {.rect = {67, 19, 30, 30}, .name = "low_on", .skin = &kButton, .kind = ControlKind::Button, .id = 0},
//       ...};
//   constexpr Layout kLayout{.controls = kControls, .size = {972, 700}};
//
// Pure data and pure functions; any thread.
#pragma once

#include "varnel_core/geometry.hpp"
#include "varnel_core/raster_set.hpp"
#include "varnel_core/skin.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace varnel_core {

// Index of a control in every per-control table of the editor (widgets, bindings, states).
using ControlId = std::uint16_t;

// What sort of control an entry is; radio and tab kinds carry a group name and an index.
class ControlKind {
 public:
  // The stored discriminant: the numbers are part of the design.
  enum class Type : std::uint8_t {
    Knob = 0,
    Fader = 1,
    Selector = 2,
    Toggle = 3,
    Button = 4,
    Dropdown = 5,
    Preset = 6,
    Action = 7,
    Scope = 8,
    Meter = 9,
    Canvas = 10,
    Radio = 11,
    Tab = 12,
  };
  using enum Type;

  // Implicit, so a table can write `.kind = ControlKind::Knob`.
  constexpr ControlKind(Type type) noexcept : type_(type) {}  // NOLINT(google-explicit-constructor)

  // A radio button: the `index`-th member of the radio group `group`.
  static constexpr ControlKind radio(std::string_view group, std::uint16_t index) noexcept {
    ControlKind k(Radio);
    k.group_ = group;
    k.index_ = index;
    return k;
  }
  // A tab that selects page `page` of the page group named `group`.
  static constexpr ControlKind tab(std::string_view group, std::uint16_t page) noexcept {
    ControlKind k(Tab);
    k.group_ = group;
    k.index_ = page;
    return k;
  }

  constexpr Type type() const noexcept { return type_; }
  constexpr std::uint8_t value() const noexcept { return static_cast<std::uint8_t>(type_); }
  // The kind's name as used in messages ("knob", "radio", ...).
  constexpr std::string_view name() const noexcept {
    constexpr std::string_view kNames[] = {"knob",   "fader",  "selector", "toggle", "button",
                                           "dropdown", "preset", "action", "scope",  "meter",
                                           "canvas", "radio",  "tab"};
    return kNames[value()];
  }
  // Scopes and meters are displays only: the pointer goes through them.
  constexpr bool receives_pointer() const noexcept { return type_ != Scope && type_ != Meter; }

  // Radio: the radio group's name; tab: the page group's name; empty for other kinds.
  constexpr std::string_view group() const noexcept { return group_; }
  // Radio: the index within the radio group; 0 for other kinds.
  constexpr std::uint16_t radio_index() const noexcept { return type_ == Radio ? index_ : 0; }
  // Tab: the page the tab selects; 0 for other kinds.
  constexpr std::uint16_t tab_page() const noexcept { return type_ == Tab ? index_ : 0; }

  // Compares the kind only, not the payload: `control.kind == ControlKind::Radio` holds for
  // every radio button.
  friend constexpr bool operator==(const ControlKind& kind, Type type) noexcept { return kind.type_ == type; }

 private:
  Type type_;
  std::uint16_t index_ = 0;
  std::string_view group_;
};

// A page of a page group: `group` indexes the layout's page groups.
struct PageRef {
  std::uint16_t group = 0;
  std::uint16_t page = 0;

  friend constexpr bool operator==(const PageRef&, const PageRef&) = default;
};

// One entry of a layout.
struct Control {
  Rect rect = {};
  std::string_view name = {};  // e.g. "low_gain"; used in messages
  const Skin* skin = nullptr;  // drawn from images when set, else with vector shapes
  ControlKind kind = ControlKind::Knob;
  ControlId id = 0;            // equals the entry's position in the layout (Layout::check)
  std::optional<PageRef> shown_on = std::nullopt;  // shown only while its group shows that page

  // The visibility rule used everywhere. `shown_pages` holds the page each group shows.
  // A control on a group beyond `shown_pages` counts as on a group showing page 0.
  constexpr bool is_shown(std::span<const std::uint16_t> shown_pages) const noexcept {
    if (!shown_on) return true;
    if (shown_on->group < shown_pages.size()) return shown_pages[shown_on->group] == shown_on->page;
    return shown_on->page == 0;
  }
};

// An area of the faceplate whose background changes with the page it shows.
struct PageGroup {
  std::string_view name = {};              // what tabs refer to the group by
  std::span<const RasterSet> pages = {};   // one full-faceplate image per page; only `region` is used
  Rect region = {};
};

// The immutable faceplate description, shared by reference for the editor's lifetime.
struct Layout {
  std::span<const Control> controls = {};     // in drawing order: later controls lie on top
  std::span<const PageGroup> page_groups = {};
  Size size = {};

  // The control with this id; null when there is none. Relies on ids equalling positions.
  constexpr const Control* control(ControlId id) const noexcept {
    return id < controls.size() ? &controls[id] : nullptr;
  }

  // Index of the first page group named `name` (byte for byte); none when there is no such
  // group or its index does not fit 16 bits.
  constexpr std::optional<std::uint16_t> page_group(std::string_view name) const noexcept {
    const std::size_t n = std::min<std::size_t>(page_groups.size(), std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (page_groups[i].name == name) return static_cast<std::uint16_t>(i);
    }
    return std::nullopt;
  }

  // The topmost shown control at (x, y) that takes pointer input (scopes and meters never
  // do); none when there is none. Walks backwards so later controls win; allocates nothing.
  constexpr std::optional<ControlId> hit_test_shown(std::span<const std::uint16_t> shown_pages, float x,
                                                    float y) const noexcept {
    for (std::size_t i = controls.size(); i-- > 0;) {
      const Control& c = controls[i];
      if (c.kind.receives_pointer() && c.is_shown(shown_pages) && c.rect.contains(x, y)) return c.id;
    }
    return std::nullopt;
  }

  // The tab controls of page group `group`, ordered by the page they select (stable, so tabs
  // for the same page keep their layout order); empty for an index outside the page groups.
  std::vector<const Control*> tabs(std::uint16_t group) const;

  // Stops with an internal error when the table breaks an invariant the editor relies on:
  // every control's id equals its position, and the page groups are addressable by u16.
  void check() const;
};

}  // namespace varnel_core
