// PresetBrowser: the panel in which presets are found, loaded, saved, renamed, moved, deleted,
// imported and exported — a column of places beside the presets of the selected place, a
// search across all places, footer buttons and a message line. Menus, rename fields and
// confirmations it opens are panels of their own that reach it only through the shared cell.
// Also the save-as dialog builder the browser and the editor's save-as action share.
// Main thread.
#pragma once

#include "varnel/browser_model.hpp"
#include "varnel/dialogs.hpp"
#include "varnel/lettering.hpp"
#include "varnel/list.hpp"
#include "varnel/panel.hpp"
#include "varnel/text_field.hpp"
#include "varnel_core/shared_cell.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel {

class PresetBrowser final : public Panel {
 public:
  using SharedCell = varnel_core::SharedCell<browser::Shared>;

  // Selects the editor's place (or where its preset's name is found, or the user root) and
  // builds the rows; the message line starts empty.
  PresetBrowser(const varnel_core::Rect& rect, SharedStore store, std::span<const FactoryPreset> factory,
                EditorState& state);

  // ---- Panel ----
  varnel_core::Rect rect() const override { return rect_; }
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;
  varnel_model::Cursor cursor(float x, float y) const override;
  Reply input(const varnel_core::RawEvent& event, EditorState& state) override;
  std::optional<varnel_core::Rect> opaque() const override;
  // Typed text always goes to the search field.
  bool takes_text(const varnel_core::raw::Key& key) const override;
  // Picks up what the editor and the browser's menus and dialogs changed; rebuilds when needed.
  PanelUpdate update(EditorState& state) override;

  // ---- What it shows, for its owner and its tests ----
  const std::vector<browser::PlaceRow>& place_rows() const noexcept { return place_rows_; }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  const List& places_list() const noexcept { return places_; }
  const List& presets_list() const noexcept { return presets_; }
  const TextField& search_field() const noexcept { return search_; }
  const std::optional<Place>& selected_place() const noexcept { return selected_place_; }
  bool search_mode() const noexcept { return search_mode_; }
  std::optional<std::string> message() const;
  // Where the message line's text goes: beside the footer buttons, or, when it is too long
  // for that, over two tighter lines in the same band (the rest cut short with "…").
  struct MessageLine {
    std::string text;
    varnel_core::Rect rect;
    bool operator==(const MessageLine&) const = default;
  };
  std::vector<MessageLine> message_lines(float scale) const;
  const SharedCell& shared() const noexcept { return shared_; }
  const browser::Geometry& geometry() const noexcept { return geometry_; }
  const std::vector<std::string>& footer_labels() const noexcept { return footer_labels_; }
  // The footer buttons' rectangles, in footer_labels order.
  std::vector<varnel_core::Rect> footer_rects() const;
  // The export menu's rectangle above the "Export" button.
  std::optional<varnel_core::Rect> export_menu_rect() const;
  // While a preset is dragged: its ghost box, and the place row it would drop on.
  std::optional<varnel_core::Rect> ghost() const;
  std::optional<std::size_t> drop_row() const noexcept { return drag_ && drag_->dragging ? drag_->target : std::nullopt; }
  // Where a row's three-dot mark sits (its centre), in either list.
  varnel_core::Rect dots_rect(const List& list, std::size_t row) const;

 private:
  struct Drag {
    std::size_t entry = 0;
    float press_x = 0.0f;
    float press_y = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    bool dragging = false;
    std::optional<std::size_t> target;  // a valid place row under the pointer
  };
  struct Seen {
    std::optional<std::string> name;
    std::optional<Place> place;
    std::optional<std::string> status;
    friend bool operator==(const Seen&, const Seen&) = default;
  };

  void rebuild_places();
  void rebuild_presets(const EditorState& state);
  void rebuild(const EditorState& state);
  void refresh_footer(const EditorState& state);
  void say(std::optional<std::string> text);
  Reply load(std::size_t entry, EditorState& state);

  Reply press(const varnel_core::raw::Press& press, const varnel_core::RawEvent& event, EditorState& state);
  Reply release(const varnel_core::RawEvent& event, EditorState& state);
  Reply move(const varnel_core::RawEvent& event, float x, float y, EditorState& state);
  Reply key(const varnel_core::RawEvent& event, const varnel_core::raw::Key& key, EditorState& state);
  Reply press_place(std::size_t row, EditorState& state);
  Reply press_footer(std::size_t button, EditorState& state);
  Reply drop(EditorState& state);
  std::vector<varnel_core::Rect> drag_rects() const;

  // Row menus and the panels they lead to.
  std::unique_ptr<Panel> folder_menu(std::size_t row, EditorState& state);
  std::unique_ptr<Panel> preset_menu(std::size_t entry, EditorState& state);
  std::unique_ptr<Panel> export_menu(EditorState& state);

  varnel_core::Rect rect_;
  SharedCell shared_;
  Lettering lettering_;
  browser::Geometry geometry_;
  std::shared_ptr<std::optional<std::size_t>> activated_;  // set by the presets list's activation
  TextField search_;
  std::vector<browser::PlaceRow> place_rows_;
  List places_;
  std::vector<Entry> entries_;
  List presets_;
  std::optional<Place> selected_place_;
  bool search_mode_ = false;
  std::optional<Drag> drag_;
  Seen seen_;
  std::vector<std::string> footer_labels_;
  std::optional<std::size_t> footer_hover_;
  bool close_hover_ = false;
  std::optional<std::string> problem_;
};

// The save-as dialog for `anchor` (the browser's rectangle, or a centred box), proposing the
// editor's folder, a suggested one or `default_folder`; none without a store.
std::unique_ptr<SaveAs> save_as_dialog(EditorState& state, const varnel_core::Rect& anchor,
                                       const std::optional<std::string>& default_folder);

// The browser, sized to the editor and centred on it; none without a store.
std::unique_ptr<PresetBrowser> browser_for(EditorState& state);

}  // namespace varnel
