// Panels: what the editor draws over the faceplate (dialogs, browsers, menus) and what takes
// input before the controls. Only the top panel receives input. Main thread.
#pragma once

#include "varnel_core/input.hpp"
#include "varnel_core/overlay.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_model/binding.hpp"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace varnel {

class EditorState;
class Panel;

// What a panel asks of the view after an input or a poll.
struct Reply {
  struct None {};
  struct Redraw {};  // the panel's old and new rectangles
  struct Damage {
    std::vector<varnel_core::Rect> rects;  // logical
  };
  struct Close {};
  struct Open {
    std::unique_ptr<Panel> panel;  // stacked on top
  };
  struct Replace {
    std::unique_ptr<Panel> panel;  // in place of this one
  };
  std::variant<None, Redraw, Damage, Close, Open, Replace> what;

  static Reply none() { return {None{}}; }
  static Reply redraw() { return {Redraw{}}; }
  static Reply damage(std::vector<varnel_core::Rect> rects) { return {Damage{std::move(rects)}}; }
  static Reply close() { return {Close{}}; }
  static Reply open(std::unique_ptr<Panel> panel) { return {Open{std::move(panel)}}; }
  static Reply replace(std::unique_ptr<Panel> panel) { return {Replace{std::move(panel)}}; }

  bool is_none() const noexcept { return std::holds_alternative<None>(what); }
  // Close, open and replace end the panel's say: they win over anything else.
  bool is_final() const noexcept {
    return std::holds_alternative<Close>(what) || std::holds_alternative<Open>(what) ||
           std::holds_alternative<Replace>(what);
  }

  // Combines two replies of one call: a final reply wins (the first one if both are final),
  // damages add up, and anything else redraws.
  static Reply and_then(Reply first, Reply second);
};

// What a panel wants redrawn after `update`.
struct PanelUpdate {
  struct Nothing {};
  struct Whole {};
  std::variant<Nothing, std::vector<varnel_core::Rect>, Whole> what;
};

class Panel {
 public:
  virtual ~Panel() = default;
  virtual varnel_core::Rect rect() const = 0;
  virtual void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) = 0;
  virtual varnel_model::Cursor cursor(float x, float y) const = 0;
  virtual Reply input(const varnel_core::RawEvent& event, EditorState& state) = 0;
  virtual std::optional<varnel_core::Rect> opaque() const { return std::nullopt; }
  virtual bool takes_text(const varnel_core::raw::Key& key) const {
    (void)key;
    return false;
  }
  // Whether the panel needs the keyboard while it is on top: a panel that takes text, or a
  // menu answering arrows, Enter and Escape. The window takes the keyboard focus for it and
  // gives it back when no such panel is left. Default: it takes an ordinary letter as text.
  virtual bool wants_keyboard() const;
  // Called every tick while the panel is on top.
  virtual Reply poll(EditorState& state) {
    (void)state;
    return Reply::none();
  }
  virtual PanelUpdate update(EditorState& state) {
    (void)state;
    return {};
  }
};

using SharedPanel = varnel_core::SharedCell<Panel>;

namespace panel {

// One open panel as a compositor overlay. Opaque areas count only for a solid theme, where
// the panel's background hides what lies beneath.
class Drawn final : public varnel_core::Overlay {
 public:
  Drawn(SharedPanel panel, bool solid) : panel_(std::move(panel)), solid_(solid) {}
  varnel_core::Rect rect() const override;
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;
  std::optional<varnel_core::Rect> opaque() const override;

 private:
  SharedPanel panel_;
  bool solid_;
};

}  // namespace panel

}  // namespace varnel
