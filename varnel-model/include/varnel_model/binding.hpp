// Bindings tie one on-screen control to the parameters it shows and drives: gestures become
// model edits, model values become the control's display state. Main thread only.
#pragma once

#include "varnel_core/control_event.hpp"
#include "varnel_core/control_state.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_model/model.hpp"
#include "varnel_model/param.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_model {

using varnel_core::Control;
using varnel_core::ControlEvent;
using varnel_core::ControlKind;
using varnel_core::ControlState;

// The mouse cursor over a control.
enum class Cursor : std::uint8_t {
  Default = 0,
  Pointer = 1,
  Grabbing = 2,
  ResizeVertical = 3,
  ResizeHorizontal = 4,
  Text = 5,
  Auto = 6,  // no preference: the view uses the default of the control's kind
};

class Binding {
 public:
  virtual ~Binding() = default;

  // Reacts to one gesture event of the control; `edit` has origin User.
  virtual void on_event(const ControlEvent& event, Edit& edit) = 0;
  // What the control shows now (the view fills in the interaction flags).
  virtual ControlState display(const Model& model) const = 0;
  // The parameters whose change must redraw the control.
  virtual std::span<const std::uint32_t> params() const = 0;
  // The parameter the control sets, which a reset or a typed value acts on; none for a
  // control that sets nothing. Default: the first of params().
  virtual std::optional<std::uint32_t> subject() const;
  // A tooltip of the binding's own.
  virtual std::optional<std::string> describe(const Model& model) const;
  virtual Cursor cursor() const;
  // Checks once that the binding fits its control and the table; may keep facts from them.
  // Returns the reason it does not fit.
  virtual std::optional<std::string> attach(const Control& control, std::span<const ParamSpec> specs);
};

// None when `control` is of the `expected` kind, else the message naming both.
std::optional<std::string> control_is(std::string_view binding, const Control& control, ControlKind expected);

// The ParamSpec of `param`, or the message saying the table is too short.
struct SpecOrError {
  const ParamSpec* spec = nullptr;
  std::string error;
};
SpecOrError spec_of(std::span<const ParamSpec> specs, std::uint32_t param);

class ParamKnob final : public Binding {
 public:
  explicit ParamKnob(std::uint32_t param, float drag_range = 200.0f, float fine_factor = 0.1f,
                     float wheel_step = 0.01f);
  void on_event(const ControlEvent& event, Edit& edit) override;
  ControlState display(const Model& model) const override;
  std::span<const std::uint32_t> params() const override { return {&param_, 1}; }
  std::optional<std::string> attach(const Control& control, std::span<const ParamSpec> specs) override;

 private:
  bool dragging_ = false;
  float drag_value_ = 0.0f;
  std::uint32_t param_;
  float drag_range_;   // logical pixels of vertical travel for the whole range
  float fine_factor_;  // with shift held
  float wheel_step_;   // normalised change per wheel line
  std::uint16_t steps_ = 0;  // positions of a stepped parameter; 0 when continuous
};

class ParamToggle final : public Binding {
 public:
  explicit ParamToggle(std::uint32_t param) : param_(param) {}
  void on_event(const ControlEvent& event, Edit& edit) override;
  ControlState display(const Model& model) const override;
  std::span<const std::uint32_t> params() const override { return {&param_, 1}; }
  std::optional<std::string> attach(const Control& control, std::span<const ParamSpec> specs) override;

 private:
  std::uint32_t param_;
};

class ParamSelector final : public Binding {
 public:
  explicit ParamSelector(std::uint32_t param) : param_(param) {}
  void on_event(const ControlEvent& event, Edit& edit) override;
  ControlState display(const Model& model) const override;
  std::span<const std::uint32_t> params() const override { return {&param_, 1}; }
  std::optional<std::string> attach(const Control& control, std::span<const ParamSpec> specs) override;

 private:
  bool has_geometry_ = false;
  varnel_core::Rect rect_{};
  float thumb_ = 0.0f;
  bool dragging_ = false;
  float drag_value_ = 0.0f;
  bool pressed_ = false;
  float pressed_value_ = 0.0f;
  std::uint32_t param_;
  std::uint16_t positions_ = 0;
};

// Display-only controls (scope, meter, canvas).
class Unbound final : public Binding {
 public:
  void on_event(const ControlEvent&, Edit&) override {}
  ControlState display(const Model&) const override { return {}; }
  std::span<const std::uint32_t> params() const override { return {}; }
  std::optional<std::string> attach(const Control& control, std::span<const ParamSpec> specs) override;
};

// A control whose behaviour the product supplies as two callbacks.
class FnBinding final : public Binding {
 public:
  using EventFn = std::function<void(const ControlEvent&, Edit&)>;
  using DisplayFn = std::function<ControlState(const Model&)>;
  FnBinding(std::vector<std::uint32_t> params, EventFn on_event, DisplayFn display)
      : params_(std::move(params)), on_event_(std::move(on_event)), display_(std::move(display)) {}
  void on_event(const ControlEvent& event, Edit& edit) override { on_event_(event, edit); }
  ControlState display(const Model& model) const override { return display_(model); }
  std::span<const std::uint32_t> params() const override { return params_; }

 private:
  std::vector<std::uint32_t> params_;
  EventFn on_event_;
  DisplayFn display_;
};

// Wraps any binding and dims its control while `rule` holds over the model's values.
class Dimmed final : public Binding {
 public:
  using Rule = std::function<bool(std::span<const float> values)>;
  Dimmed(std::unique_ptr<Binding> inner, std::span<const std::uint32_t> extra, Rule rule);
  void on_event(const ControlEvent& event, Edit& edit) override { inner_->on_event(event, edit); }
  ControlState display(const Model& model) const override;
  std::span<const std::uint32_t> params() const override { return params_; }
  // The inner binding's: the rule's parameters only redraw the control.
  std::optional<std::uint32_t> subject() const override { return inner_->subject(); }
  std::optional<std::string> attach(const Control& control, std::span<const ParamSpec> specs) override {
    return inner_->attach(control, specs);
  }

 private:
  std::vector<std::uint32_t> params_;  // the inner binding's, then the extra ones, each once
  Rule rule_;
  std::unique_ptr<Binding> inner_;
};

// `inner` dimmed while `rule` holds; `extra` lists the parameters the rule reads.
std::unique_ptr<Binding> dimmed_when(std::unique_ptr<Binding> inner, std::span<const std::uint32_t> extra,
                                     Dimmed::Rule rule);

}  // namespace varnel_model
