// The single-line text field. Main thread.
#include "varnel/text_field.hpp"

#include "varnel/editor_state.hpp"
#include "varnel/theme.hpp"
#include "varnel_core/utf8.hpp"
#include "varnel_core/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnel {

namespace {

// Edits one line of text as an array of scalar values, so the caret, anchor and length limit count
// characters, and keeps a UTF-8 copy for measuring, drawing and committing. Pointer and key events
// move the caret or change the text, then adjust the scroll so that the caret stays visible.
// Selection is the span between anchor and caret, empty when they are equal. When the editor state
// offers a native prompt, polling asks it once and commits the answer through the same callback as
// Enter.
bool is_control(char32_t c) noexcept { return c < 32 || (c >= 127 && c <= 159); }

// Surrogates and values beyond U+10FFFF are not characters: a key event carrying one is
// dropped rather than turned into bytes that are not UTF-8.
bool is_scalar(char32_t c) noexcept { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Scalar values of `text`; ill-formed bytes become U+FFFD first.
std::u32string decode(std::string_view text) {
  // Repairing first guarantees whole sequences, so the reads of the following bytes below stay
  // inside the string.
  const std::string valid = varnel_core::utf8_lossy(text);
  std::u32string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const std::size_t n = varnel_core::utf8_sequence_length(valid, i);
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(valid[i + k])); };
    char32_t c = 0;
    switch (n) {
      case 1: c = b(0); break;
      case 2: c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
      // Each continuation byte carries six bits: E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
      case 3: c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
      default: c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

std::string encode(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) varnel_core::append_utf8(out, c);
  return out;
}

// Rounds half away from zero onto the physical pixel grid.
float snap(float x, float s) { return std::round(x * s) / s; }

}  // namespace

TextField::TextField(const varnel_core::Rect& rect, std::string_view text, Commit on_commit)
    : lettering_(Lettering::shared()), on_commit_(std::move(on_commit)), rect_(rect) {
  set_text(text);
}

std::size_t TextField::len(std::string_view text) { return decode(text).size(); }

// Must follow every change to chars_, because drawing, the prompt and commits read utf8_ rather
// than re-encoding.
void TextField::sync_utf8() { utf8_ = encode(chars_); }

// A zero, negative or non-finite scale is ignored and the last usable one stays in force for
// measuring.
void TextField::set_scale(float scale) {
  if (std::isfinite(scale) && scale > 0.0f) scale_ = scale;
}

// Measures the whole prefix instead of adding up single characters, so the offset matches the text
// as it is drawn. It is relative to the text's start, before padding and scroll.
float TextField::x_of(std::size_t i) const {
  i = std::min(i, chars_.size());
  if (i == 0) return 0.0f;
  return lettering_.width(encode(std::u32string_view(chars_).substr(0, i)), kTextSize, scale_);
}

// Clamps to the text's end, so callers may pass one position too many. Without extend the anchor
// follows and the selection collapses.
void TextField::set_caret(std::size_t caret, bool extend) {
  caret_ = std::min(caret, chars_.size());
  if (!extend) anchor_ = caret_;
}

void TextField::erase(std::size_t from, std::size_t to) {
  chars_.erase(from, to - from);
  caret_ = anchor_ = from;
  sync_utf8();
}

// A character that can't be inserted is rejected before the selection is touched, so it deletes
// nothing. A full field still accepts a character over a selection, since removing the selection
// frees at least one place.
void TextField::insert(char32_t c) {
  if (is_control(c) || !is_scalar(c)) return;
  if (caret_ == anchor_ && chars_.size() >= max_len_) return;
  delete_selection();
  chars_.insert(caret_, 1, c);
  caret_ = anchor_ = caret_ + 1;
  sync_utf8();
}

bool TextField::delete_selection() {
  if (caret_ == anchor_) return false;
  erase(selection_start(), selection_end());
  return true;
}

// Replaces the selection even when the pasted text trims to nothing. Control characters inside it,
// such as line breaks and tabs, become spaces to keep the field on one line; whatever exceeds the
// limit is dropped.
void TextField::paste(std::string_view text) {
  delete_selection();
  for (char32_t c : decode(varnel_core::trim(text))) {
    if (chars_.size() >= max_len_) break;
    insert(is_control(c) ? U' ' : c);
  }
  scroll_caret_into_view();
}

// Cuts by character, so the limit can't split a UTF-8 sequence. Leaves everything selected with
// the caret at the end, so the next typed character replaces the text.
void TextField::set_text(std::string_view text) {
  chars_ = decode(text);
  if (chars_.size() > max_len_) chars_.resize(max_len_);
  sync_utf8();
  caret_ = chars_.size();
  anchor_ = 0;
  scroll_ = 0.0f;
}

// Returns false without a native prompt, leaving the field to take keys itself. Once asked_ is set
// it stays set, which also turns off takes_text; a question still open is kept rather than asked
// twice.
bool TextField::ask(EditorState& state) {
  if (!state.presets.text_prompt) return false;
  asked_ = true;
  if (!prompt_) prompt_.emplace(state.presets.text_prompt->prompt(question_.empty() ? label_ : question_, label_, utf8_));
  return true;
}

std::optional<PromptAnswer> TextField::take_answer() {
  if (!prompt_) return std::nullopt;
  std::optional<PromptAnswer> answer = prompt_->answer();
  if (answer) prompt_.reset();
  return answer;
}

// Finds the caret position nearest to x, undoing padding and scroll first. With offsets 0, 6 and
// 12 and rel 8 the distances are 8, 2 and 4, so the result is 1. A tie keeps the earlier position.
std::size_t TextField::position_at(float x) const {
  const float rel = x - (rect_.x + kPad) + scroll_;
  std::size_t best = 0;
  float best_distance = std::fabs(rel);
  // Widths grow with i, so the distance falls and then rises: stop once it rises.
  for (std::size_t i = 1; i <= chars_.size(); ++i) {
    const float d = std::fabs(x_of(i) - rel);
    if (d < best_distance) {
      best = i, best_distance = d;
    } else if (d > best_distance) {
      break;
    }
  }
  return best;
}

void TextField::scroll_caret_into_view() {
  const float c = x_of(caret_);
  const float visible = rect_.width - 2.0f * kPad;
  if (scroll_ > c) {
    scroll_ = c;
  } else if (c > scroll_ + visible) {
    scroll_ = c - visible;
  }
  // Closes the gap after text gets shorter: with 100 units visible and scroll 50, text cut to 120
  // units pulls the scroll back to 20. Text that fits always ends at 0.
  scroll_ = std::min(scroll_, std::max(x_of(chars_.size()) - visible, 0.0f));
  scroll_ = std::max(scroll_, 0.0f);
}

varnel_model::Cursor TextField::cursor(float x, float y) const {
  (void)x, (void)y;
  return varnel_model::Cursor::Text;
}

bool TextField::takes_text(const varnel_core::raw::Key& key) const {
  (void)key;
  return !asked_;
}

Reply TextField::input(const varnel_core::RawEvent& event, EditorState& state) {
  namespace raw = varnel_core::raw;
  if (const auto* p = std::get_if<raw::Press>(&event.kind)) {
    // Shift keeps the old anchor, so a shifted click extends the selection.
    set_caret(position_at(p->x), p->modifiers.shift);
    dragging_ = true;
    return Reply::redraw();
  }
  if (std::holds_alternative<raw::Release>(event.kind)) {
    dragging_ = false;
    return Reply::none();
  }
  if (const auto* m = std::get_if<raw::Move>(&event.kind)) {
    if (!dragging_) return Reply::none();
    set_caret(position_at(m->x), true);
    scroll_caret_into_view();
    return Reply::damage({rect_});
  }
  if (const auto* k = std::get_if<raw::Key>(&event.kind)) return key(*k, state);
  return Reply::none();
}

Reply TextField::key(const varnel_core::raw::Key& k, EditorState& state) {
  using varnel_core::Key;
  if (!k.down) return Reply::none();
  const bool shift = k.modifiers.shift;
  const std::size_t n = chars_.size();
  switch (k.key.code()) {
    case Key::Char: {
      const char32_t c = k.key.character();
      const bool command = k.modifiers.command, control = k.modifiers.control;
      if (command && (c == U'a' || c == U'A')) {
        anchor_ = 0, caret_ = n;
      } else if ((command || control) && (c == U'v' || c == U'V')) {
        if (!state.clipboard) return Reply::none();
        const std::optional<std::string> text = state.clipboard->text();
        if (!text || text->empty()) return Reply::none();
        // The paste shortcut accepts either modifier, whereas select-all needs command; other
        // chords are not typed as letters.
        paste(*text);
      } else if (command || control) {
        return Reply::none();
      } else {
        insert(c);
      }
      break;
    }
    case Key::Enter:
      return on_commit_ ? on_commit_(utf8_, state) : Reply::none();
    case Key::Backspace:
      // A selection is removed by itself; only without one does the neighbouring character go.
      if (!delete_selection() && caret_ > 0) erase(caret_ - 1, caret_);
      break;
    case Key::Delete:
      if (!delete_selection() && caret_ < n) erase(caret_, caret_ + 1);
      break;
    case Key::ArrowUp:
    case Key::Home:
      set_caret(0, shift);
      break;
    case Key::ArrowDown:
    case Key::End:
      set_caret(n, shift);
      break;
    case Key::ArrowLeft:
      // Without shift, an arrow collapses a selection to its near edge instead of stepping: for 2
      // to 5, left gives 2 and right gives 5.
      if (caret_ == anchor_ || shift) {
        set_caret(caret_ > 0 ? caret_ - 1 : 0, shift);
      } else {
        set_caret(selection_start());
      }
      break;
    case Key::ArrowRight:
      if (caret_ == anchor_ || shift) {
        set_caret(caret_ + 1, shift);
      } else {
        set_caret(selection_end());
      }
      break;
    default:
      return Reply::none();
  }
  scroll_caret_into_view();
  return Reply::redraw();
}

Reply TextField::poll(EditorState& state) {
  // A field hands over once; after an answer it does not ask again by itself.
  if (!asked_ && !ask(state)) return Reply::none();
  std::optional<PromptAnswer> answer = take_answer();
  if (!answer) return Reply::none();
  if (std::holds_alternative<PromptCancelled>(*answer)) return Reply::close();
  set_text(std::get<std::string>(*answer));
  Reply reply = on_commit_ ? on_commit_(utf8_, state) : Reply::none();
  // A final reply from the commit is passed on; otherwise the field redraws, as the answer has
  // replaced its text.
  return reply.is_final() ? std::move(reply) : Reply::redraw();
}

void TextField::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  const float s = transform.sx;
  // Text widths depend on the scale, so a zoom change remeasures and scrolls again before anything
  // is placed.
  if (std::fabs(s - scale_) > 0x1p-23f) {
    set_scale(s);
    scroll_caret_into_view();
  }
  const auto [x, y, w, h] = rect_;
  const float inset = 0.5f / s;
  const varnel_core::Path box =
      varnel_core::rounded_rect(varnel_core::Rect{x + inset, y + inset, w - 2.0f * inset, h - 2.0f * inset}, 3.0f);
  const varnel_text::LineMetrics m = lettering_.line_metrics(kTextSize);
  const float t = m.ascent - m.descent;
  const float ty = y + h / 2.0f - t / 2.0f;
  const float text_x = x + kPad - scroll_;
  const float clip_left = x + 5.0f, clip_right = x + w - 5.0f;
  {
    varnel_core::Canvas canvas(target);
    canvas.fill_path(box, theme::color(0), transform);
    if (caret_ != anchor_) {
      const float left = std::max(text_x + x_of(selection_start()), clip_left);
      // Both edges are clamped to the clip range; a selection scrolled fully out of view ends with
      // right <= left and is skipped.
      const float right = std::min(text_x + x_of(selection_end()), clip_right);
      if (right > left) canvas.fill_rect(varnel_core::Rect{left, ty, right - left, t}, theme::color(6), transform);
    }
  }
  lettering_.draw_clipped(target, utf8_, theme::text_color(2), kTextSize, transform, text_x, ty + m.ascent,
                          varnel_text::ClipEdges{clip_left, y, clip_right, y + h});
  varnel_core::Canvas canvas(target);
  // Snapping keeps the one-pixel caret sharp: at scale 2, 10.3 becomes 10.5. It is drawn after the
  // text so that glyphs don't cover it.
  const float cx = snap(text_x + x_of(caret_), s);
  if (clip_left <= cx && cx <= clip_right)
    canvas.fill_rect(varnel_core::Rect{cx, ty, 1.0f / s, t}, theme::color(2), transform);
  canvas.stroke_path(box, theme::color(1),
                     varnel_core::Stroke{1.0f / s, varnel_core::LineCap::Butt, varnel_core::LineJoin::Miter, 4.0f},
                     transform);
}

}  // namespace varnel
