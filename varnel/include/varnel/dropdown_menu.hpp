// The pop-up menu of a drop-down control: a List of the parameter's value labels next to the
// control, inside the editor's frame, centred on the current value. Main thread.
#pragma once

#include "varnel/list.hpp"
#include "varnel_core/layout.hpp"

#include <cstdint>

namespace varnel {

namespace dropdown {

// Below the control unless too few rows fit there and more room lies above; at most 12 rows
// visible; `scale` is the drawing scale labels are measured at. Choosing a row sets the
// parameter to the row's index as one undo entry, sends it to the engine and closes the menu.
List menu(EditorState& state, varnel_core::ControlId control, std::uint32_t param, float scale);

}  // namespace dropdown

}  // namespace varnel
