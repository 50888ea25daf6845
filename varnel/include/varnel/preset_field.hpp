// PresetField: the widget of a preset control: a field with a chevron at each end showing the
// status message, or the current preset's name and a "*" when it was edited. Main thread.
#pragma once

#include "varnel/editor_widget.hpp"
#include "varnel/lettering.hpp"

#include <optional>
#include <string>
#include <utility>

namespace varnel {

class PresetField final : public EditorWidget {
 public:
  explicit PresetField(Lettering lettering) : lettering_(std::move(lettering)) {}

  // Takes the session's name, status and modified flag; true when any of them changed.
  bool update(EditorState& state) override;
  // In the current theme's colours; the text is clipped so it never runs under the chevrons.
  void draw(varnel_core::PixelView target, const varnel_core::Rect& rect, const varnel_core::Transform& transform,
            const varnel_core::ControlState& state) override;

 private:
  std::optional<std::string> name_;
  std::optional<std::string> status_;
  bool modified_ = false;
  Lettering lettering_;
};

}  // namespace varnel
