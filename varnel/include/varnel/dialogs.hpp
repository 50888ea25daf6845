// Dialogs: the save-as dialog (a name and a folder), the confirmation of a destructive step,
// and the drawing helpers they share with the preset browser. Modal panels over the
// faceplate; Escape and presses outside them are the view's business. Main thread.
#pragma once

#include "varnel/lettering.hpp"
#include "varnel/list.hpp"
#include "varnel/panel.hpp"
#include "varnel/text_field.hpp"
#include "varnel/theme.hpp"
#include "varnel_core/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

namespace dialog {

inline constexpr float kTextSize = 11.0f;

// A rounded rectangle of radius 3, anti-aliased.
void fill_rounded(varnel_core::PixelView target, const varnel_core::Rect& rect, Rgba8 colour,
                  const varnel_core::Transform& transform);
// A rounded rectangle of radius 3 stroked entirely inside `rect` (the path is inset by half the
// width); dialogs pass 1 / scale for one physical pixel.
void outline_in(varnel_core::PixelView target, const varnel_core::Rect& rect, Rgba8 colour, float width,
                const varnel_core::Transform& transform);
// `text` at size 11 from x, vertically centred in `rect`, clipped to it.
void label(varnel_core::PixelView target, const Lettering& lettering, std::string_view text,
           const varnel_core::Rect& rect, float x, Rgba8 colour, const varnel_core::Transform& transform);
// A push button: accent fill when primary, hover fill when hovered, a one-pixel outline and a
// centred label, in the current theme's colours.
void button(varnel_core::PixelView target, const Lettering& lettering, std::string_view text,
            const varnel_core::Rect& rect, bool hovered, bool primary, const varnel_core::Transform& transform);
// Three dots of radius 1.2, 4 units apart, the middle one at (x, y).
void dots(varnel_core::PixelView target, Rgba8 colour, float x, float y, const varnel_core::Transform& transform);
// A box of `size` centred over `anchor`, kept 2 units inside `bounds` (the left and top edges
// winning), on whole units.
varnel_core::Rect centred_over(const varnel_core::Rect& anchor, varnel_core::Size size, varnel_core::Size bounds);

// Breaks a message into lines at most `width` wide, filled from the top: words stay whole
// where they fit (longer ones are cut between characters). Past `max_lines` (at least 1) the
// text is cut and the last line ends in "…".
std::vector<std::string> wrap_lines(std::string_view text, const std::function<float(std::string_view)>& measure,
                                    float width, std::size_t max_lines);

// The buttons every dialog has, for its rectangle.
varnel_core::Rect cancel_button(const varnel_core::Rect& dialog);
varnel_core::Rect confirm_button(const varnel_core::Rect& dialog);

}  // namespace dialog

// Asks for a preset name and a folder; the owner's callback does the saving.
class SaveAs final : public Panel {
 public:
  // Saves under the name in the folder (none: the top level); a reply on success, else the
  // one-line reason, which the dialog shows on its error line.
  using Save =
      std::function<varnel_core::Result<Reply>(const std::string&, const std::optional<std::string>&, EditorState&)>;
  // The folder chosen, shared with whoever else needs it (absent: the top level).
  using FolderCell = std::shared_ptr<std::optional<std::string>>;

  static constexpr const char* kQuestion = "Save Preset As";
  static constexpr const char* kTopLevel = "Uncategorised";

  // `bounds` is the editor's logical size, which the folder list stays inside.
  SaveAs(const varnel_core::Rect& rect, varnel_core::Size bounds, std::string_view initial_name,
         std::vector<std::string> folders, FolderCell selected_folder, Save save);

  varnel_core::Rect rect() const override { return rect_; }
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;
  varnel_model::Cursor cursor(float x, float y) const override;
  Reply input(const varnel_core::RawEvent& event, EditorState& state) override;
  std::optional<varnel_core::Rect> opaque() const override;
  bool takes_text(const varnel_core::raw::Key& key) const override;
  // Hands the name over to a native prompt on the first poll and saves with its answer.
  Reply poll(EditorState& state) override;
  // The folder row, when the folder chosen in the list differs from the one drawn.
  PanelUpdate update(EditorState& state) override;

  // Calls the save callback; a failure stays on the error line and the dialog stays open.
  Reply save(EditorState& state);

  varnel_core::Rect name_rect() const;
  varnel_core::Rect folder_rect() const;
  varnel_core::Rect error_rect() const;
  // Where the failure text goes: on the error line when it fits there, else wrapped over
  // the free band between the folder row and the buttons, full width, one line per
  // kErrorPitch, the last just above the buttons.
  static constexpr float kErrorPitch = 14.0f;
  struct ErrorLine {
    std::string text;
    varnel_core::Rect rect;
    bool operator==(const ErrorLine&) const = default;
  };
  std::vector<ErrorLine> error_lines(float scale) const;
  TextField& name_field() noexcept { return name_; }
  const TextField& name_field() const noexcept { return name_; }
  const std::optional<std::string>& error() const noexcept { return error_; }
  std::optional<bool> hover() const noexcept { return hover_; }
  const FolderCell& selected_folder() const noexcept { return selected_folder_; }
  // The list of folders a press on the folder row opens.
  std::unique_ptr<List> folder_list() const;

 private:
  std::optional<bool> hover_;
  TextField name_;
  std::optional<std::string> error_;
  Lettering lettering_;
  std::vector<std::string> folders_;
  FolderCell selected_folder_;
  Save save_;
  bool asked_ = false;
  varnel_core::Rect rect_;
  varnel_core::Size bounds_;
  std::optional<std::string> drawn_folder_;  // what the folder row showed when last drawn
};

// Asks the user to confirm a destructive step, answered with the pointer (or Enter).
class Confirm final : public Panel {
 public:
  using OnConfirm = std::function<Reply(EditorState&)>;

  Confirm(const varnel_core::Rect& rect, std::string message, std::string confirm_label, OnConfirm on_confirm);

  varnel_core::Rect rect() const override { return rect_; }
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;
  varnel_model::Cursor cursor(float x, float y) const override;
  Reply input(const varnel_core::RawEvent& event, EditorState& state) override;
  std::optional<varnel_core::Rect> opaque() const override;
  // Enter confirms (and Escape, through the view, cancels).
  bool wants_keyboard() const override { return true; }

  const std::string& message() const noexcept { return message_; }
  // The message on its line, or, when a long name makes it wider, over two lines (the second
  // kMessagePitch lower, still clear of the buttons; the rest cut short with "…").
  static constexpr float kMessagePitch = 14.0f;
  std::vector<SaveAs::ErrorLine> message_lines(float scale) const;
  const std::string& confirm_label() const noexcept { return confirm_label_; }
  std::optional<bool> hover() const noexcept { return hover_; }

 private:
  std::optional<bool> hover_;
  std::string message_;
  std::string confirm_label_;
  OnConfirm on_confirm_;
  Lettering lettering_;
  varnel_core::Rect rect_;
};

}  // namespace varnel
