/*
 * Ties the controls of a layout to parameter bindings. Construction checks and attaches one
 * binding per control, and each later event goes to the binding at its control's id, which acts
 * through a User edit on the model.
 */
#include "varnel_model/controller.hpp"

#include "varnel_core/internal_error.hpp"

namespace varnel_model {

// Radio buttons are told apart by index, so group "mode" with index 2 gives "radio.mode.2".
std::string svg_id(const Control& control) {
  if (control.kind.type() == ControlKind::Radio) {
    return "radio." + std::string(control.kind.group()) + "." + std::to_string(control.kind.radio_index());
  }
  return std::string(control.kind.name()) + "." + std::string(control.name);
}

Controller::Controller(std::vector<std::unique_ptr<Binding>> bindings, const varnel_core::Layout& layout,
                       std::span<const ParamSpec> specs)
    : bindings_(std::move(bindings)) {
  layout.check();  // ids equal positions, so a control's id indexes its binding
  if (bindings_.size() != layout.controls.size()) {
    varnel_core::internal_error("one binding per control is required (" + std::to_string(bindings_.size()) +
                                " bindings for " + std::to_string(layout.controls.size()) + " controls)");
  }
  for (const Control& control : layout.controls) {
    Binding& binding = *bindings_[control.id];
    std::optional<std::string> error;
    // Resolved before attach, so attach never runs with an index that spec_of rejects.
    for (std::uint32_t p : binding.params()) {
      SpecOrError s = spec_of(specs, p);
      if (s.spec == nullptr) {
        error = std::move(s.error);
        break;
      }
    }
    if (!error) error = binding.attach(control, specs);
    if (error) varnel_core::internal_error("control \"" + svg_id(control) + "\" " + *error);
  }
}

void Controller::handle_control(Model& model, varnel_core::ControlId control, const ControlEvent& event) {
  // Unlike a construction fault, an unknown id is ignored: with 3 bindings, id 3 does nothing.
  if (control >= bindings_.size()) return;
  Edit edit = model.edit(EditOrigin::User);
  bindings_[control]->on_event(event, edit);
}

}  // namespace varnel_model
