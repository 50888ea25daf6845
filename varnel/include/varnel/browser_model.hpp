// What the preset browser shows and where, apart from drawing: its place rows and preset
// entries with their labels, the search across places, the footer's button layout, the
// positions of its menus and drag ghost, and the state it shares with the menus and dialogs it
// opens. Pure functions over a store and the factory list. Main thread.
#pragma once

#include "varnel/presets.hpp"
#include "varnel_core/geometry.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace varnel {

// One listed preset.
struct Entry {
  std::string name;
  Place place;
  friend bool operator==(const Entry&, const Entry&) = default;
};

namespace browser {

// A fixed, dimmed row of the places column ("FACTORY", "USER").
struct Heading {
  std::string text;
  friend bool operator==(const Heading&, const Heading&) = default;
};
// The row that creates a folder.
struct NewFolderRow {
  friend bool operator==(const NewFolderRow&, const NewFolderRow&) = default;
};
using PlaceRow = std::variant<Heading, Place, NewFolderRow>;

// Held in one shared cell by the browser and by every menu and dialog it opens; the browser
// picks their changes up in its next update.
struct Shared {
  SharedStore store;
  std::span<const FactoryPreset> factory_presets;
  std::optional<std::string> message;     // the browser's message line
  std::optional<Place> requested_place;   // to select on the next update
  bool dirty = false;                     // the store changed: rebuild

  std::vector<PlaceRow> place_rows() const;
};

inline constexpr float kRowHeight = 18.0f;
inline constexpr float kMenuWidth = 150.0f;
inline constexpr float kTextSize = 11.0f;

// "FACTORY" and the factory groups (first appearance), then "USER", the store's root and
// folders in tree order, and the new-folder row.
std::vector<PlaceRow> place_rows(const PresetStore& store, std::span<const FactoryPreset> factory);
// A heading as is; everything else indented by three spaces.
std::string place_label(const PlaceRow& row);

// Factory presets in list order, then each folder's presets in tree order.
std::vector<Entry> full_list(const PresetStore& store, std::span<const FactoryPreset> factory);
// Without a search, the entries of `selected`; with one, every entry whose lower-cased name
// contains the lower-cased search text.
std::vector<Entry> filter_entries(std::vector<Entry> all, const std::optional<Place>& selected,
                                  std::string_view search);
// The name, or with a search "{name}  ·  Factory · {group}" / "{name}  ·  User · {folder}".
std::string entry_label(const Entry& entry, bool search);
// The text of the factory preset `folder`/`name`, if there is one.
std::optional<std::string> factory_text(std::span<const FactoryPreset> factory, std::string_view folder,
                                        std::string_view name);
// The place a new browser selects: the editor's place; else the place of the first entry
// named like the editor's preset; else the user root.
Place opening_place(const std::optional<Place>& place, const std::optional<std::string>& name,
                    const std::vector<Entry>& all);

// The scroll that centres row `i` of `n` in a list whose inner height is `inner_height`.
float centred_scroll(std::size_t i, std::size_t n, float inner_height);

// Where the browser's parts are, for its rectangle.
struct Geometry {
  float column = 0.0f;           // the places column's width
  varnel_core::Rect places;      // the places list
  varnel_core::Rect presets;     // the presets list
  varnel_core::Rect search;      // the search field in the top band
  varnel_core::Rect close;       // the close button
  varnel_core::Rect lists;       // both lists: where the drag ghost stays
};
Geometry geometry(const varnel_core::Rect& panel);

// The footer buttons of text widths `text_widths` (size 11), right-aligned along the bottom;
// shrunk proportionally, gaps included, when they don't fit.
std::vector<varnel_core::Rect> footer_buttons(const varnel_core::Rect& panel, std::span<const float> text_widths);

// A 150-wide menu of `height` for a row or button at `anchor`: below it when it fits above
// the panel's bottom edge less 2, otherwise above it; kept 2 inside the panel's right edge.
varnel_core::Rect menu_rect(const varnel_core::Rect& panel, const varnel_core::Rect& anchor, float height);
// A pop-up list's height for `rows` rows.
inline float menu_height(std::size_t rows) { return static_cast<float>(rows) * kRowHeight + 6.0f; }

// Whether a preset at `dragged` may be dropped on `row`: a user place other than its own.
bool drop_target(const PlaceRow& row, const Entry& dragged);
// The drag ghost for a name of `text_width` at the pointer, inside `area`.
varnel_core::Rect ghost_rect(const varnel_core::Rect& area, float x, float y, float text_width);

// "Delete “{}”?", "… and its preset?", "… and its {} presets?".
std::string folder_delete_message(std::string_view folder, std::size_t presets);
// A name in the editor's curly quotes.
std::string quoted(std::string_view text);

}  // namespace browser
}  // namespace varnel
