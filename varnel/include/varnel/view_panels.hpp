// The panels the editor view opens for editor actions and its context menu but does not build
// itself: the preset browser, the save-as dialog and a drop-down control's menu. Each returns none when it cannot
// be made (and then says why in the status message). Main thread.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel/panel.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/layout.hpp"

#include <cstdint>
#include <memory>

namespace varnel::view_panels {

// The preset browser over the faceplate.
std::unique_ptr<Panel> preset_browser(EditorState& state);
// The save-as dialog in `rect` (logical).
std::unique_ptr<Panel> save_as(EditorState& state, const varnel_core::Rect& rect);
// The save-as dialog centred on the faceplate: min(520, width - 16) x min(320, height - 16).
std::unique_ptr<Panel> centred_save_as(EditorState& state);
// The menu of drop-down control `control` showing parameter `param`'s choices; `scale` is the
// view's drawing scale.
std::unique_ptr<Panel> drop_down_menu(EditorState& state, varnel_core::ControlId control, std::uint32_t param,
                                      float scale);

}  // namespace varnel::view_panels
