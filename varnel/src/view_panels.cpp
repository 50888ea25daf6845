// The panels the view opens for editor actions: the preset browser and the save-as dialog
// (browser module) and the drop-down menus.
#include "varnel/view_panels.hpp"

#include "varnel/browser.hpp"
#include "varnel/dropdown_menu.hpp"

#include <algorithm>
#include <cmath>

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

std::unique_ptr<Panel> centred_save_as(EditorState& state) {
  const varnel_core::Size size = state.layout().size;
  float width = 520.0f;
  float height = 320.0f;
  if (!std::isnan(size.width) && !std::isnan(size.height)) {
    width = std::min(520.0f, size.width - 16.0f);
    height = std::min(320.0f, size.height - 16.0f);
  }
  // std::round takes halves away from zero.
  const varnel_core::Rect rect{std::round((size.width - width) / 2.0f), std::round((size.height - height) / 2.0f),
                               width, height};
  return save_as(state, rect);
}

// The menu itself is always available (dropdown_menu.cpp).
std::unique_ptr<Panel> drop_down_menu(EditorState& state, varnel_core::ControlId control, std::uint32_t param,
                                      float scale) {
  return std::make_unique<List>(dropdown::menu(state, control, param, scale));
}

}  // namespace varnel::view_panels
