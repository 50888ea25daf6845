// The panels the view opens for editor actions. The preset browser and its save-as dialog are
// stand-ins until they exist: each tells the user, through the status message, that the
// feature is missing from this build.
#include "varnel/view_panels.hpp"

#include "varnel/dropdown_menu.hpp"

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

// The menu itself is always available (dropdown_menu.cpp).
std::unique_ptr<Panel> drop_down_menu(EditorState& state, varnel_core::ControlId control, std::uint32_t param,
                                      float scale) {
  return std::make_unique<List>(dropdown::menu(state, control, param, scale));
}

}  // namespace varnel::view_panels
