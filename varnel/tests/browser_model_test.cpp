/*
 * Checks the browser's model functions, which need no window, editor or drawing. Most list tests
 * build the same small store and factory table, turn them into place rows or the full entry list,
 * filter that list, and compare the result as label strings. The geometry tests feed rectangles
 * and text widths in and compare exact coordinates, so they pin the rounding and clamping as well
 * as the layout. Nothing is shared between tests except constant data, so they can run in any
 * order.
 */
#include "varnel/browser_model.hpp"

#include "folder_store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

using testing::ElementsAre;
using varnel::Entry;
using varnel::FactoryPlace;
using varnel::FactoryPreset;
using varnel::Place;
using varnel::UserPlace;
using varnel_core::Rect;
using namespace varnel::browser;

namespace {

std::vector<std::string> labels(const std::vector<PlaceRow>& rows) {
  std::vector<std::string> out;
  for (const PlaceRow& row : rows) out.push_back(place_label(row));
  return out;
}

// With search set, each label also carries the entry's place, which tells apart equal names from
// different places.
std::vector<std::string> labels(const std::vector<Entry>& entries, bool search) {
  std::vector<std::string> out;
  for (const Entry& entry : entries) out.push_back(entry_label(entry, search));
  return out;
}

// The empty key is the root folder. Names go in out of alphabetical order, so the sorted lists
// expected below can't come from insertion order, and Drums is empty to show that a folder without
// presets still gets a row.
varnel_testing::FolderStore sample_store() {
  varnel_testing::FolderStore store;
  store.folders[""] = {{"Padding", "p"}, {"Bass", "b"}};
  store.folders["Keys"] = {{"Soft Pad", "s"}, {"Organ", "o"}};
  store.folders["Drums"] = {};
  return store;
}

// Group A appears on both sides of B, so grouping by neighbouring rows alone would list A twice.
const FactoryPreset kFactory[] = {
    {"A", "Pad", "t1"},
    {"B", "Lead", "t2"},
    {"A", "Bell", "t3"},
};

TEST(BrowserModelTest, PlacesStartWithUserWithoutFactoryPresets) {
  const auto store = sample_store();
  EXPECT_THAT(labels(place_rows(store, {})),
              ElementsAre("USER", "   Uncategorised", "   Drums", "   Keys", "   + New Folder"));
}

TEST(BrowserModelTest, FactoryGroupsAppearOnceInOrderOfFirstAppearance) {
  const auto store = sample_store();
  const auto rows = place_rows(store, kFactory);
  EXPECT_THAT(labels(rows), ElementsAre("FACTORY", "   A", "   B", "USER", "   Uncategorised", "   Drums", "   Keys",
                                        "   + New Folder"));
  // Row 0 is the FACTORY heading and row 3 the USER heading, so the places themselves sit at 1, 2
  // and 4 to 6.
  EXPECT_EQ(rows[1], PlaceRow(Place(FactoryPlace{"A"})));
  EXPECT_EQ(rows[4], PlaceRow(Place(UserPlace{})));
  EXPECT_EQ(rows[6], PlaceRow(Place(UserPlace{"Keys"})));
}

// Factory presets keep their table order and aren't gathered by group: Bell stays third although
// it shares group A with Pad. Drums adds nothing because it is empty.
TEST(BrowserModelTest, FullListIsFactoryThenEachFolderInTreeOrder) {
  const auto store = sample_store();
  const auto all = full_list(store, kFactory);
  EXPECT_THAT(labels(all, false), ElementsAre("Pad", "Lead", "Bell", "Bass", "Padding", "Organ", "Soft Pad"));
  EXPECT_EQ(all[2].place, Place(FactoryPlace{"A"}));
  EXPECT_EQ(all[5].place, Place(UserPlace{"Keys"}));
}

TEST(BrowserModelTest, WithoutSearchOnlyTheSelectedPlaceIsListed) {
  const auto store = sample_store();
  const auto all = full_list(store, kFactory);
  EXPECT_THAT(labels(filter_entries(all, Place(UserPlace{"Keys"}), ""), false), ElementsAre("Organ", "Soft Pad"));
  EXPECT_THAT(labels(filter_entries(all, Place(FactoryPlace{"A"}), ""), false), ElementsAre("Pad", "Bell"));
  EXPECT_THAT(filter_entries(all, Place(UserPlace{"Drums"}), ""), testing::IsEmpty());
  // No place and no search text lists nothing, not everything.
  EXPECT_THAT(filter_entries(all, std::nullopt, ""), testing::IsEmpty());
}

// A search ignores the selected place: Drums is selected and empty, yet three presets from
// elsewhere are found.
TEST(BrowserModelTest, SearchFindsNamesInEveryPlaceWithTheirPlaceLabels) {
  const auto store = sample_store();
  const auto found = filter_entries(full_list(store, kFactory), Place(UserPlace{"Drums"}), "pad");
  EXPECT_THAT(labels(found, true),
              ElementsAre("Pad  \u00b7  Factory \u00b7 A", "Padding  \u00b7  User \u00b7 Uncategorised",
                          "Soft Pad  \u00b7  User \u00b7 Keys"));
  // Case never matters, on either side.
  EXPECT_EQ(filter_entries(full_list(store, kFactory), std::nullopt, "PaD"), found);
  EXPECT_THAT(filter_entries(full_list(store, kFactory), std::nullopt, "xyz"), testing::IsEmpty());
}

// Lower-casing turns U+00C9 into U+00E9 but doesn't strip accents, so the plain "Etude" must not
// match.
TEST(BrowserModelTest, SearchLowerCasesBeyondAscii) {
  varnel_testing::FolderStore store;
  store.folders[""] = {{"\u00c9TUDE", "e"}, {"Etude", "f"}};
  EXPECT_THAT(labels(filter_entries(full_list(store, {}), std::nullopt, "\u00e9tu"), false), ElementsAre("\u00c9TUDE"));
}

// The editor's own place wins even when the named preset isn't in it: "Pad" is a factory preset,
// yet Keys is opened. Without a place the name is looked up in the full list, and an unknown or
// absent name falls back to the root.
TEST(BrowserModelTest, OpeningPlaceFollowsTheEditor) {
  const auto store = sample_store();
  const auto all = full_list(store, kFactory);
  EXPECT_EQ(opening_place(Place(UserPlace{"Keys"}), std::string("Pad"), all), Place(UserPlace{"Keys"}));
  EXPECT_EQ(opening_place(std::nullopt, std::string("Soft Pad"), all), Place(UserPlace{"Keys"}));
  EXPECT_EQ(opening_place(std::nullopt, std::string("Bell"), all), Place(FactoryPlace{"A"}));
  EXPECT_EQ(opening_place(std::nullopt, std::string("Nowhere"), all), Place(UserPlace{}));
  EXPECT_EQ(opening_place(std::nullopt, std::nullopt, all), Place(UserPlace{}));
}

// Rows are 18 units high. Row 39 would centre at 702 - 36 = 666, which is past the end of the
// list, so the limit of 630 applies.
TEST(BrowserModelTest, SelectedRowIsCentredWithinTheScrollLimits) {
  struct Case {
    std::size_t i, n;
    float inner, scroll;
  };
  const Case kCases[] = {
      {0, 40, 90, 0},     // the top can't scroll above 0
      {10, 40, 90, 144},  // 180 - (90 - 18) / 2
      {39, 40, 90, 630},  // 720 - 90 at the most
      {2, 3, 90, 0},      // everything fits
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.i);
    EXPECT_FLOAT_EQ(centred_scroll(c.i, c.n, c.inner), c.scroll);
  }
}

TEST(BrowserModelTest, GeometryOfTheColumnsAndTheCloseButton) {
  const Geometry g = geometry({226, 190, 520, 320});
  EXPECT_FLOAT_EQ(g.column, 170.0f);  // 0.36 x 520 = 187.2, at most 170
  // Columns start 4 in from the panel's left edge and 27 below its top, with 4 between them: 230 +
  // 170 + 4 = 404. The presets column ends at 742, 4 short of the right edge at 746.
  EXPECT_EQ(g.places, (Rect{230, 217, 170, 264}));
  EXPECT_EQ(g.presets, (Rect{404, 217, 338, 264}));
  EXPECT_EQ(g.close, (Rect{719, 191, 26, 26}));
  EXPECT_FLOAT_EQ(geometry({0, 0, 200, 200}).column, 100.0f);  // 72, at least 100
  EXPECT_FLOAT_EQ(geometry({0, 0, 400, 200}).column, 144.0f);
}

TEST(BrowserModelTest, FooterButtonsAreRightAlignedWhenTheyFit) {
  // A button is its text width plus 16. The left edges are rounded and the widths rounded down, so
  // 409 + 36 = 445 still leaves the gap of 4 before 449.
  const float texts[] = {20.0f, 30.5f};
  const auto buttons = footer_buttons({100, 50, 400, 300}, texts);
  // Widths 36 and 46.5 with a gap of 4 after each: 90.5 in all, ending at 100 + 400 - 1.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0], (Rect{409, 325, 36, 20}));  // x 408.5 rounds away from zero
  EXPECT_EQ(buttons[1], (Rect{449, 325, 46, 20}));  // 448.5; width 46.5 rounded down
}

TEST(BrowserModelTest, FooterOfA300WideBrowserShrinksEveryButtonProportionally) {
  const float texts[] = {34, 36, 30, 40, 22, 24, 42};  // seven labels, 300 units with padding and gaps
  const Rect panel{10, 20, 300, 320};
  const auto buttons = footer_buttons(panel, texts);
  ASSERT_EQ(buttons.size(), 7u);
  // The texts add up to 228, and 7 x 20 for padding and gaps makes 368. With 294 units usable the
  // factor is about 0.8, so the first button gets floor(50 x 0.8) = 39.
  const float natural = std::accumulate(std::begin(texts), std::end(texts), 0.0f) + 7 * 20.0f;
  const float factor = (300.0f - 6.0f) / natural;
  ASSERT_LT(factor, 1.0f);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(buttons[i].width, std::floor((texts[i] + 16.0f) * factor));
    EXPECT_EQ(buttons[i].y, 315.0f);
    if (i > 0) {
      EXPECT_GE(buttons[i].x, buttons[i - 1].x + buttons[i - 1].width);
    }
  }
  EXPECT_GE(buttons.front().x, panel.x + 2.0f);
  EXPECT_LE(buttons.back().x + buttons.back().width, panel.x + panel.width - 1.0f);
}

TEST(BrowserModelTest, MenusOpenBelowWhenTheyFitOtherwiseAbove) {
  const Rect panel{100, 100, 400, 300};  // bottom edge 400
  struct Case {
    const char* name;
    Rect anchor;
    float height;
    Rect menu;
  };
  // A menu must end 2 units inside the panel, at 398 here: 218 + 180 just fits, while 390 + 42
  // doesn't and goes to 370 - 42 = 328. At the right edge x becomes 500 - 150 - 2 = 348. A menu
  // too tall for either side is held at y 2.
  const Case kCases[] = {
      {"below", {120, 200, 100, 18}, 60, {120, 218, 150, 60}},
      {"exactly fits", {120, 200, 100, 18}, 180, {120, 218, 150, 180}},
      {"above", {120, 370, 60, 20}, 42, {120, 328, 150, 42}},
      {"right edge", {450, 200, 40, 18}, 42, {348, 218, 150, 42}},
      {"above the top", {10, 3, 40, 18}, 900, {10, 2, 150, 900}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(menu_rect(panel, c.anchor, c.height), c.menu);
  }
  EXPECT_EQ(menu_rect({0, 0, 100, 100}, {0, 0, 10, 10}, 24).x, 2.0f);  // never left of 2
  EXPECT_FLOAT_EQ(menu_height(3), 60.0f);
}

TEST(BrowserModelTest, PresetsDropOnlyOnOtherUserPlaces) {
  const Entry in_keys{"Organ", UserPlace{"Keys"}};
  const Entry in_root{"Bass", UserPlace{}};
  struct Case {
    const char* name;
    PlaceRow row;
    // A reference, so the two entries above must outlive the case table.
    const Entry& entry;
    bool target;
  };
  const Case kCases[] = {
      {"root", Place(UserPlace{}), in_keys, true},
      {"another folder", Place(UserPlace{"Drums"}), in_keys, true},
      {"own folder", Place(UserPlace{"Keys"}), in_keys, false},
      {"own root", Place(UserPlace{}), in_root, false},
      {"factory group", Place(FactoryPlace{"A"}), in_keys, false},
      {"heading", Heading{"USER"}, in_keys, false},
      {"new folder", NewFolderRow{}, in_keys, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drop_target(c.row, c.entry), c.target);
  }
}

TEST(BrowserModelTest, GhostFollowsThePointerInsideTheArea) {
  const Rect area{10, 10, 200, 100};
  // The ghost is the text width plus 12, starts 10 right of the pointer and is centred on it
  // vertically: 50 - 9 = 41. In the next case the limits are 210 - 52 = 158 and 110 - 18 = 92.
  EXPECT_EQ(ghost_rect(area, 50, 50, 40), (Rect{60, 41, 52, 18}));
  EXPECT_EQ(ghost_rect(area, 190, 105, 40), (Rect{158, 92, 52, 18}));  // clamped right and bottom
  EXPECT_EQ(ghost_rect(area, -50, 0, 40), (Rect{10, 10, 52, 18}));     // clamped left and top
}

// Three wordings: no mention of presets for an empty folder, no number for one, and the count from
// two on.
TEST(BrowserModelTest, FolderDeleteMessageCountsThePresets) {
  EXPECT_EQ(folder_delete_message("Keys", 0), "Delete \u201cKeys\u201d?");
  EXPECT_EQ(folder_delete_message("Keys", 1), "Delete \u201cKeys\u201d and its preset?");
  EXPECT_EQ(folder_delete_message("Keys", 3), "Delete \u201cKeys\u201d and its 3 presets?");
}

}  // namespace
