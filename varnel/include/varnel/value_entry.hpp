// ValueEntry: the small panel beside a control in which the user types a parameter's value.
// Its text field starts with the current value text, all selected; Enter reads the text with
// the parameter's own parsing (display mapping included) and sets the value as one undo
// entry; a text that does not read keeps the panel open and says why. Where the platform has
// a native text prompt the field hands the question to it. Main thread.
#pragma once

#include "varnel/lettering.hpp"
#include "varnel/panel.hpp"
#include "varnel/text_field.hpp"
#include "varnel_core/geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

class ValueEntry final : public Panel {
 public:
  static constexpr float kWidth = 184.0f;
  static constexpr float kHeight = 54.0f;        // without a reason line
  static constexpr float kReasonPitch = 14.0f;   // per line of the reason, at most two
  static constexpr float kGap = 6.0f;            // between the control and the panel

  // For parameter `param`, holding its current value text.
  ValueEntry(const varnel_core::Rect& rect, std::uint32_t param, const EditorState& state);

  // Right of `anchor` (a control's rectangle), else left of it, vertically centred on it and
  // kept 2 units inside `frame` even when the reason lines make the panel taller.
  static varnel_core::Rect place(const varnel_core::Rect& anchor, varnel_core::Size frame);

  // ---- Panel ----
  varnel_core::Rect rect() const override;
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;
  varnel_model::Cursor cursor(float x, float y) const override;
  Reply input(const varnel_core::RawEvent& event, EditorState& state) override;
  std::optional<varnel_core::Rect> opaque() const override;
  bool takes_text(const varnel_core::raw::Key& key) const override { return field_.takes_text(key); }
  // With a native prompt: asks it, and commits its answer; a cancelled question closes.
  Reply poll(EditorState& state) override;

  // Reads the field's text: a value sets the parameter (begin, set, end, sent on to the
  // engine) and closes the panel; anything else stays with the reason shown.
  Reply commit(EditorState& state);

  std::uint32_t param() const noexcept { return param_; }
  const TextField& field() const noexcept { return field_; }
  TextField& field() noexcept { return field_; }
  // Why the last text was refused; none before a refusal.
  const std::optional<std::string>& reason() const noexcept { return reason_; }
  // The reason broken into the lines drawn at `scale`.
  std::vector<std::string> reason_lines(float scale) const;

 private:
  varnel_core::Rect field_rect() const;

  varnel_core::Rect rect_;  // without reason lines
  std::uint32_t param_;
  std::string title_;
  std::string hint_;        // what a valid text looks like, shown as the reason
  TextField field_;
  Lettering lettering_;
  std::optional<std::string> reason_;
  float scale_ = 1.0f;      // the last drawing scale (the reason's lines depend on it)
};

}  // namespace varnel
