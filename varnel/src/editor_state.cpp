// The editor's brain: model, bindings, pages, engine link and preset session. Main thread.
#include "varnel/editor_state.hpp"

#include "varnel_core/internal_error.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace varnel {

using varnel_bridge::Message;
using varnel_model::EditOrigin;
using varnel_model::EventKind;
using varnel_model::HostUpdate;

namespace {

// An unsigned 16-bit decimal: optional leading '+', digits only, no overflow.
std::optional<std::uint16_t> parse_u16(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so the value is at most 65535 before the next multiply and the
    // 32-bit sum cannot wrap. "65536" fails on its last digit, while "00012" gives 12.
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

EditorState::EditorState(const varnel_core::Layout& layout, std::span<const varnel_model::ParamSpec> specs,
                         std::vector<std::unique_ptr<varnel_model::Binding>> bindings,
                         std::unique_ptr<varnel_bridge::EngineLink> link)
    : live(layout),
      model_(specs),
      controller_(std::move(bindings), layout, specs),
      param_controls_(specs.size()),
      pages_(layout.page_groups.size(), 0),
      layout_(layout),
      link_(std::move(link)) {
  // The reverse index from a parameter to the controls bound to it. The view uses it to redraw the
  // right controls when a parameter changes, and a control bound to several parameters is listed
  // under each.
  for (const varnel_core::Control& control : layout.controls)
    for (std::uint32_t p : controller_.binding(control.id).params()) param_controls_[p].push_back(control.id);
  // All groups start on page 0 and show_page sends only differences, so the engine has to learn
  // the starting pages here.
  for (std::size_t g = 0; g < layout.page_groups.size(); ++g)
    link_->send(Message::page(static_cast<std::uint16_t>(g), 0));
  engine_cursor_ = view_cursor_ = model_.log().end_position();
}

// Sends the edits logged since the last flush to the engine in log order, so a gesture's begin,
// values and end arrive as they were made. The methods here that edit the model call this
// afterwards; without it the engine would not hear of the edit until a later flush.
void EditorState::flush_engine() {
  bool value_sent = false;
  for (const varnel_model::ModelEvent& event : model_.log().read(engine_cursor_)) {
    if (event.origin == EditOrigin::Host) continue;  // the engine already has host values
    switch (event.kind) {
      case EventKind::Set:
        link_->send(Message::value_of(event.param, event.value));
        value_sent = true;
        break;
      case EventKind::Begin: link_->send(Message::gesture_begin(event.param)); break;
      case EventKind::End: link_->send(Message::gesture_end(event.param)); break;
    }
    host_flush_wanted = true;
  }
  // Values written while a preset loads do not mark it as modified, and neither does a gesture
  // that sets no value.
  if (value_sent && !presets.loading && !presets.modified) presets.modified = true;
  compact_log();
  model_.trim_log();
}

// Tells the model how far the log's readers have come: the engine alone when no view is attached,
// both when one is. Leaving out an attached view's cursor would ignore events it has still to
// read.
void EditorState::compact_log() noexcept {
  if (view_.expired()) {
    // Nobody will read the view's share: a view that opens later starts at the end anyway.
    view_cursor_ = engine_cursor_;
    model_.compact_log(std::array{engine_cursor_});
    return;
  }
  const std::array cursors = {engine_cursor_, view_cursor_};
  model_.compact_log(cursors);
}

// The returned token is the view's presence. Only a weak reference stays here, so dropping the
// token is the whole detach: view_ expires and the telemetry attachment inside the token goes with
// it.
std::shared_ptr<const void> EditorState::attach_view() {
  // The view is also what reads the telemetry feed: the audio side writes it only meanwhile.
  struct ViewPresence {
    std::shared_ptr<const void> telemetry;
  };
  auto token = std::make_shared<const ViewPresence>(ViewPresence{link_->telemetry().attach()});
  view_ = token;
  // A new view draws from the current values, so it has no use for events logged before it came.
  view_cursor_ = model_.log().end_position();
  return token;
}

// Collects the host's changes first and applies them after the poll, so the model is not edited
// from inside the link's callback.
void EditorState::pump() {
  std::vector<std::pair<std::uint32_t, float>> changes;
  link_->poll_host([&](std::uint32_t param, float value) { changes.emplace_back(param, value); });
  for (const auto& [param, value] : changes) varnel_model::Controller::handle_host(model_, HostUpdate::one(param, value));
  flush_engine();
}

void EditorState::handle_host(const HostUpdate& update) {
  varnel_model::Controller::handle_host(model_, update);
  flush_engine();
  // The flush skips events of host origin, so a full update reaches the engine as one load. It
  // comes after the flush, which makes the complete set of values the last thing the engine
  // receives.
  if (update.is_all()) {
    link_->load(model_.values());
    host_flush_wanted = true;
  }
}

void EditorState::handle_control(varnel_core::ControlId control, const varnel_core::ControlEvent& event) {
  controller_.handle_control(model_, control, event);
  flush_engine();
}

// The model restores the values and logs them, and the flush passes them to the engine. It also
// runs when there was nothing to undo.
bool EditorState::undo() {
  const bool done = model_.undo();
  flush_engine();
  return done;
}

bool EditorState::redo() {
  const bool done = model_.redo();
  flush_engine();
  return done;
}

// The binding's own text comes first, then the preset comment for a preset control, then the first
// parameter's name and formatted value. The result is empty for an unknown control, a preset
// without a comment or a binding without parameters.
std::optional<std::string> EditorState::describe(varnel_core::ControlId control) const {
  const varnel_core::Control* c = layout_.control(control);
  if (c == nullptr) return std::nullopt;
  const varnel_model::Binding& binding = controller_.binding(control);
  if (auto own = binding.describe(model_)) return own;
  if (c->kind == varnel_core::ControlKind::Preset) return presets.comment;
  const auto params = binding.params();
  if (params.empty()) return std::nullopt;
  const varnel_model::ParamSpec& spec = model_.spec(params[0]);
  return std::string(spec.name) + "  " + spec.format(model_.value(params[0]));
}

// Callers must pass a group and page that exist, since anything else is reported as an internal
// error. Asking for the page already shown sends nothing and leaves pages_changed alone.
void EditorState::show_page(std::uint16_t group, std::uint16_t page) {
  if (group >= layout_.page_groups.size() || page >= layout_.page_groups[group].pages.size()) {
    const std::string name = group < layout_.page_groups.size() ? std::string(layout_.page_groups[group].name)
                                                                 : std::to_string(group);
    varnel_core::internal_error("page group " + name + " has no page " + std::to_string(page));
  }
  if (pages_[group] == page) return;
  pages_[group] = page;
  pages_changed = true;
  link_->send(Message::page(group, page));
}

// Fields that are unset are left out, and restore_ui_state takes a missing preset key as unset.
// Pages are keyed by group name, so a saved page still finds its group if the groups change order.
std::vector<UiPair> EditorState::ui_state() const {
  std::vector<UiPair> pairs;
  for (std::size_t g = 0; g < layout_.page_groups.size(); ++g)
    pairs.emplace_back("page." + std::string(layout_.page_groups[g].name), std::to_string(pages_[g]));
  if (presets.name) pairs.emplace_back("preset.name", *presets.name);
  if (presets.comment) pairs.emplace_back("preset.comment", *presets.comment);
  if (presets.place) {
    if (const auto* factory = std::get_if<FactoryPlace>(&*presets.place)) {
      pairs.emplace_back("preset.place", "factory:" + factory->folder);
    } else {
      const auto& user = std::get<UserPlace>(*presets.place);
      // A user place without a folder becomes a bare "user:", which restore_ui_state reads back as
      // no folder.
      pairs.emplace_back("preset.place", "user:" + user.folder.value_or(""));
    }
  }
  if (presets.modified) pairs.emplace_back("preset.modified", "1");
  return pairs;
}

// Clears the preset fields first, so nothing of the previous session survives a missing key. A
// group without a key keeps its current page, and unknown keys are ignored.
void EditorState::restore_ui_state(std::span<const UiPair> pairs) {
  presets.name.reset();
  presets.comment.reset();
  presets.place.reset();
  presets.modified = false;
  for (const auto& [key, value] : pairs) {
    if (key == "preset.name") {
      presets.name = value;
    } else if (key == "preset.comment") {
      presets.comment = value;
    } else if (key == "preset.place") {
      presets.place.reset();
      if (value.size() > 7 && value.starts_with("factory:")) {
        const std::string_view folder = std::string_view(value).substr(8);
        // The folder counts only if a factory preset in the current list has it; otherwise the
        // place stays unset.
        for (const FactoryPreset& preset : presets.factory_presets) {
          if (preset.folder == folder) {
            presets.place = FactoryPlace{std::string(folder)};
            break;
          }
        }
      } else if (value.starts_with("user:")) {
        const std::string rest = value.substr(5);
        presets.place = UserPlace{rest.empty() ? std::nullopt : std::optional<std::string>(rest)};
      }
    } else if (key == "preset.modified") {
      presets.modified = value == "1";
    } else if (key.starts_with("page.")) {
      const std::optional<std::uint16_t> group = layout_.page_group(std::string_view(key).substr(5));
      const std::optional<std::uint16_t> page = parse_u16(value);
      // Saved pairs may not match this layout, so the range is tested before show_page, which
      // treats a bad page as an internal error.
      if (group && page && *page < layout_.page_groups[*group].pages.size()) show_page(*group, *page);
    }
  }
}

bool EditorState::match_level(std::uint16_t slot, std::uint32_t param, float target_db) {
  if (slot > 3) return false;
  const auto [a, b] = live.engine_peaks[slot];
  float peak;
  if (std::isnan(a) && std::isnan(b)) return false;
  // NaN stands for a side without a reading, and the other side is then used alone. The NaN cases
  // come before std::max because its result with a NaN depends on the order of the arguments.
  if (std::isnan(a)) {
    peak = b;
  } else if (std::isnan(b)) {
    peak = a;
  } else {
    peak = std::max(a, b);
  }
  // A peak near zero would ask for an enormous value, and zero itself would divide by zero.
  if (peak <= 0.001f || param >= model_.param_count()) return false;
  // The target as a linear level, divided by the measured peak: -6 dB is about 0.501, and with a
  // peak of 0.25 that gives about 2.0, which is then held to the parameter's range.
  const float value = model_.spec(param).clamp(std::pow(10.0f, target_db / 20.0f) / peak);
  varnel_model::Edit edit = model_.edit(EditOrigin::User);
  edit.begin(param);
  edit.set(param, value);
  edit.end(param);
  flush_engine();
  return true;
}

namespace {

// Keeps one entry per control, so a second factory for the same control replaces the first.
template <typename Factory>
void replace_factory(std::vector<std::pair<varnel_core::ControlId, Factory>>& list, varnel_core::ControlId control,
                     Factory factory) {
  std::erase_if(list, [control](const auto& entry) { return entry.first == control; });
  list.emplace_back(control, std::move(factory));
}

// The result points into the list, so it must not be kept across a later replace_factory on that
// list.
template <typename Factory>
const Factory* find_factory(const std::vector<std::pair<varnel_core::ControlId, Factory>>& list,
                            varnel_core::ControlId control) noexcept {
  for (const auto& [id, factory] : list)
    if (id == control) return &factory;
  return nullptr;
}

}  // namespace

// The view looks these up while it is being constructed, so set them before creating it.
void EditorState::set_widget(varnel_core::ControlId control, WidgetFactory factory) {
  replace_factory(widget_factories_, control, std::move(factory));
}

// Looked up each time the control asks for its panel, so this can also be set while a view is
// open.
void EditorState::set_panel(varnel_core::ControlId control, PanelFactory factory) {
  replace_factory(panel_factories_, control, std::move(factory));
}

const WidgetFactory* EditorState::widget_factory(varnel_core::ControlId control) const noexcept {
  return find_factory(widget_factories_, control);
}

const PanelFactory* EditorState::panel_factory(varnel_core::ControlId control) const noexcept {
  return find_factory(panel_factories_, control);
}

}  // namespace varnel
