// The framework's bindings. Each turns its control's gestures into edits and reports what the
// control must show. Main thread.
#include "varnel_model/binding.hpp"

#include <algorithm>
#include <type_traits>

namespace varnel_model {

namespace ce = varnel_core::control_event;

namespace {

std::string quoted_name(const ParamSpec& spec) { return "\"" + std::string(spec.name) + "\""; }

// Number of positions of a stepped parameter, as the selector shows them: its labels.
std::size_t stepped_positions(const ParamSpec& spec) { return spec.labels.size(); }

}  // namespace

std::optional<std::string> Binding::describe(const Model&) const { return std::nullopt; }
Cursor Binding::cursor() const { return Cursor::Auto; }

// Order in params() matters here: the first entry is the one a reset or typed value acts on.
// Dimmed overrides this because its list also carries the parameters its rule reads.
std::optional<std::uint32_t> Binding::subject() const {
  const std::span<const std::uint32_t> own = params();
  if (own.empty()) return std::nullopt;
  return own.front();
}
std::optional<std::string> Binding::attach(const Control&, std::span<const ParamSpec>) { return std::nullopt; }

// Kinds are compared by type(), so only the category counts. The text starts with a verb, like the
// other attach messages, so that a caller can put the control's name in front of it.
std::optional<std::string> control_is(std::string_view binding, const Control& control, ControlKind expected) {
  if (control.kind.type() == expected.type()) return std::nullopt;
  const std::string kind(control.kind.name());
  return "is a " + kind + " but is bound with " + std::string(binding) + ", which drives " +
         std::string(expected.name()) + "s. Use the " + kind + "'s own binding";
}

// `param` is an index into the table, not ParamSpec::id. With 5 entries, 4 is the last that
// passes. The returned pointer points into `specs` and lives no longer than that table.
SpecOrError spec_of(std::span<const ParamSpec> specs, std::uint32_t param) {
  if (param < specs.size()) return {&specs[param], {}};
  return {nullptr, "is bound to param " + std::to_string(param) + " but the param table has only " +
                       std::to_string(specs.size()) + " entries"};
}

// ---- ParamKnob ----

ParamKnob::ParamKnob(std::uint32_t param, float drag_range, float fine_factor, float wheel_step)
    : param_(param), drag_range_(drag_range), fine_factor_(fine_factor), wheel_step_(wheel_step) {}

// The index is checked first because the later tests read the spec. The switch also sets steps_,
// which display() and the wheel branch of on_event() depend on, so attach must run before either.
std::optional<std::string> ParamKnob::attach(const Control& control, std::span<const ParamSpec> specs) {
  const SpecOrError s = spec_of(specs, param_);
  if (s.spec == nullptr) return s.error;
  if (auto wrong = control_is("ParamKnob", control, ControlKind::Knob)) return wrong;
  switch (s.spec->kind) {
    case ParamKindCode::Continuous: steps_ = 0; break;
    case ParamKindCode::Stepped:
      // The count comes from the labels, not from min and max. The cap keeps the cast from
      // wrapping: 65536 labels would otherwise become 0, which means continuous.
      steps_ = static_cast<std::uint16_t>(std::min<std::size_t>(stepped_positions(*s.spec), 65535));
      break;
    case ParamKindCode::Toggle:
      return "uses ParamKnob on param " + quoted_name(*s.spec) +
             ", which is discrete (a toggle). ParamKnob needs a continuous param; use a selector, toggle or radio "
             "control for discrete ones";
  }
  return std::nullopt;
}

ControlState ParamKnob::display(const Model& model) const {
  ControlState state;
  state.value = model.normalized(param_);
  // A stepped knob reports its positions and leaves the origin at ControlState's default, whatever
  // its taper.
  if (steps_ > 0) {
    state.positions = steps_;
  } else if (model.spec(param_).taper.code == TaperCode::BipolarLinear) {
    state.origin = 0.5f;  // the arc grows from the centre
  }
  return state;
}

// A drag is one gesture spread over several events: DragStart opens it, each Drag only sets, and
// DragEnd closes it, which records a single undo change from start to finish.
void ParamKnob::on_event(const ControlEvent& event, Edit& edit) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ce::Click>) {
          if (e.count > 1 || e.modifiers.command) edit.reset(param_);
        } else if constexpr (std::is_same_v<E, ce::DragStart>) {
          edit.begin(param_);
          // The drag keeps its own unrounded position, since the model rounds stepped values. On a
          // linear 0..4 parameter, a move of 0.05 is 0.2 of a step and rounds back to where it
          // was; three such moves add up to 0.6 and reach the next step.
          drag_value_ = edit.model().normalized(param_);
          dragging_ = true;
        } else if constexpr (std::is_same_v<E, ce::Drag>) {
          // A set needs no open gesture, so without this test a stray Drag would change the value
          // with no undo change recorded.
          if (!dragging_) return;
          const float factor = e.modifiers.shift ? fine_factor_ : 1.0f;
          // Moving up gives a negative dy and raises the value. With the default range of 200, dy
          // = -50 adds 0.25, or 0.025 with shift held. Clamping the running position drops any
          // overshoot, so turning back from an end responds at once.
          drag_value_ = std::clamp(drag_value_ - e.dy / drag_range_ * factor, 0.0f, 1.0f);
          edit.set_normalized(param_, drag_value_);
        } else if constexpr (std::is_same_v<E, ce::DragEnd>) {
          if (!dragging_) return;
          dragging_ = false;
          edit.end(param_);
        } else if constexpr (std::is_same_v<E, ce::Scroll>) {
          // Without this, a purely horizontal scroll would log an empty Begin and End pair.
          if (e.dy == 0.0f) return;
          edit.begin(param_);
          // Covers continuous parameters (0) and a stepped one with a single label. The sum may
          // leave 0..1; denormalize limits it.
          if (steps_ < 2) {
            const float factor = e.modifiers.shift ? fine_factor_ : 1.0f;
            edit.set_normalized(param_, edit.model().normalized(param_) + e.dy * wheel_step_ * factor);
          } else {
            // One whole step per event, whatever the size of dy; shift has no effect. The default
            // wheel step of 0.01 would be lost to rounding: on a 0..4 parameter it is only 0.04 of
            // a step. At either end set() clamps, so no Set is logged.
            edit.set(param_, edit.model().value(param_) + (e.dy > 0.0f ? 1.0f : -1.0f));
          }
          edit.end(param_);
        }
      },
      event);
}

// ---- ParamToggle ----

std::optional<std::string> ParamToggle::attach(const Control& control, std::span<const ParamSpec> specs) {
  const SpecOrError s = spec_of(specs, param_);
  if (s.spec == nullptr) return s.error;
  // Two kinds are accepted, so control_is, which tests for one, does not fit here.
  if (control.kind.type() != ControlKind::Toggle && control.kind.type() != ControlKind::Button) {
    const std::string kind(control.kind.name());
    return "is a " + kind + " but is bound with ParamToggle, which drives toggles and buttons. Use the " + kind +
           "'s own binding";
  }
  // A control without a skin passes; one with a skin needs exactly two frames, one for each state.
  if (control.skin != nullptr && control.skin->frame_count() != 2) {
    const std::string frames = std::to_string(control.skin->frame_count());
    return "has skin \"" + std::string(control.skin->name) + "\" of " + frames + " frames, a " + frames +
           "-way switch, but is bound with ParamToggle, which flips between two. Bind it with ParamSelector to a "
           "stepped param";
  }
  if (s.spec->kind != ParamKindCode::Toggle) {
    return "uses ParamToggle on param " + quoted_name(*s.spec) + ", which is not a toggle. Make it ParamSpec::toggle(..)";
  }
  return std::nullopt;
}

ControlState ParamToggle::display(const Model& model) const {
  ControlState state;
  state.value = model.normalized(param_);
  state.positions = 2;
  return state;
}

void ParamToggle::on_event(const ControlEvent& event, Edit& edit) {
  if (!std::holds_alternative<ce::Click>(event)) return;
  edit.begin(param_);
  // Rounding first picks the nearer end, then the subtraction flips it: 0 gives 1 and 1 gives 0.
  edit.set_normalized(param_, 1.0f - round_half_away(edit.model().normalized(param_)));
  edit.end(param_);
}

// ---- ParamSelector ----

std::optional<std::string> ParamSelector::attach(const Control& control, std::span<const ParamSpec> specs) {
  const SpecOrError s = spec_of(specs, param_);
  if (s.spec == nullptr) return s.error;
  // A toggle is accepted as well as a selector, for switches with more than two positions; their
  // skin is checked against the label count below.
  if (control.kind.type() != ControlKind::Toggle) {
    if (auto wrong = control_is("ParamSelector", control, ControlKind::Selector)) return wrong;
  }
  if (s.spec->kind != ParamKindCode::Stepped) {
    return "uses ParamSelector on param " + quoted_name(*s.spec) +
           ", which is not stepped. Make it ParamSpec::stepped(..), or use a fader for a continuous param";
  }
  const std::size_t positions = stepped_positions(*s.spec);
  if (control.kind.type() == ControlKind::Toggle && control.skin != nullptr &&
      control.skin->frame_count() != positions) {
    return "is a toggle with skin \"" + std::string(control.skin->name) + "\" of " +
           std::to_string(control.skin->frame_count()) + " frames, but param " + quoted_name(*s.spec) + " has " +
           std::to_string(positions) + " positions. Give the skin one frame per position, foot first (down, middle, up)";
  }
  positions_ = static_cast<std::uint16_t>(std::min<std::size_t>(positions, 65535));
  has_geometry_ = true;
  // Events carry no control, so the geometry that on_event() needs is copied here. The thumb size
  // is the smaller of two limits: a 40 by 200 control gives min(24, 50) = 24.
  rect_ = control.rect;
  thumb_ = std::min(0.6f * rect_.width, 0.25f * rect_.height);
  return std::nullopt;
}

ControlState ParamSelector::display(const Model& model) const {
  ControlState state;
  state.value = model.normalized(param_);
  state.positions = positions_;
  return state;
}

void ParamSelector::on_event(const ControlEvent& event, Edit& edit) {
  // The thumb's centre can move over the height less one thumb: 200 - 24 = 176. The floor of 1
  // keeps the divisions below from meeting zero or a negative length.
  const float travel = std::max(rect_.height - thumb_, 1.0f);
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ce::Press>) {
          if (e.button != varnel_core::Button::Primary) return;
          // A press only remembers its place; the click applies it, so a press that turns into a
          // drag makes no jump. With the control's top at y = 10, a thumb of 24 and a travel of
          // 176, a press at y = 66 gives 1 - (66 - 22) / 176 = 0.75.
          pressed_ = true;
          // The top of the control is 1.
          pressed_value_ = std::clamp(1.0f - (e.y - (rect_.y + thumb_ / 2.0f)) / travel, 0.0f, 1.0f);
        } else if constexpr (std::is_same_v<E, ce::Click>) {
          if (e.modifiers.command) {
            pressed_ = false;
            edit.reset(param_);
          } else if (pressed_) {
            // Cleared so that another click without a new primary press cannot apply the old
            // position again.
            pressed_ = false;
            edit.begin(param_);
            edit.set_normalized(param_, pressed_value_);
            edit.end(param_);
          }
        } else if constexpr (std::is_same_v<E, ce::DragStart>) {
          // The drag starts from the current value, not from the pointer, so the remembered press
          // is dropped.
          pressed_ = false;
          edit.begin(param_);
          drag_value_ = edit.model().normalized(param_);
          dragging_ = true;
        } else if constexpr (std::is_same_v<E, ce::Drag>) {
          if (!dragging_ || !has_geometry_) return;
          // Dividing by the travel makes the full range match the thumb's path. As in ParamKnob,
          // the position is kept unrounded so that small moves add up.
          drag_value_ = std::clamp(drag_value_ - e.dy / travel, 0.0f, 1.0f);
          edit.set_normalized(param_, drag_value_);
        } else if constexpr (std::is_same_v<E, ce::DragEnd>) {
          if (!dragging_) return;
          dragging_ = false;
          edit.end(param_);
        } else if constexpr (std::is_same_v<E, ce::Scroll>) {
          // At least two positions are needed, because the step below divides by positions_ - 1.
          if (e.dy == 0.0f || positions_ < 2) return;
          edit.begin(param_);
          // One position per event, whatever the size of dy: with 5 positions the step is 1 / 4 =
          // 0.25.
          edit.set_normalized(param_, edit.model().normalized(param_) +
                                          (e.dy > 0.0f ? 1.0f : -1.0f) / static_cast<float>(positions_ - 1));
          edit.end(param_);
        }
      },
      event);
}

// ---- Unbound ----

std::optional<std::string> Unbound::attach(const Control& control, std::span<const ParamSpec>) {
  const auto t = control.kind.type();
  if (t == ControlKind::Scope || t == ControlKind::Meter || t == ControlKind::Canvas) return std::nullopt;
  const std::string kind(control.kind.name());
  return "is a " + kind + " but is bound with Unbound, which binds only display controls (scope, meter, canvas). Use the " +
         kind + "'s own binding";
}

// ---- Dimmed ----

Dimmed::Dimmed(std::unique_ptr<Binding> inner, std::span<const std::uint32_t> extra, Rule rule)
    : rule_(std::move(rule)), inner_(std::move(inner)) {
  // Keeps the first occurrence and its order, so a parameter that both the inner binding and the
  // rule use is listed once.
  const auto add = [this](std::uint32_t p) {
    if (std::find(params_.begin(), params_.end(), p) == params_.end()) params_.push_back(p);
  };
  // Reads the member, not the argument, which is already null after the move. The inner binding
  // must not be null.
  for (std::uint32_t p : inner_->params()) add(p);
  for (std::uint32_t p : extra) add(p);
}

// The rule's result replaces whatever dimmed flag the inner binding set. The rule sees the whole
// value table, indexed by parameter, and must hold a callable, since calling an empty
// std::function throws.
ControlState Dimmed::display(const Model& model) const {
  ControlState state = inner_->display(model);
  state.dimmed = rule_(model.values());
  return state;
}

std::unique_ptr<Binding> dimmed_when(std::unique_ptr<Binding> inner, std::span<const std::uint32_t> extra,
                                     Dimmed::Rule rule) {
  return std::make_unique<Dimmed>(std::move(inner), extra, std::move(rule));
}

}  // namespace varnel_model
