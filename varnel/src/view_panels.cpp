// The panels the view opens for editor actions: the preset browser and the save-as dialog
// come from the browser module; the drop-down menus are still a stand-in that says so.
#include "varnel/view_panels.hpp"

#include "varnel/browser.hpp"

namespace varnel::view_panels {

namespace {

// Both preset panels need the user store; an editor without one says why nothing opens.
constexpr const char* kNoStore = "This editor keeps no user presets";

}  // namespace

std::unique_ptr<Panel> preset_browser(EditorState& state) {
  if (auto browser = browser_for(state)) return browser;
  state.presets.status = kNoStore;
  return nullptr;
}

std::unique_ptr<Panel> save_as(EditorState& state, const varnel_core::Rect& rect) {
  if (auto dialog = save_as_dialog(state, rect, std::nullopt)) return dialog;
  state.presets.status = kNoStore;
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
