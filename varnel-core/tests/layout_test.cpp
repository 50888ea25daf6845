// Tests for Layout and Control: kinds, the visibility rule, the hit test (overlaps, displays
// that let the pointer through, pages), page-group lookup, tab order and the table check.
#include "varnel_core/layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using varnel_core::Control;
using varnel_core::ControlId;
using varnel_core::ControlKind;
using varnel_core::Layout;
using varnel_core::PageGroup;
using varnel_core::PageRef;
using varnel_core::RasterSet;
using varnel_core::Skin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Pages = std::vector<std::uint16_t>;

// A product-style table: a knob under a meter, a fader overlapping the knob, a scope, two
// buttons sharing a spot on the two pages of group 0, a control on page 0 of a group the
// layout does not have, and tabs of two groups declared out of page order.
constexpr RasterSet kLayers[2] = {};
// Two value-initialised layers are enough here: the assertion on control 4 below expects the skin
// to report two frames. The skin refers to constant data, so it can be used in compile-time
// checks.
constexpr Skin kButtonSkin{.name = "button", .layers = kLayers};

// Each id equals its entry's position, which check() demands and the lookup tests rely on. Order
// also decides overlaps, since the later entry lies on top. A control inserted in the middle would
// shift the ids after it and could change hit test results, so a new one is easiest to add at the
// end, along with the expected count of 14 and the out-of-range id used in the lookup test.
constexpr Control kControls[] = {
    {.rect = {10, 10, 40, 40}, .name = "gain", .kind = ControlKind::Knob, .id = 0},
    {.rect = {40, 10, 20, 80}, .name = "level", .kind = ControlKind::Fader, .id = 1},  // over the knob's right strip
    {.rect = {10, 10, 40, 10}, .name = "peak", .kind = ControlKind::Meter, .id = 2},   // over the knob's top
    {.rect = {100, 100, 50, 50}, .name = "scope", .kind = ControlKind::Scope, .id = 3},
    {.rect = {200, 10, 30, 30}, .name = "on_a", .skin = &kButtonSkin, .kind = ControlKind::Button, .id = 4,
     .shown_on = PageRef{0, 0}},
    {.rect = {200, 10, 30, 30}, .name = "on_b", .skin = &kButtonSkin, .kind = ControlKind::Button, .id = 5,
     .shown_on = PageRef{0, 1}},
    {.rect = {300, 10, 30, 30}, .name = "far0", .kind = ControlKind::Toggle, .id = 6, .shown_on = PageRef{5, 0}},
    {.rect = {340, 10, 30, 30}, .name = "far1", .kind = ControlKind::Toggle, .id = 7, .shown_on = PageRef{5, 1}},
    {.rect = {200, 50, 10, 10}, .name = "tab_c", .kind = ControlKind::tab("pages", 2), .id = 8},
    {.rect = {210, 50, 10, 10}, .name = "tab_a", .kind = ControlKind::tab("pages", 0), .id = 9},
    {.rect = {220, 50, 10, 10}, .name = "other", .kind = ControlKind::tab("more", 0), .id = 10},
    {.rect = {230, 50, 10, 10}, .name = "tab_b", .kind = ControlKind::tab("pages", 1), .id = 11},
    {.rect = {240, 50, 10, 10}, .name = "tab_b2", .kind = ControlKind::tab("pages", 1), .id = 12},
    {.rect = {250, 50, 10, 10}, .name = "mode", .kind = ControlKind::radio("pages", 0), .id = 13},
};
// PageRef addresses a group by its index here, while tabs and radios name it by text. With three
// entries the valid indexes are 0 to 2, so the PageRef{5, ...} controls above point outside the
// table on purpose.
constexpr PageGroup kGroups[] = {
    {.name = "pages", .region = {200, 10, 30, 30}},
    {.name = "more", .region = {0, 0, 1, 1}},
    {.name = "pages", .region = {0, 0, 1, 1}},  // a duplicate name: the first group wins
};
// The layout refers to these arrays instead of copying them: a later test expects control(5) to
// return the address of kControls[5]. The arrays must therefore outlive the layout.
constexpr Layout kLayout{.controls = kControls, .page_groups = kGroups, .size = {972, 700}};

// The whole table is constant data, and the hit test runs at compile time on it.
static_assert(kLayout.controls.size() == 14);
// The point (20, 30) lies in the knob, which covers 10 to 50 both ways, but below the meter, which
// ends at y = 20, and left of the fader, which starts at x = 40. The knob is thus the single
// candidate.
static_assert(kLayout.hit_test_shown({}, 20, 30) == ControlId{0});
static_assert(kLayout.page_group("more") == std::uint16_t{1});
static_assert(kControls[4].skin->frame_count() == 2);
static_assert(sizeof(ControlId) == 2);

// Pins the numeric value of each kind as well as its name, so reordering the kinds fails here.
// Scope and Meter are the two that let the pointer through, and the hit test cases further down
// depend on that.
TEST(ControlKindTest, ValuesNamesAndPointerInput) {
  struct Case {
    ControlKind kind;
    std::uint8_t value;
    std::string_view name;
    bool receives_pointer;
  };
  const Case kCases[] = {
      {ControlKind::Knob, 0, "knob", true},          {ControlKind::Fader, 1, "fader", true},
      {ControlKind::Selector, 2, "selector", true},  {ControlKind::Toggle, 3, "toggle", true},
      {ControlKind::Button, 4, "button", true},      {ControlKind::Dropdown, 5, "dropdown", true},
      {ControlKind::Preset, 6, "preset", true},      {ControlKind::Action, 7, "action", true},
      {ControlKind::Scope, 8, "scope", false},       {ControlKind::Meter, 9, "meter", false},
      {ControlKind::Canvas, 10, "canvas", true},     {ControlKind::radio("g", 3), 11, "radio", true},
      {ControlKind::tab("g", 3), 12, "tab", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind.value(), c.value);
    EXPECT_EQ(c.kind.name(), c.name);
    EXPECT_EQ(c.kind.receives_pointer(), c.receives_pointer);
  }
}

// Each payload accessor answers for its own kind and gives 0 for the other, so a radio with index
// 3 reports tab page 0. A zero from tab_page() is therefore no proof that the control is a tab. A
// kind without a group gives an empty name.
TEST(ControlKindTest, RadioAndTabCarryTheirPayload) {
  constexpr ControlKind radio = ControlKind::radio("mode", 3);
  constexpr ControlKind tab = ControlKind::tab("pages", 2);
  EXPECT_TRUE(radio == ControlKind::Radio);  // the kind matches whatever the payload
  EXPECT_FALSE(radio == ControlKind::Tab);
  EXPECT_EQ(radio.group(), "mode");
  EXPECT_EQ(radio.radio_index(), 3);
  EXPECT_EQ(radio.tab_page(), 0);
  EXPECT_EQ(tab.group(), "pages");
  EXPECT_EQ(tab.tab_page(), 2);
  EXPECT_EQ(tab.radio_index(), 0);
  EXPECT_EQ(ControlKind(ControlKind::Knob).group(), "");
}

// The shown pages are indexed by group, and a group past the end of the list counts as showing
// page 0. For PageRef{1, 2}, the list {0, 2} has page 2 at index 1 and shows the control, while
// {2, 0} has its 2 at index 0, which belongs to another group, and hides it.
TEST(ControlTest, VisibilityRule) {
  struct Case {
    const char* what;
    std::optional<PageRef> shown_on;
    Pages shown;
    bool visible;
  };
  const Case kCases[] = {
      {"no page: always", std::nullopt, {}, true},
      {"no page: always, whatever is shown", std::nullopt, {3, 1}, true},
      {"its page is shown", PageRef{1, 2}, {0, 2}, true},
      {"another page is shown", PageRef{1, 2}, {2, 0}, false},
      {"page 0 of a group beyond the shown pages", PageRef{2, 0}, {1, 1}, true},
      {"page 1 of a group beyond the shown pages", PageRef{2, 1}, {1, 1}, false},
      {"page 0 with no shown pages at all", PageRef{0, 0}, {}, true},
      {"page 1 with no shown pages at all", PageRef{0, 1}, {}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Control control{.rect = {0, 0, 1, 1}, .name = "x", .shown_on = c.shown_on};
    EXPECT_EQ(control.is_shown(c.shown), c.visible);
  }
}

// Rectangles include their left and top edges and exclude the right and bottom ones. The right
// edge case uses x = 60, the fader's edge (40 + 20), because the knob's own edge at x = 50 is
// covered by the fader. The bottom edge case uses y = 50, where the knob ends (10 + 40).
TEST(LayoutTest, HitTestFindsTheTopmostShownControl) {
  struct Case {
    const char* what;
    Pages shown;
    float x, y;
    std::optional<ControlId> expected;
  };
  // The two buttons share one rectangle, so the shown page alone decides which is hit at (210,
  // 20); page 7 matches neither. For the far toggles the list {1} has no entry for group 5, which
  // therefore counts as page 0: id 6 is hit and id 7 is not.
  const Case kCases[] = {
      {"inside the knob", {}, 20, 30, 0},
      {"left and top edges are inside", {}, 10, 20, 0},
      {"right edge is outside", {}, 60, 30, std::nullopt},
      {"bottom edge is outside", {}, 20, 50, std::nullopt},
      {"the later of two overlapping controls wins", {}, 45, 30, 1},
      {"a meter over the knob lets the pointer through", {}, 20, 15, 0},
      {"a scope is never hit", {}, 120, 120, std::nullopt},
      {"empty faceplate", {}, 500, 500, std::nullopt},
      {"page 0 shown: its button", {0}, 210, 20, 4},
      {"page 1 shown: the other button", {1}, 210, 20, 5},
      {"no shown pages: page 0", {}, 210, 20, 4},
      {"a page no control is on", {7}, 210, 20, std::nullopt},
      {"page 0 of a group beyond the shown pages is shown", {1}, 310, 20, 6},
      {"page 1 of a group beyond the shown pages is hidden", {1}, 350, 20, std::nullopt},
      {"NaN hits nothing", {}, std::numeric_limits<float>::quiet_NaN(), 30, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kLayout.hit_test_shown(c.shown, c.x, c.y), c.expected);
  }
}

TEST(LayoutTest, HitTestReturnsTheControlsIdNotItsPosition) {
  // Ids equal positions in a checked layout, but the hit test reports the stored id.
  static constexpr Control kShifted[] = {{.rect = {0, 0, 10, 10}, .name = "a", .id = 7}};
  // A constexpr Layout that refers to the array needs a constant address, so the local array has
  // to be static. This layout would fail check(), as id 7 sits at position 0, but the hit test
  // works without that check.
  constexpr Layout kShiftedLayout{.controls = kShifted};
  EXPECT_EQ(kShiftedLayout.hit_test_shown({}, 5, 5), ControlId{7});
  EXPECT_EQ(Layout{}.hit_test_shown({}, 0, 0), std::nullopt);
}

// Comparing addresses shows that the lookup returns the table's own entry and not a copy. Id 14 is
// the first one past the 14 controls and must give null.
TEST(LayoutTest, ControlLooksUpById) {
  EXPECT_EQ(kLayout.control(5), &kControls[5]);
  EXPECT_EQ(kLayout.control(14), nullptr);
}

TEST(LayoutTest, PageGroupFindsTheFirstGroupWithTheExactName) {
  EXPECT_EQ(kLayout.page_group("pages"), std::uint16_t{0});
  EXPECT_EQ(kLayout.page_group("more"), std::uint16_t{1});
  EXPECT_EQ(kLayout.page_group("Pages"), std::nullopt);  // byte for byte
  EXPECT_EQ(kLayout.page_group("page"), std::nullopt);
  EXPECT_EQ(kLayout.page_group(""), std::nullopt);
}

TEST(LayoutTest, PageGroupBeyondSixteenBitsIsNotFound) {
  // Indexes run from 0 to 65536, and the last one does not fit in 16 bits: narrowed, it would wrap
  // to 0 and name the wrong group. The lookup has to report it as not found, while index 65535 is
  // still returned.
  std::vector<PageGroup> groups(65537);
  groups[65535].name = "last";
  groups[65536].name = "beyond";
  const Layout layout{.page_groups = groups};
  EXPECT_EQ(layout.page_group("last"), std::uint16_t{65535});
  EXPECT_EQ(layout.page_group("beyond"), std::nullopt);
}

// The returned views do not own their text, so the controls must stay alive while the result is in
// use. Pointers are dereferenced unchecked and must not be null.
std::vector<std::string_view> names(const std::vector<const Control*>& controls) {
  std::vector<std::string_view> out;
  for (const Control* c : controls) out.push_back(c->name);
  return out;
}

TEST(LayoutTest, TabsAreSortedByPageAndStable) {
  // Declared as page 2, 0, 1, 1: returned in page order, the two page-1 tabs in layout order.
  // The other group's tab and a radio naming the same group are left out.
  EXPECT_THAT(names(kLayout.tabs(0)), ElementsAre("tab_a", "tab_b", "tab_b2", "tab_c"));
  // The argument is a group's index, which leads to the group's name, and tabs are matched on that
  // name. Index 1 is "more", which a single tab names.
  EXPECT_THAT(names(kLayout.tabs(1)), ElementsAre("other"));
}

TEST(LayoutTest, TabsKeepLayoutOrderWithinAPageAmongMany) {
  // Enough tabs that an unstable sort would reorder equal pages.
  std::vector<Control> controls;
  for (std::uint16_t i = 0; i < 40; ++i) {
    // Since 7 leaves remainder 1 when divided by 3, the pages cycle 0, 1, 2, 0 and so on. Each
    // page gets 13 or 14 tabs scattered over the layout, so the sort has many equal keys to keep
    // in order.
    const auto page = static_cast<std::uint16_t>((i * 7) % 3);
    controls.push_back({.name = "t", .kind = ControlKind::tab("g", page), .id = i});
  }
  const PageGroup groups[] = {{.name = "g"}};
  const Layout layout{.controls = controls, .page_groups = groups};
  std::vector<std::pair<std::uint16_t, ControlId>> got;
  for (const Control* c : layout.tabs(0)) got.emplace_back(c->kind.tab_page(), c->id);
  std::vector<std::pair<std::uint16_t, ControlId>> expected;
  // Builds the stable order without sorting: pages on the outside, layout order within each. Page
  // 0 gives ids 0, 3, 6 up to 39, then page 1 gives 1, 4, 7 and so on.
  for (std::uint16_t page = 0; page < 3; ++page) {
    for (const Control& c : controls) {
      if (c.kind.tab_page() == page) expected.emplace_back(page, c.id);
    }
  }
  EXPECT_EQ(got, expected);
}

TEST(LayoutTest, TabsOfAGroupSharingAnEarlierGroupsNameAreThatNamesTabs) {
  // Tabs refer to groups by name, so group 2 (a duplicate name) lists the same tabs.
  EXPECT_THAT(names(kLayout.tabs(2)), ElementsAre("tab_a", "tab_b", "tab_b2", "tab_c"));
}

// Index 3 is the first one past the three groups, and an empty layout has no valid index at all.
// Both give an empty list instead of ending the process.
TEST(LayoutTest, TabsOfAnIndexOutsideTheGroupsAreEmpty) {
  EXPECT_THAT(kLayout.tabs(3), IsEmpty());
  EXPECT_THAT(Layout{}.tabs(0), IsEmpty());
}

// There is nothing to compare: check() passes by returning, and on a bad table it ends the
// process, as the death tests below show. The table's duplicate group name is accepted.
TEST(LayoutTest, CheckAcceptsIdsThatEqualPositions) {
  kLayout.check();
  Layout{}.check();
}

// The first entry is valid, so the message must name the second one, with both its id and its
// position. EXPECT_DEATH runs the call in a child process and matches the text against its error
// output.
TEST(LayoutDeathTest, CheckStopsOnAnIdThatIsNotItsPosition) {
  const Control controls[] = {
      {.rect = {0, 0, 1, 1}, .name = "first", .id = 0},
      {.rect = {0, 0, 1, 1}, .name = "second", .id = 2},
  };
  const Layout layout{.controls = controls};
  EXPECT_DEATH(layout.check(), "internal error: control \"second\" has id 2 but is entry 1 of the layout");
}

TEST(LayoutDeathTest, CheckStopsOnMorePageGroupsThanSixteenBitsAddress) {
  const std::vector<PageGroup> groups(65537);
  const Layout layout{.page_groups = groups};
  EXPECT_DEATH(layout.check(), "internal error: page groups fit u16");
  // Indexes 0 to 65535 make 65536 groups the largest number that fits. This call runs in the test
  // process itself, so it has to return normally.
  const std::vector<PageGroup> just_fits(65536);
  Layout{.page_groups = just_fits}.check();
}

}  // namespace
