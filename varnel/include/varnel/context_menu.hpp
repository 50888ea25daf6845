// The editor's context menu, opened by a right-click anywhere on the faceplate: over a control
// that sets a parameter, "Reset to default" and "Enter value…"; then Undo and Redo through the
// edit-menu queue; the preset operations when the editor has a preset store; and the zoom
// steps with the current one marked. Any product's editor gets it. Main thread.
#pragma once

#include "varnel/list.hpp"
#include "varnel/panel.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/layout.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::context_menu {

// One row of the menu.
struct Item {
  std::string label;
  bool enabled = true;  // a dimmed row does nothing when chosen
  bool marked = false;  // shows a check mark: the zoom the editor is shown at
  std::function<Reply(EditorState&)> choose;
  bool starts_group = false;  // a hairline above it sets its section apart
};

// The rows for a right-click over `control` (none: the bare faceplate), in menu order.
std::vector<Item> items(const EditorState& state, std::optional<varnel_core::ControlId> control);

// "Undo {what}" names the entry's preset or, for changes of one parameter, its name; a bare
// "Undo" or "Redo" when there is nothing to take back or do again.
std::string undo_label(const EditorState& state);
std::string redo_label(const EditorState& state);

// The menu's rectangle for `rows` rows of `width`: its top-left corner at the pointer (x, y),
// flipped to the pointer's left or above it where the frame ends, always 2 units inside the
// frame; a menu taller than the frame shows as many whole rows as fit and scrolls.
varnel_core::Rect place(float width, std::size_t rows, float x, float y, varnel_core::Size frame);

// The menu as a panel at the pointer: a List with a check-mark column, rows measured at
// `scale`.
std::unique_ptr<List> open(EditorState& state, std::optional<varnel_core::ControlId> control, float x, float y,
                           float scale);

}  // namespace varnel::context_menu
