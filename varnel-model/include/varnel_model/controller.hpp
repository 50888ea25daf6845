// Controller: one binding per control of a layout, checked once against the layout and the
// parameter table, and the router of each control's events to its binding. Main thread.
#pragma once

#include "varnel_core/layout.hpp"
#include "varnel_model/binding.hpp"
#include "varnel_model/model.hpp"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varnel_model {

class Controller {
 public:
  // Attaches every binding to its control; a mismatch is a fault in the product's static
  // editor definition and stops the program with the reason.
  Controller(std::vector<std::unique_ptr<Binding>> bindings, const varnel_core::Layout& layout,
             std::span<const ParamSpec> specs);

  // Runs the event through the control's binding with a User edit.
  void handle_control(Model& model, varnel_core::ControlId control, const ControlEvent& event);
  // Host updates bypass the bindings.
  static void handle_host(Model& model, const HostUpdate& update) { model.apply_host(update); }

  const Binding& binding(varnel_core::ControlId control) const { return *bindings_[control]; }
  std::size_t size() const noexcept { return bindings_.size(); }

 private:
  std::vector<std::unique_ptr<Binding>> bindings_;
};

// "knob.low_gain", or "radio.{group}.{index}" for a radio button: how messages name a control.
std::string svg_id(const Control& control);

}  // namespace varnel_model
