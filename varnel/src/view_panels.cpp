// Stand-ins until the preset browser, its save-as dialog and the drop-down menus exist: each
// tells the user, through the status message, that the feature is missing from this build.
#include "varnel/view_panels.hpp"

namespace varnel::view_panels {

std::unique_ptr<Panel> preset_browser(EditorState& state) {
  state.presets.status = "The preset browser isn't available in this build";
  return nullptr;
}

std::unique_ptr<Panel> save_as(EditorState& state, const varnel_core::Rect& rect) {
  (void)rect;
  state.presets.status = "Saving under a new name isn't available in this build";
  return nullptr;
}

std::unique_ptr<Panel> drop_down_menu(EditorState& state, varnel_core::ControlId control, std::uint32_t param,
                                      float scale) {
  (void)control;
  (void)param;
  (void)scale;
  state.presets.status = "Drop-down menus aren't available in this build";
  return nullptr;
}

}  // namespace varnel::view_panels
