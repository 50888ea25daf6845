// The editor view: input to gestures to edits, the editor actions, and the bookkeeping that
// damages exactly what changed between two frames. Main thread.
#include "varnel/editor_view.hpp"

#include "varnel/context_menu.hpp"
#include "varnel/drop_down_field.hpp"
#include "varnel/live_widgets.hpp"
#include "varnel/message_strip.hpp"
#include "varnel/plugin_ui.hpp"
#include "varnel/preset_field.hpp"
#include "varnel/tip.hpp"
#include "varnel/view_panels.hpp"
#include "varnel_core/internal_error.hpp"
#include "varnel_core/raster.hpp"
#include "varnel_core/widget_for.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace varnel {

using varnel_core::Control;
using varnel_core::ControlId;
using varnel_core::ControlKind;
using varnel_core::RawEvent;
using varnel_core::Rect;
using varnel_model::Cursor;
namespace ce = varnel_core::control_event;
namespace raw = varnel_core::raw;

std::unique_ptr<varnel_core::RasterSource> PluginUi::raster(const varnel_core::RasterSet& faceplate) {
  return std::make_unique<varnel_core::EmbeddedRaster>(faceplate, varnel_core::kFaceplateFallback);
}

namespace {

// The labels come from the binding's first parameter. A control bound to no parameter gets an
// empty list, for which DropDownField draws no text.
std::vector<std::string> value_labels(const EditorState& state, ControlId id) {
  std::vector<std::string> labels;
  const auto params = state.controller().binding(id).params();
  if (params.empty()) return labels;
  for (std::string_view label : state.model().spec(params[0]).effective_labels()) labels.emplace_back(label);
  return labels;
}

// The fallback for bindings whose own cursor is Auto.
Cursor kind_cursor(const ControlKind& kind) noexcept {
  switch (kind.type()) {
    case ControlKind::Knob:
    case ControlKind::Fader:
    case ControlKind::Selector: return Cursor::ResizeVertical;
    case ControlKind::Scope:
    case ControlKind::Meter:
    case ControlKind::Canvas: return Cursor::Default;
    default: return Cursor::Pointer;
  }
}

// Where an input goes while a panel is open.
enum class Route : std::uint8_t { Panel, Close, Nothing };

// A press outside the panel closes it and goes no further, so it does not also work the control
// underneath. Releases and moves reach the panel wherever they happen, so a drag begun inside can
// end outside. Escape closes on key down, while its release goes to the panel like other keys.
Route route_to_panel(const RawEvent& input, const Rect& rect) {
  if (const auto* press = std::get_if<raw::Press>(&input.kind))
    return rect.contains(press->x, press->y) ? Route::Panel : Route::Close;
  if (std::holds_alternative<raw::Release>(input.kind) || std::holds_alternative<raw::Move>(input.kind))
    return Route::Panel;
  if (const auto* wheel = std::get_if<raw::Wheel>(&input.kind))
    return rect.contains(wheel->x, wheel->y) ? Route::Panel : Route::Nothing;
  if (const auto* key = std::get_if<raw::Key>(&input.kind))
    return key->key == varnel_core::Key::Escape && key->down ? Route::Close : Route::Panel;
  return Route::Nothing;  // leaving, focus loss, a drop nobody took
}

}  // namespace

// Adds one widget per control in the layout's order. This runs in the constructor's initialiser
// list, so the view members it touches (custom_, lettering_, skins_ and page_rasters_) must be
// initialised before compositor_.
varnel_core::Compositor EditorView::build(EditorView& view, EditorState& state) {
  const varnel_core::Layout& layout = state.layout();
  std::vector<std::unique_ptr<varnel_core::Widget>> widgets;
  widgets.reserve(layout.controls.size());
  // Gives the widget two holders: custom_, through which sync asks whether it has changed, and the
  // compositor, which paints it through Drawn.
  auto adopt = [&](ControlId id, std::unique_ptr<EditorWidget> widget) {
    auto cell = varnel_core::SharedCell<EditorWidget>::adopt(std::move(widget));
    view.custom_.emplace_back(id, cell);
    widgets.push_back(std::make_unique<widget::Drawn>(std::move(cell)));
  };
  for (const Control& control : layout.controls) {
    // A factory set for the control takes precedence over the widget its kind would get.
    if (const WidgetFactory* factory = state.widget_factory(control.id)) {
      adopt(control.id, (*factory)(state));
      continue;
    }
    switch (control.kind.type()) {
      case ControlKind::Dropdown:
        // Draws from its control state alone and is redrawn through parameter events, so it needs
        // no entry in custom_.
        widgets.push_back(std::make_unique<DropDownField>(value_labels(state, control.id), view.lettering_));
        break;
      case ControlKind::Preset: adopt(control.id, std::make_unique<PresetField>(view.lettering_)); break;
      case ControlKind::Scope: adopt(control.id, std::make_unique<LiveScope>(state.live.scope_style)); break;
      case ControlKind::Meter:
        adopt(control.id, std::make_unique<LiveMeter>(control.id, state.live.meter_style));
        break;
      case ControlKind::Canvas:
        varnel_core::internal_error("control \"" + std::string(control.name) +
                                    "\" has nothing to paint it: give it a widget with EditorState::set_widget");
      default: widgets.push_back(varnel_core::widget_for(control, view.skins_)); break;
    }
  }
  return varnel_core::Compositor::with_widgets(layout, std::move(widgets),
                                               layout.page_groups.empty() ? nullptr : view.page_rasters_.get());
}

// The initialisers depend on their order. Attaching comes first and puts the view's cursor at the
// log's end; the log is then read and compacted before build makes the widgets from the current
// state. states_ has one slot per control and is indexed by control id.
EditorView::EditorView(EditorState& state, std::unique_ptr<varnel_core::RasterSource> raster)
    : log_reader_(state.attach_view()),
      raster_(std::move(raster)),
      page_rasters_(std::make_unique<varnel_core::PageRasters>()),
      lettering_(Lettering::shared()),
      compositor_((static_cast<void>(state.read_for_view()), state.compact_log(), build(*this, state))),
      states_(state.layout().controls.size()),
      theme_(state.theme),
      layout_size_(state.layout().size) {
  // Brings the compositor and the recogniser to the pages the state shows, which need not be the
  // first ones when the editor is reopened.
  sync_pages(state);
}

// ---- Tick, input, dispatch ----

void EditorView::tick(EditorState& state, double now) {
  if (!ticked_) {
    // The randomiser's seed differs per session without a clock of its own.
    state.presets.seed_state ^= std::bit_cast<std::uint64_t>(now);
    ticked_ = true;
  }
  now_ = state.now = now;
  // Passing time alone can produce events, such as a pointer resting on a control, so the
  // recogniser's output is dispatched straight away.
  recognizer_.tick(now, events_);
  dispatch(state);

  // Drains the finished imports and exports that are ready. The local shared pointer keeps the
  // object alive through the loop, even if handling an event replaces the one in the state.
  if (const std::shared_ptr<PresetIo> io = state.presets.io) {
    while (std::optional<IoEvent> event = io->take_event()) {
      std::visit(
          [&](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, IoEvent::Imported>) {
              state.import_and_flash(e.text);
            } else if constexpr (std::is_same_v<E, IoEvent::Exported>) {
              state.presets.status = "Exported \u201c" + e.file_name + "\u201d";
            } else {
              state.presets.status = e.message;
            }
          },
          event->content);
    }
  }

  if (!panels_.empty()) {
    // The copy keeps the panel alive while apply may remove it from the stack. The borrow ends
    // before apply, which borrows the top panel again to read its rectangle.
    const SharedPanel top = panels_.back();
    Rect rect;
    Reply reply = Reply::none();
    if (auto panel = top.try_borrow()) {
      rect = panel->rect();
      reply = panel->poll(state);
    }
    apply(std::move(reply), rect);
  }

  if (status_ && now >= status_->expiry) {
    state.presets.status.reset();
    status_.reset();
    show_status();
  }

  // Host changes and fresh telemetry go in before the sync, so the next frame already shows them.
  state.pump();
  state.live.refresh(state.link().telemetry(), now);
  sync(state);
}

// Offers the input to one taker after another: the importer for drops, the top panel, the context
// menu for a secondary press, and last the recogniser. Clearing synced_ makes the next render sync
// even when dispatch sees no reason to.
void EditorView::handle(EditorState& state, const RawEvent& input) {
  synced_ = false;
  now_ = state.now = input.time;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // The position is recorded before any routing, so cursor() also has it for input that a
        // panel takes or that goes nowhere.
        if constexpr (std::is_same_v<E, raw::Press> || std::is_same_v<E, raw::Release> ||
                      std::is_same_v<E, raw::Move>) {
          state.pointer = std::pair{e.x, e.y};
        } else if constexpr (std::is_same_v<E, raw::Leave>) {
          state.pointer.reset();
        }
      },
      input.kind);

  if (const auto* drop = std::get_if<raw::Drop>(&input.kind)) {
    if (state.import_drop(drop->payload)) {
      sync(state);
      return;
    }
    // Files the importer does not read would otherwise vanish without a word.
    if (const auto* files = std::get_if<varnel_core::DropFiles>(&drop->payload); files != nullptr && !files->empty()) {
      const std::string& path = files->front();
      // Without a slash, npos + 1 wraps to 0 and the whole string is the name; "/tmp/a.txt" gives
      // "a.txt".
      const std::string name = path.substr(path.find_last_of('/') + 1);
      state.presets.status = "Couldn't import \u201c" + name + "\u201d: drop a .preset or .presetbank file";
      force_sync_ = true;
    }
  }

  if (!panels_.empty()) {
    const SharedPanel top = panels_.back();
    Rect rect;
    if (auto panel = top.try_borrow()) {
      rect = panel->rect();
    } else {
      return;  // the panel is inside a call of its own; nothing may re-enter it
    }
    const Route route = route_to_panel(input, rect);
    if (route == Route::Panel) {
      // The rectangle was read before this call because the panel may move or resize itself in it,
      // and apply needs the old area to redraw what was uncovered.
      Reply reply = Reply::none();
      if (auto panel = top.try_borrow()) reply = panel->input(input, state);
      apply(std::move(reply), rect);
    } else if (route == Route::Close) {
      apply(Reply::close(), rect);
    }
    sync(state);
    return;
  }

  // Handled before the recogniser, so a secondary press starts no gesture on the control under it.
  if (const auto* press = std::get_if<raw::Press>(&input.kind);
      press != nullptr && press->button == varnel_core::Button::Secondary) {
    open_context_menu(state, press->x, press->y);
    sync(state);
    return;
  }

  // Releases and keys leave a resting tooltip alone. Other input, even a small move, disarms it
  // until the next hover hold.
  const bool keeps_arm = std::holds_alternative<raw::Release>(input.kind) || std::holds_alternative<raw::Key>(input.kind);
  if (!keeps_arm && armed_) {
    armed_.reset();
    force_sync_ = true;  // so a shown tooltip goes away
  }
  recognizer_.handle(state.layout(), input, events_);
  dispatch(state);
}

void EditorView::dispatch(EditorState& state) {
  // Plain hover moves are the one kind of event that does not call for a sync by itself, which
  // keeps pointer movement cheap.
  bool needed = force_sync_ || std::any_of(events_.begin(), events_.end(), [](const varnel_core::RoutedEvent& e) {
                  return !std::holds_alternative<ce::HoverMove>(e.event);
                });
  // Bindings may edit the model on any event, hover moves included. Comparing the log's end before
  // and after reveals that.
  const std::uint64_t log_end = state.model().log().end_position();

  // A binding may not add events, but take them first so the list is never walked while it changes.
  std::vector<varnel_core::RoutedEvent> events;
  events.swap(events_);
  for (const varnel_core::RoutedEvent& routed : events) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          // armed_ and dragging_ are what sync reads to choose the tooltip's control. A press or
          // leave ends the rest, while a drag keeps its control until it ends.
          if constexpr (std::is_same_v<E, ce::Press> || std::is_same_v<E, ce::HoverLeave>) {
            armed_.reset();
          } else if constexpr (std::is_same_v<E, ce::DragStart>) {
            dragging_ = routed.control;
          } else if constexpr (std::is_same_v<E, ce::DragEnd>) {
            dragging_.reset();
          } else if constexpr (std::is_same_v<E, ce::HoverHold>) {
            armed_ = routed.control;
          }
        },
        routed.event);
    state.handle_control(routed.control, routed.event);
  }
  events.clear();
  if (events_.empty()) events_.swap(events);  // keep the capacity

  // Actions run after the event loop because one of them can open a panel, and open_panel calls
  // dispatch again. By then the events and actions are held locally, so the inner call does not go
  // through them a second time.
  const std::vector<varnel_model::EditorAction> actions = state.take_actions();
  for (const varnel_model::EditorAction& action : actions) perform(state, action);

  if (state.model().log().end_position() != log_end || !actions.empty()) needed = true;
  if (needed) sync(state);
}

// Runs one request from a binding. A panel maker that returns null opens nothing, and a failed
// step or save puts its message in presets.status, which sync shows as the message strip.
void EditorView::perform(EditorState& state, const varnel_model::EditorAction& action) {
  namespace act = editor_action;
  switch (action.kind) {
    case act::kDropDownMenu:
      if (auto panel = view_panels::drop_down_menu(state, action.control, action.index, compositor_.scale()))
        open_panel(state, std::move(panel));
      break;
    case act::kPresetBrowser:
      if (auto panel = view_panels::preset_browser(state)) open_panel(state, std::move(panel));
      break;
    case act::kControlPanel:
      if (const PanelFactory* factory = state.panel_factory(action.control)) {
        if (auto panel = (*factory)(state)) open_panel(state, std::move(panel));
      }
      break;
    case act::kShowTabPage: {
      const Control* tab = state.layout().control(action.control);
      if (tab == nullptr || !(tab->kind == ControlKind::Tab)) break;
      const std::optional<std::uint16_t> group = state.layout().page_group(tab->kind.group());
      // show_page reports a missing page as an internal error, so a tab whose group or page is not
      // in the layout is dropped here.
      if (group && tab->kind.tab_page() < state.layout().page_groups[*group].pages.size())
        state.show_page(*group, tab->kind.tab_page());
      break;
    }
    case act::kStepPreset:
      if (const varnel_core::Status stepped = state.step_preset(action.arg != 0); !stepped)
        state.presets.status = stepped.error();
      break;
    case act::kSavePreset: {
      const SaveInPlace saved = state.save_preset_in_place();
      switch (saved.outcome) {
        case SaveInPlace::Outcome::Saved:
          state.presets.status = "Saved \u201c" + state.presets.name.value_or("") + "\u201d";
          break;
        case SaveInPlace::Outcome::NeedsSaveAs: open_save_as(state); break;
        case SaveInPlace::Outcome::Failed: state.presets.status = saved.message; break;
      }
      break;
    }
    case act::kSaveAs: open_save_as(state); break;
    case act::kInitPreset: state.init_preset(); break;
    case act::kRandomisePreset: state.randomise_preset(); break;
    case act::kMatchLevel:
      // The action's general fields carry other things here: control is the level slot, index the
      // parameter, and value the bits of a double with the target in decibels.
      state.match_level(action.control, action.index, static_cast<float>(std::bit_cast<double>(action.value)));
      break;
    default: break;  // a kind this framework does not know: a newer product's request
  }
}

// ---- Sync ----

void EditorView::sync(EditorState& state) {
  // status_ is the view's copy of the state's message with an expiry time. A different text starts
  // a new period, while the same text set again keeps the running one.
  if (!state.presets.status) {
    if (status_) {
      status_.reset();
      show_status();
    }
  } else if (!status_ || status_->text != *state.presets.status) {
    status_ = StatusCopy{*state.presets.status, now_ + kStatusMs};
    show_status();
  }

  if (state.theme != theme_) {
    theme_ = state.theme;
    // The overlays were made with an earlier solid() value, so they are made again around the same
    // panels.
    show_panels();
    // Kept control drawings predate the theme; a control that draws with it must draw again.
    compositor_.forget_drawings();
    compositor_.damage_all();
  }

  // The log names the parameters changed since the last sync, and the reverse index turns them
  // into controls to redraw. read_any also tells the tooltip below that its text may be out of
  // date.
  bool read_any = false;
  for (const varnel_model::ModelEvent& event : state.read_for_view()) {
    read_any = true;
    for (ControlId control : state.param_controls(event.param)) compositor_.damage_control(control);
  }
  state.compact_log();

  if (state.pages_changed) {
    state.pages_changed = false;
    sync_pages(state);
  }

  const Snapshot now{recognizer_.hovered(), recognizer_.pressed(), recognizer_.focused()};
  if (snapshot_) {
    // Both the control losing a state and the one gaining it must be redrawn. Hover going from 3
    // to 5 damages both; hover leaving 3 for nothing damages just 3.
    auto differ = [&](std::optional<ControlId> before, std::optional<ControlId> after) {
      if (before == after) return;
      if (before) compositor_.damage_control(*before);
      if (after) compositor_.damage_control(*after);
    };
    differ(snapshot_->hovered, now.hovered);
    differ(snapshot_->pressed, now.pressed);
    differ(snapshot_->focused, now.focused);
  }
  snapshot_ = now;

  // There is no tooltip while a panel is open. A drag comes before a rest, and a rested control
  // counts only while the pointer is still over it.
  std::optional<ControlId> tip_subject;
  if (panels_.empty()) {
    if (dragging_) {
      tip_subject = dragging_;  // a drag shows its value at once, without a rest
    } else if (armed_ && recognizer_.hovered() == armed_) {
      tip_subject = armed_;
    }
  }
  bool subject_changed = false;
  // Custom widgets may show things that have no event in the log, so each is asked on every sync.
  // One that is busy in a call of its own is passed over this time.
  for (auto& [id, cell] : custom_) {
    auto widget = cell.try_borrow();
    if (widget && widget->update(state)) {
      compositor_.damage_control(id);
      if (id == tip_subject) subject_changed = true;
    }
  }

  // Lower panels are updated too, since they stay in the overlay stack beneath the top one.
  for (const SharedPanel& cell : panels_) {
    auto panel = cell.try_borrow();
    if (!panel) continue;
    const PanelUpdate update = panel->update(state);
    if (std::holds_alternative<PanelUpdate::Whole>(update.what)) {
      damage_logical(panel->rect());
    } else if (const auto* rects = std::get_if<std::vector<Rect>>(&update.what)) {
      for (const Rect& rect : *rects) damage_logical(rect);
    }
  }

  if (!tip_subject) {
    if (tip_) drop_tooltip();
  } else {
    const float scale = compositor_.scale();
    // The text is asked for again only when the control, the scale, a parameter or the subject's
    // own widget has changed. Even then the tooltip is rebuilt only if the result differs from
    // what is shown.
    const bool current = tip_ && tip_->control == *tip_subject && tip_->scale == scale && !read_any && !subject_changed;
    if (!current) {
      std::optional<std::string> text = state.describe(*tip_subject);
      if (!text) {
        if (tip_) drop_tooltip();
      } else if (!tip_ || tip_->text != *text || tip_->control != *tip_subject || tip_->scale != scale) {
        tip_ = TipShown{std::move(*text), *tip_subject, scale};
        show_tip(state);
      }
    }
  }

  force_sync_ = false;
  synced_ = true;
}

void EditorView::sync_pages(EditorState& state) {
  const varnel_core::Layout& layout = state.layout();
  // Indices are 16 bits wide, so 65536 groups still fit, the last one having index 65535.
  if (layout.page_groups.size() > std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1)
    varnel_core::internal_error("page groups fit u16");
  const auto pages = state.pages();
  for (std::size_t g = 0; g < layout.page_groups.size(); ++g) {
    const auto group = static_cast<std::uint16_t>(g);
    if (compositor_.shown_pages()[g] == pages[g]) continue;
    compositor_.show_page(group, pages[g]);
    // A tab draws itself selected when its page is showing, so the tabs of a switched group need
    // redrawing as well.
    for (const Control* tab : layout.tabs(group)) compositor_.damage_control(tab->id);
  }
  // The recogniser must know the same pages as the compositor, or input could reach controls on a
  // page that is not shown.
  recognizer_.set_shown_pages(layout, pages);
}

// ---- Render ----

std::span<const varnel_core::PixelRect> EditorView::render(EditorState& state, varnel_core::PixelView target) {
  // The texts are compared only when both sides agree on having a message, so the state's optional
  // is not read while empty.
  const bool status_differs = state.presets.status.has_value() != status_.has_value() ||
                              (status_ && status_->text != *state.presets.status);
  // Catches changes made since the last sync by calls that did not come through tick or handle, so
  // that the frame does not show old state.
  if (!synced_ || state.view_behind() || state.pages_changed || state.theme != theme_ || status_differs) sync(state);
  compositor_.prepare();
  const varnel_core::Layout& layout = state.layout();
  for (const Control& control : layout.controls) {
    // Only controls about to be drawn get a fresh state; the others keep their last entry in
    // states_. prepare() has to come before this question.
    if (!compositor_.will_draw(control.id)) continue;
    varnel_core::ControlState cs = state.controller().binding(control.id).display(state.model());
    // The flags come from the snapshot and not from the live recogniser, so what is painted agrees
    // with what sync damaged.
    if (snapshot_) {
      cs.hovered = snapshot_->hovered == control.id;
      cs.pressed = snapshot_->pressed == control.id;
      cs.focused = snapshot_->focused == control.id;
    }
    if (control.kind == ControlKind::Tab) {
      const std::optional<std::uint16_t> group = layout.page_group(control.kind.group());
      cs.selected = group && state.pages()[*group] == control.kind.tab_page();
    }
    states_[control.id] = cs;
  }
  // Widgets read theme::current() while they draw, as DropDownField does, so the whole render runs
  // with the state's theme in place.
  return theme::with(state.theme, [&] { return compositor_.render(target, *raster_, states_); });
}

// ---- Panels ----

void EditorView::damage_logical(const Rect& rect) { compositor_.damage(rect.to_physical(compositor_.scale())); }

// For the first panel, the cancel and leave events are dispatched before the push, so bindings can
// finish a running gesture. With a panel already open, the controls were let go earlier and this
// step is skipped.
void EditorView::open_panel(EditorState& state, std::unique_ptr<Panel> panel) {
  if (!panel) return;
  if (panels_.empty()) {
    // The controls below lose the pointer: a drag ends, the hover leaves.
    recognizer_.cancel(events_);
    recognizer_.handle(state.layout(), RawEvent{raw::Leave{}, now_}, events_);
    dispatch(state);
    armed_.reset();
    dragging_.reset();
  }
  push_panel(std::move(panel));
  drop_tooltip();
}

// panels_ and the compositor's overlays are two stacks in the same order and must be pushed and
// popped together. Each pair shares one cell, so input and painting work on the same panel.
void EditorView::push_panel(std::unique_ptr<Panel> panel) {
  synced_ = false;
  SharedPanel cell = SharedPanel::adopt(std::move(panel));
  compositor_.push_overlay(std::make_unique<panel::Drawn>(cell, solid()));
  panels_.push_back(std::move(cell));
  drop_tooltip();
}

// Removes the top of both stacks, or does nothing when no panel is open.
void EditorView::pop_panel() {
  if (panels_.empty()) return;
  panels_.pop_back();
  compositor_.pop_overlay();
  synced_ = false;
  drop_tooltip();
}

// Makes new overlays from bottom to top around the existing cells, so open panels keep their
// contents and position.
void EditorView::show_panels() {
  std::vector<std::unique_ptr<varnel_core::Overlay>> overlays;
  overlays.reserve(panels_.size());
  for (const SharedPanel& cell : panels_) overlays.push_back(std::make_unique<panel::Drawn>(cell, solid()));
  compositor_.set_overlays(std::move(overlays));
}

// Carries out a panel's answer. Redraw damages the area before the call and the area now, so a
// panel that moved leaves no trace at its old place. The caller must have ended its borrow of the
// top panel, or top_rect finds nothing to damage. A reply of none changes nothing.
void EditorView::apply(Reply reply, const Rect& old_rect) {
  auto top_rect = [&]() -> std::optional<Rect> {
    if (panels_.empty()) return std::nullopt;
    if (auto panel = panels_.back().try_borrow()) return panel->rect();
    return std::nullopt;
  };
  std::visit(
      [&](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Reply::Redraw>) {
          damage_logical(old_rect);
          if (auto now = top_rect()) damage_logical(*now);
        } else if constexpr (std::is_same_v<R, Reply::Damage>) {
          for (const Rect& rect : r.rects) damage_logical(rect);
        } else if constexpr (std::is_same_v<R, Reply::Close>) {
          pop_panel();
        } else if constexpr (std::is_same_v<R, Reply::Open>) {
          if (!r.panel) return;
          if (auto now = top_rect()) damage_logical(*now);
          push_panel(std::move(r.panel));
        } else if constexpr (std::is_same_v<R, Reply::Replace>) {
          // Tested before the pop, so a replacement that turns out null leaves the current panel
          // open.
          if (!r.panel) return;
          pop_panel();
          push_panel(std::move(r.panel));
        }
      },
      reply.what);
}

void EditorView::open_save_as(EditorState& state) {
  if (auto panel = view_panels::centred_save_as(state)) open_panel(state, std::move(panel));
}

// The hit test uses the shown pages, so a control on a hidden page is not picked. Empty space
// gives no control, and the menu is asked for all the same.
void EditorView::open_context_menu(EditorState& state, float x, float y) {
  const std::optional<ControlId> control = state.layout().hit_test_shown(recognizer_.shown_pages(), x, y);
  open_panel(state, context_menu::open(state, control, x, y, compositor_.scale()));
}

// ---- Tooltip, cursor, window calls ----

void EditorView::drop_tooltip() {
  if (!tip_) return;
  tip_.reset();
  compositor_.set_top(nullptr);
}

// The strip receives the scale when it is made, which is why set_scale calls this again.
void EditorView::show_status() {
  if (!status_) {
    compositor_.set_note(nullptr);
    return;
  }
  compositor_.set_note(std::make_unique<MessageStrip>(status_->text, lettering_, layout_size_, compositor_.scale()));
}

void EditorView::show_tip(const EditorState& state) {
  if (!tip_) {
    compositor_.set_top(nullptr);
    return;
  }
  const varnel_core::Layout& layout = state.layout();
  // The control id serves as an index into the layout's controls, and the tooltip is placed by
  // that control's rectangle.
  compositor_.set_top(std::make_unique<Tip>(tip_->text, layout.controls[tip_->control].rect, lettering_,
                                            layout.size.width, layout.size.height, tip_->scale));
}

// An open panel decides alone: outside its rectangle the cursor is the default, whatever control
// lies there. Otherwise the pressed control comes before the hovered one, so a drag that leaves
// its control keeps its cursor.
Cursor EditorView::cursor(const EditorState& state) const {
  if (!panels_.empty()) {
    auto panel = panels_.back().try_borrow();
    if (!panel || !state.pointer) return Cursor::Default;
    const auto [x, y] = *state.pointer;
    return panel->rect().contains(x, y) ? panel->cursor(x, y) : Cursor::Default;
  }
  std::optional<ControlId> subject = recognizer_.pressed();
  if (!subject) subject = recognizer_.hovered();
  if (!subject) return Cursor::Default;
  const Cursor own = state.controller().binding(*subject).cursor();
  return own == Cursor::Auto ? kind_cursor(state.layout().controls[*subject].kind) : own;
}

// Only the top panel is asked. The answer is no when none is open or when the panel is busy in a
// call of its own.
bool EditorView::takes_text(const raw::Key& key) const {
  if (panels_.empty()) return false;
  auto panel = panels_.back().try_borrow();
  return panel && panel->takes_text(key);
}

bool EditorView::wants_keyboard() const {
  if (panels_.empty()) return false;
  auto panel = panels_.back().try_borrow();
  return panel && panel->wants_keyboard();
}

// Ends a running gesture from outside. The resulting events are dispatched at once, so bindings
// can close what they began.
void EditorView::cancel(EditorState& state) {
  synced_ = false;
  recognizer_.cancel(events_);
  dispatch(state);
}

// Tooltip and message strip are both laid out for one scale. The tooltip is dropped and the next
// sync makes it again if it still has a subject. The strip is rebuilt here because sync does so
// only when its text changes.
void EditorView::set_scale(float scale) {
  synced_ = false;
  compositor_.set_scale(scale);
  tip_.reset();
  compositor_.set_top(nullptr);
  show_status();  // measured at the new scale
}

void EditorView::set_badge(std::optional<std::string_view> text) { compositor_.set_badge(text); }

std::optional<std::string> EditorView::tooltip() const {
  if (!tip_) return std::nullopt;
  return tip_->text;
}

// Reports the tooltip actually on show, so it is empty for a rested control that has no text.
std::optional<ControlId> EditorView::tooltip_control() const {
  if (!tip_) return std::nullopt;
  return tip_->control;
}

std::optional<std::string> EditorView::status() const {
  if (!status_) return std::nullopt;
  return status_->text;
}

}  // namespace varnel
