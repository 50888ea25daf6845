// The right-click menu. Main thread.
#include "varnel/context_menu.hpp"

#include "varnel/editor_state.hpp"
#include "varnel/value_entry.hpp"
#include "varnel/view_panels.hpp"
#include "varnel_core/canvas.hpp"
#include "varnel_core/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace varnel::context_menu {

namespace {

using varnel_core::Rect;
using varnel_model::UndoEntry;

// Taken from List so that the height worked out in place() comes to whole rows as the list lays
// them out.
constexpr float kRow = List::kRowHeight;
constexpr float kFrame = 6.0f;    // the list's top and bottom borders together
// Row text starts 8 + 24 units in (the check-mark column); 12 more keep it off the right edge.
constexpr float kTextInset = 1.0f + 8.0f + 24.0f;
constexpr float kRightPad = 12.0f;
constexpr float kMinWidth = 150.0f;

// Names an undo entry by its label if it has one, else by the parameters it touches. Changes to
// parameters 3, 3 and 3 give that parameter's name, and changes to 3 and 7 give "2 Changes".
std::string what(const EditorState& state, const UndoEntry& entry, std::string_view label) {
  if (!label.empty()) return "\u201c" + std::string(label) + "\u201d";
  // A set, because one entry can hold several changes to the same parameter and they should count
  // once.
  std::set<std::uint32_t> params;
  for (const varnel_model::ParamChange& change : entry) params.insert(change.param);
  if (params.size() == 1) return std::string(state.model().spec(*params.begin()).name);
  return std::to_string(params.size()) + " Changes";
}

Reply edit_command(EditorState& state, EditCommand command) {
  // Through the window's edit-menu queue, like the host's Edit menu, where there is one.
  if (state.edit_commands) {
    state.edit_commands->queue(command);
  } else if (command == EditCommand::Undo) {
    state.undo();
  } else {
    state.redo();
  }
  return Reply::close();
}

// The panel a preset action opens in place of the menu, or the menu closes.
Reply replace_or_close(std::unique_ptr<Panel> panel) {
  return panel ? Reply::replace(std::move(panel)) : Reply::close();
}

// lround matters because the product can fall just short of a whole number: 109.99999 becomes 110,
// where a plain cast would give 109.
std::string zoom_label(float step) {
  return "Zoom " + std::to_string(static_cast<int>(std::lround(step * 100.0f))) + " %";
}

// A check mark in the icon column.
void draw_mark(varnel_core::PixelView target, const Rect& icon, Rgba8 colour, const varnel_core::Transform& transform) {
  varnel_core::Path mark;
  mark.move_to(icon.x + 3.0f, icon.y + 6.5f).line_to(icon.x + 6.5f, icon.y + 10.0f).line_to(icon.x + 13.0f, icon.y + 2.0f);
  varnel_core::Canvas canvas(target);
  canvas.stroke_path(mark, varnel_core::Color::rgba8(colour.r, colour.g, colour.b, colour.a),
                     varnel_core::Stroke{1.6f, varnel_core::LineCap::Round, varnel_core::LineJoin::Round, 4.0f},
                     transform);
}

}  // namespace

// The entry to be undone next is at the back of the list. An empty history gives the bare word,
// and items() disables the row by the same test.
std::string undo_label(const EditorState& state) {
  const varnel_model::UndoStack& history = state.model().history();
  if (history.undo_entries().empty()) return "Undo";
  return "Undo " + what(state, history.undo_entries().back(), history.undo_label());
}

std::string redo_label(const EditorState& state) {
  const varnel_model::UndoStack& history = state.model().history();
  if (history.redo_entries().empty()) return "Redo";
  return "Redo " + what(state, history.redo_entries().back(), history.redo_label());
}

// Builds the rows in display order: control, undo and redo, presets, zoom. The positional fields
// of an Item are label, enabled, marked, action and, where given, starts_group. The actions run
// after this function has returned, so they capture copies and take the EditorState as an argument
// instead of holding on to `state`.
std::vector<Item> items(const EditorState& state, std::optional<varnel_core::ControlId> control) {
  std::vector<Item> out;
  const varnel_model::Model& model = state.model();

  std::optional<std::uint32_t> param;
  if (control) param = state.controller().binding(*control).subject();
  // A control with no subject, or one whose subject is not a parameter index of the model, gets
  // neither of the two control rows. The bound must be tested before value() and spec() are called
  // with the index.
  if (param && *param < model.param_count()) {
    const std::uint32_t p = *param;
    // The default goes through the spec's clamp before the exact comparison. If a default of 12 is
    // clamped to 10, a value of 10 counts as being at the default and the row is disabled.
    const bool at_default = model.value(p) == model.spec(p).clamp(model.spec(p).default_value);
    out.push_back({"Reset to default", !at_default, false, [p](EditorState& s) {
                     s.edit(varnel_model::EditOrigin::User).reset(p);
                     s.flush_engine();
                     return Reply::close();
                   }});
    // The control's rect is fixed now, while the frame size is read when the row is chosen.
    const Rect anchor = state.layout().controls[*control].rect;
    out.push_back({"Enter value\u2026", true, false, [p, anchor](EditorState& s) {
                     return Reply::replace(
                         std::make_unique<ValueEntry>(ValueEntry::place(anchor, s.layout().size), p, s));
                   }});
  }

  // The row stays in the menu when there is nothing to undo, only disabled, so the rows below keep
  // their positions.
  out.push_back({undo_label(state), !model.history().undo_entries().empty(), false,
                 [](EditorState& s) { return edit_command(s, EditCommand::Undo); }, true});
  out.push_back({redo_label(state), !model.history().redo_entries().empty(), false,
                 [](EditorState& s) { return edit_command(s, EditCommand::Redo); }});

  // Without a store the whole preset group is left out. With a store but no io, Import and Export
  // are shown disabled.
  if (state.presets.store) {
    const bool io = state.presets.io != nullptr;
    // Makes the action for either direction. A failed step leaves its error in presets.status, and
    // the menu closes whether or not the step worked.
    const auto step = [](bool forward) {
      return [forward](EditorState& s) {
        if (const varnel_core::Status stepped = s.step_preset(forward); !stepped) s.presets.status = stepped.error();
        return Reply::close();
      };
    };
    out.push_back({"Browse Presets\u2026", true, false,
                   [](EditorState& s) { return replace_or_close(view_panels::preset_browser(s)); }, true});
    out.push_back({"Save Preset As\u2026", true, false,
                   [](EditorState& s) { return replace_or_close(view_panels::centred_save_as(s)); }});
    out.push_back({"Previous Preset", true, false, step(false)});
    out.push_back({"Next Preset", true, false, step(true)});
    out.push_back({"Initial Settings", true, false, [](EditorState& s) {
                     s.init_preset();
                     return Reply::close();
                   }});
    out.push_back({"Import\u2026", io, false, [](EditorState& s) {
                     // Tested again here because the action runs later than the `io` flag above
                     // was taken.
                     if (s.presets.io) s.presets.io->import_file();
                     return Reply::close();
                   }});
    out.push_back({"Export\u2026", io, false, [](EditorState& s) {
                     if (s.presets.io) {
                       const PresetText current = s.current_preset_text();
                       s.presets.io->export_text(current.name + ".preset", current.text);
                     }
                     return Reply::close();
                   }});
  }

  for (float step : varnel_core::kZoomSteps) {
    // The mark needs exact equality, so a zoom between two steps marks no row. The last field is
    // true for the first step alone, which puts one divider above the zoom group.
    out.push_back({zoom_label(step), true, step == state.zoom,
                   [step](EditorState& s) {
                     // This only records the wish; state.zoom is not changed here.
                     s.zoom_wanted = step;
                     return Reply::close();
                   },
                   step == varnel_core::kZoomSteps.front()});
  }
  return out;
}

// Puts the menu's corner at the pointer, flips it to the other side where it would overflow, then
// holds it 2 units inside the frame. With width 150 and a frame 400 wide, x = 300 would end at
// 450, past 398, so left becomes 150.
Rect place(float width, std::size_t rows, float x, float y, varnel_core::Size frame) {
  // Counts the whole rows that fit between the margins, at least one. If kRow were 20, a frame 300
  // high would give 290 / 20, so 14 rows and a height of 286; further rows do not add to the
  // height.
  const float fit = std::max(std::floor((frame.height - 4.0f - kFrame) / kRow), 1.0f);
  const float height = std::min(static_cast<float>(std::max<std::size_t>(rows, 1)), fit) * kRow + kFrame;
  width = std::min(width, frame.width - 4.0f);
  // fmin and fmax take the number when a coordinate is NaN.
  float left = x + width <= frame.width - 2.0f ? x : x - width;
  float top = y + height <= frame.height - 2.0f ? y : y - height;
  // The outer fmax wins when the frame is too small, so the menu starts at 2. A NaN x fails the
  // comparison above, stays NaN after the subtraction, and ends at the right-hand limit.
  left = std::fmax(std::fmin(left, frame.width - 2.0f - width), 2.0f);
  top = std::fmax(std::fmin(top, frame.height - 2.0f - height), 2.0f);
  return Rect{std::round(left), std::round(top), width, height};
}

// Splits the items into parallel vectors for List. Labels, styles, marks and actions share one
// index, so they must be filled in the same pass without skipping a row.
std::unique_ptr<List> open(EditorState& state, std::optional<varnel_core::ControlId> control, float x, float y,
                           float scale) {
  std::vector<Item> rows = items(state, control);
  std::vector<std::string> labels;
  std::vector<std::uint8_t> styles;
  std::vector<bool> marks;
  std::vector<std::size_t> dividers;
  float widest = 0.0f;
  const Lettering lettering = Lettering::shared();
  for (const Item& item : rows) {
    // Read before the label is pushed, so this is the index of the row that opens the group.
    if (item.starts_group) dividers.push_back(labels.size());
    labels.push_back(item.label);
    styles.push_back(item.enabled ? 0 : 1);
    marks.push_back(item.marked);
    widest = std::max(widest, lettering.width(item.label, List::kTextSize, scale));
  }
  // Rounded up so that a fraction of a unit cannot cut the widest label.
  const float width = std::max(std::ceil(kTextInset + widest + kRightPad), kMinWidth);
  const Rect rect = place(width, rows.size(), x, y, state.layout().size);  // before the rows move away
  auto list = std::make_unique<List>(rect, std::move(labels),
                                     [rows = std::move(rows)](std::size_t k, EditorState& s) {
                                       // A disabled row answers none, which leaves the menu open.
                                       // The bound is tested first because k indexes the vector.
                                       if (k >= rows.size() || !rows[k].enabled) return Reply::none();
                                       return rows[k].choose(s);
                                     });
  list->set_styles(std::move(styles));
  list->set_dividers(std::move(dividers));
  // The marks have a vector of their own because `rows` already belongs to the choice callback by
  // now.
  list->set_icon([marks = std::move(marks)](varnel_core::PixelView target, const Rect& icon, std::size_t k, Rgba8 colour,
                                            const varnel_core::Transform& transform) {
    if (k < marks.size() && marks[k]) draw_mark(target, icon, colour, transform);
  });
  return list;
}

}  // namespace varnel::context_menu
