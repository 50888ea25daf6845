// The panels the view opens for editor actions: the preset browser and the save-as dialog
// (browser module) and the drop-down menus.
#include "varnel/view_panels.hpp"

#include "varnel/browser.hpp"
#include "varnel/dropdown_menu.hpp"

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

// The menu itself is always available (dropdown_menu.cpp).
std::unique_ptr<Panel> drop_down_menu(EditorState& state, varnel_core::ControlId control, std::uint32_t param,
                                      float scale) {
  return std::make_unique<List>(dropdown::menu(state, control, param, scale));
}

}  // namespace varnel::view_panels
