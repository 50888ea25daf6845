// TextField: the editor's single-line text entry (preset and folder names). At most 64
// characters, a caret and a selection counted in characters (not bytes), mouse selection,
// clipboard paste and horizontal scrolling. Where the platform has a native text prompt the
// field hands the whole question to it instead of taking keys. Main thread.
#pragma once

#include "varnel/lettering.hpp"
#include "varnel/panel.hpp"
#include "varnel/prompt.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

class TextField final : public Panel {
 public:
  // What Enter (or a native answer) does with the text.
  using Commit = std::function<Reply(std::string, EditorState&)>;

  static constexpr std::size_t kMaxLen = 64;  // characters
  static constexpr float kTextSize = 11.0f;
  static constexpr float kPad = 6.0f;  // text start from the left edge; the text area is width - 2 x kPad

  // The whole text selected, the caret at its end. A text longer than 64 characters keeps its
  // first 64; bytes that are not UTF-8 become U+FFFD.
  TextField(const varnel_core::Rect& rect, std::string_view text, Commit on_commit);

  // Number of characters (Unicode scalar values) of UTF-8 text; each ill-formed byte run
  // counts as the one replacement character it becomes.
  static std::size_t len(std::string_view text);

  // ---- Panel ----
  varnel_core::Rect rect() const override { return rect_; }
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override;
  varnel_model::Cursor cursor(float x, float y) const override;
  Reply input(const varnel_core::RawEvent& event, EditorState& state) override;
  bool takes_text(const varnel_core::raw::Key& key) const override;
  // With a native prompt: asks it once, then waits for its answer. A cancelled question
  // closes the field; an answer becomes the text and is committed.
  Reply poll(EditorState& state) override;

  // ---- Editing (owners use these too) ----
  // Width of the first `i` characters (clamped to the text) at size 11 and the last drawing
  // scale, logical units.
  float x_of(std::size_t i) const;
  // Replaces the selection by `c`. Control characters (below 32, 127 to 159) are ignored, and
  // so is any character while the text is full and nothing is selected.
  void insert(char32_t c);
  // Removes the selected characters; false when nothing was selected.
  bool delete_selection();
  // Replaces the selection by `text` trimmed of white space, control characters turned into
  // spaces, cut off where the field is full.
  void paste(std::string_view text);
  // The first 64 characters of `text`, all selected, scrolled to the start.
  void set_text(std::string_view text);
  // With the editor's native prompt: hands the field over to it (takes_text becomes false) and
  // asks the question unless one is pending; true. Without one: false.
  bool ask(EditorState& state);
  // The answer of the pending native question, once it came (the question is then dropped).
  std::optional<PromptAnswer> take_answer();

  const std::string& text() const noexcept { return utf8_; }
  std::size_t length() const noexcept { return chars_.size(); }
  std::size_t caret() const noexcept { return caret_; }
  std::size_t anchor() const noexcept { return anchor_; }
  std::size_t selection_start() const noexcept { return caret_ < anchor_ ? caret_ : anchor_; }
  std::size_t selection_end() const noexcept { return caret_ < anchor_ ? anchor_ : caret_; }
  // Moves the caret, clamped to the text; without `extend` the selection collapses onto it.
  void set_caret(std::size_t caret, bool extend = false);
  float scroll() const noexcept { return scroll_; }
  bool dragging() const noexcept { return dragging_; }
  bool asked() const noexcept { return asked_; }
  bool prompt_pending() const noexcept { return prompt_.has_value(); }

  void set_rect(const varnel_core::Rect& rect) noexcept { rect_ = rect; }
  // The label and question a native prompt shows ("Name" and no question by default; a
  // field without a question asks with its label).
  void set_label(std::string label) { label_ = std::move(label); }
  void set_question(std::string question) { question_ = std::move(question); }
  // The scale text is measured at until the next draw (draw keeps it up to date).
  void set_scale(float scale);

  // The caret position nearest to logical x.
  std::size_t position_at(float x) const;
  // Scrolls so the caret lies inside the visible text area, without scrolling past the text.
  void scroll_caret_into_view();

 private:
  void erase(std::size_t from, std::size_t to);
  void sync_utf8();
  Reply key(const varnel_core::raw::Key& k, EditorState& state);

  std::u32string chars_;
  std::string utf8_;  // chars_ encoded, kept in step
  std::string label_ = "Name";
  std::string question_;
  Lettering lettering_;
  Commit on_commit_;
  varnel_core::Rect rect_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t max_len_ = kMaxLen;
  std::optional<Prompt> prompt_;
  float scroll_ = 0.0f;
  float scale_ = 1.0f;
  bool dragging_ = false;
  bool asked_ = false;
};

}  // namespace varnel
