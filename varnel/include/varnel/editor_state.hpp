// EditorState: everything the editor knows apart from pixels — the model with its undo
// history, the bindings, the pages shown, the engine link and the preset session. It lives
// as long as the plug-in instance; windows come and go around it. Main thread only.
#pragma once

#include "varnel/clipboard.hpp"
#include "varnel/edit_commands.hpp"
#include "varnel/live.hpp"
#include "varnel/preset_session.hpp"
#include "varnel/theme.hpp"
#include "varnel_bridge/bridge.hpp"
#include "varnel_core/input.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_model/controller.hpp"
#include "varnel_model/model.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel {

using UiPair = std::pair<std::string, std::string>;

class EditorState;
class EditorWidget;
class Panel;

// Makes the custom widget of one control when a view opens (each view gets its own).
using WidgetFactory = std::function<std::unique_ptr<EditorWidget>(EditorState&)>;
// Makes the panel a control opens.
using PanelFactory = std::function<std::unique_ptr<Panel>(EditorState&)>;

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

  // Replaces any factory registered for `control`.
  void set_widget(varnel_core::ControlId control, WidgetFactory factory);
  void set_panel(varnel_core::ControlId control, PanelFactory factory);
  // The factory registered for `control`, or null.
  const WidgetFactory* widget_factory(varnel_core::ControlId control) const noexcept;
  const PanelFactory* panel_factory(varnel_core::ControlId control) const noexcept;

  // Sets `param` so that the slot's latest engine peak would reach `target_db`; one undo entry.
  bool match_level(std::uint16_t slot, std::uint32_t param, float target_db);

  // ---- Preset operations (preset_ops.cpp) ----
  // Failures come back as one-line messages for the status line; none stops the editor.

  // Installs the user store (null: none) in a new shared cell, and the factory list.
  void set_presets(std::unique_ptr<PresetStore> store, std::span<const FactoryPreset> factory);
  void set_preset_io(std::shared_ptr<PresetIo> io);
  void set_text_prompt(std::shared_ptr<TextPrompt> prompt);
  // What the save-as dialog needs; none without a store.
  std::optional<PresetSetup> preset_setup() const;
  // Tells the engine a load is coming, then applies every value as one undo step without
  // marking the preset modified; the preset's name and comment become current. The caller
  // sets the place.
  void load_preset(const varnel_model::Preset& preset);
  // Every parameter to its default; no name, comment or place.
  void init_preset();
  // The next (or previous) of the factory presets and the store's presets, wrapping around.
  varnel_core::Status step_preset(bool forward);
  // The current values under `name`, with the app's product and version and the comment.
  varnel_model::Preset capture_preset(std::string name) const;
  // The current settings for export; named "Init" when no preset is current.
  PresetText current_preset_text() const;
  // Saves the current settings in the store; they become the current, unmodified preset.
  varnel_core::Status write_user_preset(std::string_view name, const std::optional<std::string>& folder);
  SaveInPlace save_preset_in_place();
  // Loads a preset text from outside once its version is accepted; returns its name.
  varnel_core::Result<std::string> import_preset_text(std::string_view text);
  // A preset or library text from outside; the outcome becomes the status message.
  void import_and_flash(std::string_view text);
  void flash_preset(std::string text);
  // A new seed from the seed generator state, then randomise_preset_seeded.
  void randomise_preset();
  // The same seed always gives the same values; the comment names the seed.
  void randomise_preset_seeded(std::uint32_t seed);
  // Preset files or 32-bit values dropped on the editor; true when taken.
  bool import_drop(const varnel_core::DropPayload& payload);

  // ---- The view's reading of the log (editor_view.cpp) ----
  // A view that reads the log holds the returned token for its life. While no token lives the
  // log is kept for the engine alone, so a long session with the editor closed stays flat, and
  // the audio side skips the telemetry feed nobody reads.
  std::shared_ptr<const void> attach_view();
  // The events the view has not read yet, marked read; valid until the log next changes.
  varnel_model::EventRuns read_for_view() noexcept { return model_.log().read(view_cursor_); }
  // Whether the log holds events the view has not read.
  bool view_behind() const noexcept { return view_cursor_ != model_.log().end_position(); }
  // Discards the events both readers (engine flush and view) have read.
  void compact_log() noexcept;
  // The editor actions bindings queued, leaving none.
  std::vector<varnel_model::EditorAction> take_actions() { return model_.take_actions(); }

  const varnel_model::Model& model() const noexcept { return model_; }
  // Changes made by panels (menus, dialogs); flush_engine sends them on.
  varnel_model::Edit edit(varnel_model::EditOrigin origin) noexcept { return model_.edit(origin); }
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
  // The platform's edit-menu queue, installed by the window; without one the editor's own
  // Undo and Redo act at once.
  std::shared_ptr<EditCommands> edit_commands;
  float zoom = 1.0f;                  // the zoom step the window shows; kept by the plug-in
  std::optional<float> zoom_wanted;   // a step chosen in the editor; the plug-in takes it and asks the host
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
  std::weak_ptr<const void> view_;  // the token of the view that reads the log, if any
  std::vector<std::pair<varnel_core::ControlId, WidgetFactory>> widget_factories_;
  std::vector<std::pair<varnel_core::ControlId, PanelFactory>> panel_factories_;
};

}  // namespace varnel
