// List: the editor's scrolling list of text rows (browser lists, folder choices, drop-down
// menus) with a selection, a hover highlight, keyboard navigation, wheel and scrollbar
// scrolling, optional icons and dimmed rows. Main thread.
#pragma once

#include "varnel/lettering.hpp"
#include "varnel/panel.hpp"
#include "varnel/theme.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

class List final : public Panel {
 public:
  // What activating a row (release on the pressed row, or Enter) does.
  using Activate = std::function<Reply(std::size_t, EditorState&)>;
  // Draws a small icon before a row's text: target, icon rect, row, colour, transform.
  using Icon = std::function<void(varnel_core::PixelView, const varnel_core::Rect&, std::size_t, Rgba8,
                                  const varnel_core::Transform&)>;

  static constexpr float kRowHeight = 18.0f;
  static constexpr float kTextSize = 11.0f;

  // Where things are, for the list's current rectangle, items and scroll.
  struct Geometry {
    varnel_core::Rect inner;       // rect less 1 at the sides and 3 at the top and bottom
    float content = 0.0f;          // 18 per item
    float overflow = 0.0f;         // content - inner height; a scrollbar exists when > 0
    bool scrollbar = false;
    float bar_x = 0.0f;            // the scrollbar column's left edge
    varnel_core::Rect track;
    float thumb_top = 0.0f;        // whole logical units
    float thumb_bottom = 0.0f;
    float thumb_height = 0.0f;     // unrounded
    float text_width = 0.0f;       // the rows' usable width (clear of the scrollbar)
  };

  // Nothing selected, hovered or pressed; no styles, no icon; scrolled to the top.
  List(const varnel_core::Rect& rect, std::vector<std::string> items, Activate on_activate);

  // ---- Panel ----
  varnel_core::Rect rect() const override { return rect_; }
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;
  varnel_model::Cursor cursor(float x, float y) const override;
  Reply input(const varnel_core::RawEvent& event, EditorState& state) override;
  std::optional<varnel_core::Rect> opaque() const override;
  // A list on top of the stack is a menu: it takes the keys it answers (Enter, the arrows,
  // Home, End, PageUp, PageDown) and Escape, which closes it.
  bool takes_text(const varnel_core::raw::Key& key) const override;
  bool wants_keyboard() const override { return true; }

  Geometry geometry() const;
  // The row band of item `k` (its 18 units, clipped to the inner area), logical units.
  varnel_core::Rect row_band(std::size_t k) const;
  // The item under a point (inside the inner area, left of the scrollbar zone), if any.
  std::optional<std::size_t> item_at(float x, float y) const;

  const std::vector<std::string>& items() const noexcept { return items_; }
  // New rows; a selection beyond them is dropped and the scroll kept within the new limits.
  void set_items(std::vector<std::string> items);
  std::optional<std::size_t> selected() const noexcept { return selected_; }
  void set_selected(std::optional<std::size_t> row) noexcept { selected_ = row; }
  std::optional<std::size_t> hovered() const noexcept { return hovered_; }
  std::optional<std::size_t> pressed() const noexcept { return pressed_; }
  float scroll() const noexcept { return scroll_; }
  // Clamped to [0, overflow].
  void set_scroll(float scroll) noexcept;
  // Scrolls the least amount that shows row `k` whole.
  void scroll_into_view(std::size_t k) noexcept;
  // Scrolls so row `k` sits in the middle where the content allows.
  void centre_on(std::size_t k) noexcept;
  // Per-row style bytes: 0 normal, anything else dimmed; rows beyond the list count as 0.
  void set_styles(std::vector<std::uint8_t> styles) { styles_ = std::move(styles); }
  void set_icon(Icon icon) { icon_ = std::move(icon); }
  // Rows that start a new group: a hairline is drawn above each (a menu's sections).
  void set_dividers(std::vector<std::size_t> rows) { dividers_ = std::move(rows); }
  void set_rect(const varnel_core::Rect& rect) noexcept;
  bool bar_dragging() const noexcept { return bar_drag_.has_value(); }

  // Fills a valid rectangle (finite, not empty) anti-aliased, source-over.
  static void fill(varnel_core::PixelView target, const varnel_core::Rect& rect, Rgba8 colour,
                   const varnel_core::Transform& transform);

 private:
  struct BarDrag {
    float grab_y;
    float scroll_at_grab;
  };
  std::uint8_t style_of(std::size_t k) const noexcept { return k < styles_.size() ? styles_[k] : 0; }
  Reply press(float px, float py);
  Reply release(float px, float py, EditorState& state);
  Reply move(float px, float py);
  Reply key(const varnel_core::raw::Key& k, EditorState& state);

  std::optional<std::size_t> selected_;
  std::optional<std::size_t> hovered_;
  std::optional<std::size_t> pressed_;
  std::vector<std::string> items_;
  std::vector<std::uint8_t> styles_;
  std::vector<std::size_t> dividers_;
  Lettering lettering_;
  Activate on_activate_;
  varnel_core::Rect rect_;
  Icon icon_;
  std::optional<BarDrag> bar_drag_;
  float scroll_ = 0.0f;
};

}  // namespace varnel
