// The drop-down control's pop-up menu. Main thread.
#include "varnel/dropdown_menu.hpp"

#include "varnel/editor_state.hpp"

#include <algorithm>
#include <cmath>

namespace varnel::dropdown {

namespace {

constexpr float kRow = List::kRowHeight;
constexpr float kFrame = 6.0f;      // the list's top and bottom borders together
constexpr float kMaxRows = 12.0f;

}  // namespace

// Builds the list for a parameter around the control's rectangle. An unknown control falls back to
// a default rectangle, and a parameter index past the model's count gives an empty list whose row
// action just closes it.
List menu(EditorState& state, varnel_core::ControlId control, std::uint32_t param, float scale) {
  const varnel_core::Layout& layout = state.layout();
  const varnel_core::Control* c = layout.control(control);
  const varnel_core::Rect anchor = c != nullptr ? c->rect : varnel_core::Rect{};
  const float frame_w = layout.size.width, frame_h = layout.size.height;
  const bool known = param < state.model().param_count();

  std::vector<std::string> items;
  if (known) {
    const varnel_model::ParamSpec& spec = state.model().spec(param);
    if (spec.is_discrete())
      for (std::string_view label : spec.effective_labels()) items.emplace_back(label);
  }

  const Lettering lettering = Lettering::shared();
  float widest = 0.0f;
  for (const std::string& item : items) widest = std::max(widest, lettering.width(item, List::kTextSize, scale));
  // A widest label of 50 gives 76. A control 90 wide raises that to 90, and the cap of the frame
  // less 4 leaves a margin of 2 on each side.
  float width = items.empty() ? 26.0f : 16.0f + widest + 10.0f;
  width = std::min(std::max(width, anchor.width), frame_w - 4.0f);

  const float rows_wanted = std::clamp(static_cast<float>(items.size()), 1.0f, kMaxRows);
  const float below = frame_h - 2.0f - (anchor.y + anchor.height + 2.0f);
  const float above = anchor.y - 2.0f;
  const float rows_below = std::clamp(std::floor((below - kFrame) / kRow), 1.0f, rows_wanted);
  float y = 0.0f, height = 0.0f;
  // Opening downwards wins when there is about as much room as above, or when it shows all the
  // wanted rows or at least four. Ten items with room for five below open down with five rows,
  // even if all ten would fit above.
  if (below >= above - 2.0f || rows_below >= std::min(rows_wanted, 4.0f)) {
    height = rows_below * kRow + kFrame;
    y = anchor.y + anchor.height + 2.0f;
  } else {
    const float rows_above = std::clamp(std::floor((above - 2.0f - kFrame) / kRow), 1.0f, rows_wanted);
    height = rows_above * kRow + kFrame;
    y = anchor.y - 2.0f - height;
  }
  // fmin takes the number when the anchor's x is NaN.
  const float x = std::fmax(std::fmin(anchor.x, frame_w - 2.0f - width), 2.0f);

  List list(varnel_core::Rect{x, y, width, height}, std::move(items),
            [param, known](std::size_t row, EditorState& s) {
              if (known) {
                // Begin, set and end log the choice as one complete gesture, and the chosen row's
                // index is the new value.
                varnel_model::Edit edit = s.edit(varnel_model::EditOrigin::User);
                edit.begin(param);
                edit.set(param, static_cast<float>(row));
                edit.end(param);
                s.flush_engine();
              }
              return Reply::close();
            });
  if (known) {
    const float k = std::round(state.model().value(param));
    // A NaN or a value past the last label fails this test, and the list then opens with no row
    // selected.
    if (k >= 0.0f && k < static_cast<float>(list.items().size())) {
      const auto row = static_cast<std::size_t>(k);
      list.set_selected(row);
      list.centre_on(row);
    }
  }
  return list;
}

}  // namespace varnel::dropdown
