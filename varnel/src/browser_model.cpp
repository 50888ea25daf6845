// The preset browser's rows, entries and geometry, kept free of drawing so the rules can be
// checked one by one.
#include "varnel/browser_model.hpp"

#include <algorithm>
#include <cmath>

namespace varnel::browser {

using varnel_core::Rect;

namespace {

// The root is an empty optional in UserPlace. This text is only put on screen, and a folder that
// carries the same name still has a filled optional.
const std::string kRootLabel = "Uncategorised";

}  // namespace

std::string quoted(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

std::vector<PlaceRow> Shared::place_rows() const { return browser::place_rows(store, factory_presets); }

// Factory presets in folders A, B, A give FACTORY, A, B, then USER with the store's folders and
// the New Folder row. Without factory presets their heading goes too, while USER and New Folder
// remain.
std::vector<PlaceRow> place_rows(const PresetStore& store, std::span<const FactoryPreset> factory) {
  std::vector<PlaceRow> rows;
  if (!factory.empty()) {
    rows.emplace_back(Heading{"FACTORY"});
    std::vector<std::string_view> seen;
    for (const FactoryPreset& preset : factory) {
      // Presets of one folder need not be adjacent, and the folders keep the order in which they
      // first appear.
      if (std::find(seen.begin(), seen.end(), preset.folder) != seen.end()) continue;
      seen.push_back(preset.folder);
      rows.emplace_back(Place{FactoryPlace{std::string(preset.folder)}});
    }
  }
  rows.emplace_back(Heading{"USER"});
  for (Folder& folder : store.tree()) rows.emplace_back(Place{UserPlace{std::move(folder.name)}});
  rows.emplace_back(NewFolderRow{});
  return rows;
}

// Places and the New Folder row are indented by three spaces to sit under the headings.
std::string place_label(const PlaceRow& row) {
  if (const auto* heading = std::get_if<Heading>(&row)) return heading->text;
  if (std::holds_alternative<NewFolderRow>(row)) return "   + New Folder";
  const Place& place = std::get<Place>(row);
  if (const auto* factory = std::get_if<FactoryPlace>(&place)) return "   " + factory->folder;
  return "   " + std::get<UserPlace>(place).folder.value_or(kRootLabel);
}

std::vector<Entry> full_list(const PresetStore& store, std::span<const FactoryPreset> factory) {
  std::vector<Entry> all;
  for (const FactoryPreset& preset : factory)
    all.push_back({std::string(preset.name), FactoryPlace{std::string(preset.folder)}});
  // Preset names are moved out, but the folder name is copied because the folder's next preset
  // needs it again.
  for (Folder& folder : store.tree())
    for (std::string& name : folder.presets) all.push_back({std::move(name), UserPlace{folder.name}});
  return all;
}

// An empty search lists the selected place, or nothing when none is selected. A search ignores the
// selection and looks through each place, keeping the order of `all`.
std::vector<Entry> filter_entries(std::vector<Entry> all, const std::optional<Place>& selected,
                                  std::string_view search) {
  std::vector<Entry> kept;
  if (search.empty()) {
    for (Entry& entry : all)
      if (selected && entry.place == *selected) kept.push_back(std::move(entry));
    return kept;
  }
  const std::string needle = lower_case(search);
  for (Entry& entry : all)
    if (lower_case(entry.name).find(needle) != std::string::npos) kept.push_back(std::move(entry));
  return kept;
}

// Search results mix places, so equal names need the place behind them to be told apart.
std::string entry_label(const Entry& entry, bool search) {
  if (!search) return entry.name;
  if (const auto* factory = std::get_if<FactoryPlace>(&entry.place))
    return entry.name + "  \u00b7  Factory \u00b7 " + factory->folder;
  return entry.name + "  \u00b7  User \u00b7 " + std::get<UserPlace>(entry.place).folder.value_or(kRootLabel);
}

// Folder and name must both match, and the first match wins. nullopt means no such preset, which
// differs from a preset with empty text.
std::optional<std::string> factory_text(std::span<const FactoryPreset> factory, std::string_view folder,
                                        std::string_view name) {
  for (const FactoryPreset& preset : factory)
    if (preset.folder == folder && preset.name == name) return std::string(preset.text);
  return std::nullopt;
}

// A given place wins even if the name lies elsewhere. Otherwise the first entry with that name
// decides, so with full_list's order a factory preset comes before a user one. The last resort is
// the user root.
Place opening_place(const std::optional<Place>& place, const std::optional<std::string>& name,
                    const std::vector<Entry>& all) {
  if (place) return *place;
  if (name)
    for (const Entry& entry : all)
      if (entry.name == *name) return entry.place;
  return UserPlace{};
}

// With rows of height h and a view of 5h, row 10 of 100 scrolls to 10h - 2h = 8h. Row 99 would
// want 97h and is held at 95h, the end of the list.
float centred_scroll(std::size_t i, std::size_t n, float inner_height) {
  const float top = kRowHeight * static_cast<float>(i);
  // A list shorter than the view gives 0 here, which also keeps the clamp's bounds in order.
  const float most = std::max(0.0f, kRowHeight * static_cast<float>(n) - inner_height);
  return std::clamp(top - (inner_height - kRowHeight) / 2.0f, 0.0f, most);
}

// At width 400 the column is 144 wide and runs from 4 to 148, and the presets run from 152 to 396.
// Both stop 29 above the bottom, which leaves the band for footer_buttons.
Geometry geometry(const Rect& panel) {
  const float bx = panel.x, by = panel.y, bw = panel.width, bh = panel.height;
  Geometry g;
  g.column = std::clamp(0.36f * bw, 100.0f, 170.0f);
  g.places = {bx + 4.0f, by + 27.0f, g.column, bh - 56.0f};
  g.presets = {bx + g.column + 8.0f, by + 27.0f, bw - g.column - 12.0f, bh - 56.0f};
  g.close = {bx + bw - 27.0f, by + 1.0f, 26.0f, 26.0f};
  // The search field fills the top band up to the close button, as tall as a text field.
  g.search = {bx + 4.0f, by + 4.0f, std::max(0.0f, bw - 35.0f), 20.0f};
  g.lists = {bx + 4.0f, by + 27.0f, bw - 8.0f, bh - 56.0f};
  return g;
}

// Lays the buttons out against the right edge. Texts of 34 and 44 make widths 50 and 60, and the
// sum with two gaps is 118. In a panel 300 wide they start at 181 and 235, and the last ends at
// 295.
std::vector<Rect> footer_buttons(const Rect& panel, std::span<const float> text_widths) {
  constexpr float kGap = 4.0f;
  std::vector<float> widths;
  float sum = 0.0f;
  for (float text : text_widths) {
    widths.push_back(text + 16.0f);
    sum += text + 16.0f + kGap;
  }
  float gap = kGap;
  const float room = panel.width - 6.0f;
  // Widths and gaps shrink by one factor, so the row then starts 5 in from the left. The second
  // test avoids dividing by zero when there are no buttons.
  if (sum > room && sum > 0.0f) {
    const float factor = room / sum;
    for (float& w : widths) w *= factor;
    gap *= factor;
    sum = room;
  }
  std::vector<Rect> buttons;
  float x = panel.x + panel.width - 1.0f - sum;
  for (float w : widths) {
    // Rounding is applied to the stored rect and not to x, so it does not add up along the row.
    buttons.push_back({std::round(x), panel.y + panel.height - 25.0f, std::floor(w), 20.0f});
    x += w + gap;
  }
  return buttons;
}

// Opens below the anchor if 2 units stay free at the panel's bottom, otherwise above it. The outer
// max wins in a narrow panel, so the left edge is at least 2.
Rect menu_rect(const Rect& panel, const Rect& anchor, float height) {
  const float x = std::max(std::min(anchor.x, panel.x + panel.width - 2.0f - kMenuWidth), 2.0f);
  const float below = anchor.y + anchor.height;
  if (below + height <= panel.y + panel.height - 2.0f) return {x, below, kMenuWidth, height};
  return {x, std::max(anchor.y - height, 2.0f), kMenuWidth, height};
}

// Headings, the New Folder row and factory folders take no drops, nor does the user folder the
// entry is already in.
bool drop_target(const PlaceRow& row, const Entry& dragged) {
  const auto* place = std::get_if<Place>(&row);
  if (place == nullptr || !std::holds_alternative<UserPlace>(*place)) return false;
  return *place != dragged.place;
}

// The outer max wins, so a label wider than the area keeps its start visible and runs over on the
// right.
Rect ghost_rect(const Rect& area, float x, float y, float text_width) {
  const float w = text_width + 12.0f;
  const float gx = std::max(std::min(x + 10.0f, area.x + area.width - w), area.x);
  const float gy = std::max(std::min(y - kRowHeight / 2.0f, area.y + area.height - kRowHeight), area.y);
  return {gx, gy, w, kRowHeight};
}

std::string folder_delete_message(std::string_view folder, std::size_t presets) {
  if (presets == 0) return "Delete " + quoted(folder) + "?";
  if (presets == 1) return "Delete " + quoted(folder) + " and its preset?";
  return "Delete " + quoted(folder) + " and its " + std::to_string(presets) + " presets?";
}

}  // namespace varnel::browser
