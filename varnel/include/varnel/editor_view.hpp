// EditorView: the drawing and input side of one open editor window. It owns the gesture
// recogniser, the compositor with one widget per control, the control states, the panel stack,
// the tooltip and the copy of the status message; the EditorState it serves outlives it.
// Every tick, input and render brings the state up to date and damages exactly what changed.
// Main thread only; the window owns the view.
#pragma once

#include "varnel/editor_state.hpp"
#include "varnel/editor_widget.hpp"
#include "varnel/lettering.hpp"
#include "varnel/panel.hpp"
#include "varnel/theme.hpp"
#include "varnel_core/compositor.hpp"
#include "varnel_core/gesture.hpp"
#include "varnel_core/page_rasters.hpp"
#include "varnel_core/skin_cache.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

// What a binding may ask the view to do after handling an event (EditorAction::kind).
namespace editor_action {
inline constexpr std::uint8_t kDropDownMenu = 0;  // index: the parameter
inline constexpr std::uint8_t kPresetBrowser = 1;
inline constexpr std::uint8_t kControlPanel = 2;  // the state's panel factory of the control
inline constexpr std::uint8_t kShowTabPage = 3;
inline constexpr std::uint8_t kStepPreset = 4;    // arg: non-zero steps forward
inline constexpr std::uint8_t kSavePreset = 5;
inline constexpr std::uint8_t kSaveAs = 6;
inline constexpr std::uint8_t kInitPreset = 7;
inline constexpr std::uint8_t kRandomisePreset = 8;
inline constexpr std::uint8_t kMatchLevel = 9;    // control: peak slot; index: parameter; value: f64 bits, dB
}  // namespace editor_action

class EditorView {
 public:
  // Double-click window, hover-hold delay and drag threshold of the view's recogniser.
  static constexpr double kDoubleClickMs = 400.0;
  static constexpr double kHoverHoldMs = 500.0;
  static constexpr float kDragThreshold = 3.0f;
  // How long a status message stays, from the sync that first sees it.
  static constexpr double kStatusMs = 1500.0;

  // Starts in step with the state's log, builds one widget per control (a canvas without a
  // registered widget is an internal error of the product's layout) and shows the current
  // pages. `raster` is the faceplate source (PluginUi::raster).
  EditorView(EditorState& state, std::unique_ptr<varnel_core::RasterSource> raster);

  // The periodic tick: hover-hold, native preset I/O, the top panel's poll, the status
  // message's expiry, the state's pump, telemetry, then sync. `now` in ms.
  void tick(EditorState& state, double now);
  // One input event from the window: to the top panel if one is open, else to the controls.
  void handle(EditorState& state, const varnel_core::RawEvent& input);
  // Repaints the damage into `target` (exactly the compositor's frame size) and returns the
  // physical rectangles drawn, valid until the next render.
  std::span<const varnel_core::PixelRect> render(EditorState& state, varnel_core::PixelView target);
  varnel_model::Cursor cursor(const EditorState& state) const;
  // Whether the top panel wants `key` as text; false with no panel open.
  bool takes_text(const varnel_core::raw::Key& key) const;
  // Whether the view wants the keyboard now: the top panel takes text or is driven by keys (a
  // menu). False with no panel open, so the host keeps its keys. Window hosts ask after every
  // input and tick, and route keys to the editor (taking the focus) only while it is true.
  bool wants_keyboard() const;
  // The window is closing: ends any drag.
  void cancel(EditorState& state);
  // Physical pixels per logical unit; damages the whole frame.
  void set_scale(float scale);
  void set_badge(std::optional<std::string_view> text);

  // Puts `panel` on top, first ending all pointer interaction with the controls.
  void open_panel(EditorState& state, std::unique_ptr<Panel> panel);
  // Opens the save-as dialog centred on the faceplate, when the dialog can be made.
  void open_save_as(EditorState& state);
  // Opens the context menu at (x, y), logical, for the control there (if any).
  void open_context_menu(EditorState& state, float x, float y);

  // ---- Read-outs for the window and for tests ----
  const varnel_core::Compositor& compositor() const noexcept { return compositor_; }
  varnel_core::FrameSize frame_size() const noexcept { return compositor_.frame_size(); }
  std::size_t panel_count() const noexcept { return panels_.size(); }
  // The top panel's cell; empty with no panel open.
  SharedPanel top_panel() const { return panels_.empty() ? SharedPanel() : panels_.back(); }
  // The tooltip now shown; none when hidden.
  std::optional<std::string> tooltip() const;
  std::optional<varnel_core::ControlId> tooltip_control() const;
  // The status message now shown; none when hidden.
  std::optional<std::string> status() const;
  std::span<const varnel_core::ControlState> control_states() const noexcept { return states_; }
  bool needs_render() const noexcept { return !compositor_.damage_rects().empty(); }

 private:
  struct TipShown {
    std::string text;
    varnel_core::ControlId control = 0;
    float scale = 1.0f;
  };
  struct StatusCopy {
    std::string text;
    double expiry = 0.0;
  };
  struct Snapshot {
    std::optional<varnel_core::ControlId> hovered;
    std::optional<varnel_core::ControlId> pressed;
    std::optional<varnel_core::ControlId> focused;
  };

  void dispatch(EditorState& state);
  void sync(EditorState& state);
  void sync_pages(EditorState& state);
  void perform(EditorState& state, const varnel_model::EditorAction& action);
  // Applies a panel's reply; `old_rect` is the panel's rectangle before the call.
  void apply(Reply reply, const varnel_core::Rect& old_rect);
  void push_panel(std::unique_ptr<Panel> panel);
  void pop_panel();
  void show_panels();
  void drop_tooltip();
  void show_tip(const EditorState& state);
  // Puts the status message copy (or nothing) on the compositor's note.
  void show_status();
  void damage_logical(const varnel_core::Rect& rect);
  // Panels hide what lies beneath only when the theme's background is opaque.
  bool solid() const noexcept { return theme_.colours[0].a == 255; }
  bool log_unread(const EditorState& state) const noexcept;

  static varnel_core::Compositor build(EditorView& view, EditorState& state);

  std::shared_ptr<const void> log_reader_;  // keeps the state's log for this view while it lives
  std::unique_ptr<varnel_core::RasterSource> raster_;
  std::unique_ptr<varnel_core::PageRasters> page_rasters_;
  varnel_core::SkinCache skins_;  // before the compositor: its widgets share these rasters
  Lettering lettering_;
  std::vector<std::pair<varnel_core::ControlId, varnel_core::SharedCell<EditorWidget>>> custom_;
  varnel_core::GestureRecognizer recognizer_{kDoubleClickMs, kHoverHoldMs, kDragThreshold};
  varnel_core::Compositor compositor_;
  std::vector<varnel_core::ControlState> states_;
  std::vector<varnel_core::RoutedEvent> events_;
  std::vector<SharedPanel> panels_;
  std::optional<TipShown> tip_;
  std::optional<StatusCopy> status_;
  Theme theme_;
  varnel_core::Size layout_size_;  // logical
  double now_ = 0.0;
  std::optional<Snapshot> snapshot_;
  std::optional<varnel_core::ControlId> armed_;
  std::optional<varnel_core::ControlId> dragging_;
  bool force_sync_ = false;
  bool synced_ = false;
  bool ticked_ = false;
};

}  // namespace varnel
