// EditorState: everything the editor knows apart from pixels — the model with its undo
// history, the bindings, the pages shown, the engine link and the preset session. It lives
// as long as the plug-in instance; windows come and go around it. Main thread only.
#pragma once

#include "varnel/clipboard.hpp"
#include "varnel/preset_session.hpp"
#include "varnel/theme.hpp"
#include "varnel_bridge/bridge.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_model/controller.hpp"
#include "varnel_model/model.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

using UiPair = std::pair<std::string, std::string>;

// Telemetry the view keeps between ticks.
struct Live {
  std::array<std::pair<float, float>, 4> engine_peaks{};  // the latest peak pair of each engine slot
};

class EditorState {
 public:
  // Checks the bindings against the layout and the table (a mismatch stops the program), and
  // tells the engine that every page group starts on page 0.
  EditorState(const varnel_core::Layout& layout, std::span<const varnel_model::ParamSpec> specs,
              std::vector<std::unique_ptr<varnel_model::Binding>> bindings,
              std::unique_ptr<varnel_bridge::EngineLink> link);

  // Host changes into the model, then pending editor changes out to the engine.
  void pump();
  // Sends the model's new user and replay events to the engine.
  void flush_engine();
  // A host update; `All` also publishes the complete value set to the engine.
  void handle_host(const varnel_model::HostUpdate& update);
  // A control's gesture through its binding, then on to the engine.
  void handle_control(varnel_core::ControlId control, const varnel_core::ControlEvent& event);
  bool undo();
  bool redo();

  // A control's tooltip.
  std::optional<std::string> describe(varnel_core::ControlId control) const;
  // Shows `page` of page group `group`; callers check that both exist.
  void show_page(std::uint16_t group, std::uint16_t page);

  std::vector<UiPair> ui_state() const;
  // Invalid pairs are skipped without a message.
  void restore_ui_state(std::span<const UiPair> pairs);

  // Sets `param` so that the slot's latest engine peak would reach `target_db`; one undo entry.
  bool match_level(std::uint16_t slot, std::uint32_t param, float target_db);

  const varnel_model::Model& model() const noexcept { return model_; }
  const varnel_model::Controller& controller() const noexcept { return controller_; }
  const varnel_core::Layout& layout() const noexcept { return layout_; }
  varnel_bridge::EngineLink& link() noexcept { return *link_; }
  std::span<const std::uint16_t> pages() const noexcept { return pages_; }
  // The controls to redraw when `param` changes.
  std::span<const varnel_core::ControlId> param_controls(std::uint32_t param) const noexcept {
    return param_controls_[param];
  }

  PresetSession presets;
  Live live;
  Theme theme;
  double now = 0.0;                                  // milliseconds, monotonic
  std::optional<std::pair<float, float>> pointer;    // logical pixels; absent outside the window
  std::shared_ptr<Clipboard> clipboard;
  bool host_flush_wanted = false;
  bool pages_changed = false;

 private:
  varnel_model::Model model_;
  varnel_model::Controller controller_;
  std::vector<std::vector<varnel_core::ControlId>> param_controls_;
  std::vector<std::uint16_t> pages_;
  const varnel_core::Layout& layout_;
  std::unique_ptr<varnel_bridge::EngineLink> link_;
  std::uint64_t engine_cursor_ = 0;
  std::uint64_t view_cursor_ = 0;
};

}  // namespace varnel
