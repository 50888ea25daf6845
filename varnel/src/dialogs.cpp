// The save-as and confirmation dialogs and their drawing helpers. Main thread.
#include "varnel/dialogs.hpp"

#include "varnel/editor_state.hpp"
#include "varnel_core/utf8.hpp"
#include "varnel_core/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace varnel {

namespace {

using varnel_core::Rect;

varnel_core::Color to_color(Rgba8 c) { return varnel_core::Color::rgba8(c.r, c.g, c.b, c.a); }
// Goes through to_color so that text and shapes get the same conversion from a theme colour.
varnel_text::Rgba to_text(Rgba8 c) {
  const varnel_core::Color k = to_color(c);
  return {k.r, k.g, k.b, k.a};
}
// Looks the theme up at each call, so a new theme takes effect at the next draw.
Rgba8 colour(std::size_t index) { return theme::current().colours[index]; }

// Which button a point lies on: false Cancel, true the confirming one.
std::optional<bool> button_at(const Rect& dialog, float x, float y) {
  // The two buttons are 6 units apart and cannot both contain a point, so the order of the tests
  // does not matter.
  if (dialog::cancel_button(dialog).contains(x, y)) return false;
  if (dialog::confirm_button(dialog).contains(x, y)) return true;
  return std::nullopt;
}

Rect button_of(const Rect& dialog, bool confirm) {
  return confirm ? dialog::confirm_button(dialog) : dialog::cancel_button(dialog);
}

// The buttons whose look changes when the hover moves from `before` to `after`.
std::vector<Rect> hover_damage(const Rect& dialog, std::optional<bool> before, std::optional<bool> after) {
  // Moving from Cancel to the confirming button gives both rects, and moving in from elsewhere
  // gives one. Callers must compute this before they overwrite their hover state.
  std::vector<Rect> rects;
  if (before) rects.push_back(button_of(dialog, *before));
  if (after) rects.push_back(button_of(dialog, *after));
  return rects;
}

// The frame's corners are rounded by 3, so what lies behind can show there. Only the area 3 in
// from each edge is reported, and nothing when a side is 6 or less.
std::optional<Rect> inset_opaque(const Rect& r) {
  if (r.width > 6.0f && r.height > 6.0f) return Rect{r.x + 3.0f, r.y + 3.0f, r.width - 6.0f, r.height - 6.0f};
  return std::nullopt;
}

// The fill comes first or it would cover the outline. Dividing by the scale keeps the line one
// device pixel wide: at scale 2 it is 0.5 units.
void frame(varnel_core::PixelView target, const Rect& rect, const varnel_core::Transform& transform) {
  dialog::fill_rounded(target, rect, colour(0), transform);
  dialog::outline_in(target, rect, colour(1), 1.0f / transform.sx, transform);
}

// Key releases do not count, so one press of Enter confirms once and not again when the key comes
// up.
bool is_enter_down(const varnel_core::RawEvent& event) {
  const auto* k = std::get_if<varnel_core::raw::Key>(&event.kind);
  return k != nullptr && k->down && k->key.code() == varnel_core::Key::Enter;
}

}  // namespace

namespace dialog {

void fill_rounded(varnel_core::PixelView target, const Rect& rect, Rgba8 colour,
                  const varnel_core::Transform& transform) {
  varnel_core::Canvas canvas(target);
  canvas.fill_path(varnel_core::rounded_rect(rect, 3.0f), to_color(colour), transform);
}

// A stroke lies half on each side of its path, so the path is moved in by half the width. For a 72
// by 22 rect and width 1 it measures 71 by 21, and the line's outer edge meets the rect.
void outline_in(varnel_core::PixelView target, const Rect& rect, Rgba8 colour, float width,
                const varnel_core::Transform& transform) {
  const float h = width / 2.0f;
  varnel_core::Canvas canvas(target);
  canvas.stroke_path(
      varnel_core::rounded_rect(Rect{rect.x + h, rect.y + h, rect.width - width, rect.height - width}, 3.0f),
      to_color(colour), varnel_core::Stroke{width, varnel_core::LineCap::Butt, varnel_core::LineJoin::Miter, 4.0f},
      transform);
}

// Centres the text vertically and clips it to `rect`; x is where the text starts and may lie
// outside the rect. With ascent 10 and a descent counted as -3, the baseline is 3.5 below the
// middle and the text reaches 6.5 to either side.
void label(varnel_core::PixelView target, const Lettering& lettering, std::string_view text, const Rect& rect,
           float x, Rgba8 colour, const varnel_core::Transform& transform) {
  const varnel_text::LineMetrics m = lettering.line_metrics(kTextSize);
  lettering.draw_clipped(target, text, to_text(colour), kTextSize, transform, x,
                         rect.y + rect.height / 2.0f + (m.ascent + m.descent) / 2.0f,
                         varnel_text::ClipEdges{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
}

// The layers go from back to front: the primary fill, the hover fill over it, the outline, the
// text. Text wider than the button starts left of it, and label() clips it at both ends.
void button(varnel_core::PixelView target, const Lettering& lettering, std::string_view text, const Rect& rect,
            bool hovered, bool primary, const varnel_core::Transform& transform) {
  if (primary) fill_rounded(target, rect, colour(6), transform);
  if (hovered) fill_rounded(target, rect, colour(5), transform);
  outline_in(target, rect, colour(1), 1.0f / transform.sx, transform);
  const float w = lettering.width(text, kTextSize, transform.sx);
  label(target, lettering, text, rect, rect.x + rect.width / 2.0f - w / 2.0f, colour(2), transform);
}

void dots(varnel_core::PixelView target, Rgba8 colour, float x, float y, const varnel_core::Transform& transform) {
  varnel_core::Path path;
  for (float dx : {-4.0f, 0.0f, 4.0f}) path.circle(x + dx, y, 1.2f);
  varnel_core::Canvas canvas(target);
  canvas.fill_path(path, to_color(colour), transform);
}

// Centres a box on the anchor and keeps it 2 units inside the bounds. On one axis, an anchor at
// 100 with span 50 and a length of 200 give 25. A box too large for the bounds starts at 2 and
// runs over at the far side.
Rect centred_over(const Rect& anchor, varnel_core::Size size, varnel_core::Size bounds) {
  const auto place = [](float start, float span, float length, float limit) {
    const float p = start + span / 2.0f - length / 2.0f;
    // Never below 2, so the limits stay in order when the length exceeds the bounds.
    const float upper = std::fmax(limit - 2.0f - length, 2.0f);
    return std::round(std::fmax(std::fmin(p, upper), 2.0f));
  };
  return Rect{place(anchor.x, anchor.width, size.width, bounds.width),
              place(anchor.y, anchor.height, size.height, bounds.height), size.width, size.height};
}

namespace {

// A piece of text that wrap_lines puts on one line whole. A word too wide for a line becomes
// several of these.
struct Word {
  std::string text;
  bool space_before = false;  // false for the pieces of a cut word after the first
};

// Advances by at least one byte, so a reported length of 0 cannot stall the loops in wrap_lines.
// The result can pass the end of the text when a sequence is cut short, so callers limit it to the
// size.
std::size_t next_boundary(std::string_view s, std::size_t i) {
  return i + std::max<std::size_t>(varnel_core::utf8_sequence_length(s, i), 1);
}

// Puts back one space between words and none inside a cut word: "ab", "cd" without a space before
// it and "ef" with one give "abcd ef". The first word on a line drops its space.
std::string joined(std::span<const Word> words) {
  std::string out;
  for (const Word& w : words) {
    if (!out.empty() && w.space_before) out += ' ';
    out += w.text;
  }
  return out;
}

}  // namespace

// Cuts the text into words, fills lines greedily, and shortens the last line with an ellipsis if
// words are left over. At one unit per character and width 5, "abcdefg hi" gives "abcde" and "fg
// hi", but "abcd…" when max_lines is 1. Runs of spaces collapse, and empty text gives no lines.
std::vector<std::string> wrap_lines(std::string_view text, const std::function<float(std::string_view)>& measure,
                                    float width, std::size_t max_lines) {
  max_lines = std::max<std::size_t>(max_lines, 1);
  std::vector<Word> words;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    // A word wider than a line goes in pieces that fit it (one character at least).
    bool first = true;
    while (!word.empty()) {
      // The first character is taken without measuring. Each pass therefore removes something, and
      // the loop ends even when the width is narrower than one character.
      std::size_t cut = std::min(next_boundary(word, 0), word.size());
      while (cut < word.size()) {
        const std::size_t next = std::min(next_boundary(word, cut), word.size());
        // The whole prefix is measured, not the sum of single characters, so the result matches
        // how the piece is drawn.
        if (measure(word.substr(0, next)) > width) break;
        cut = next;
      }
      words.push_back({std::string(word.substr(0, cut)), first});
      word.remove_prefix(cut);
      first = false;
    }
  }

  std::vector<std::string> lines;
  std::size_t start = 0;
  // Stops one line short of the limit, because the last line must take whatever is left and may
  // need the ellipsis.
  while (start < words.size() && lines.size() + 1 < max_lines) {
    // A line takes its first word unmeasured, so `start` moves on in each pass.
    std::size_t end = start + 1;
    while (end < words.size() && measure(joined(std::span(words).subspan(start, end - start + 1))) <= width) ++end;
    lines.push_back(joined(std::span(words).subspan(start, end - start)));
    start = end;
  }
  if (start == words.size()) return lines;
  std::string rest = joined(std::span(words).subspan(start));
  if (measure(rest) <= width) {
    lines.push_back(std::move(rest));
    return lines;
  }
  const std::string ellipsis = "\u2026";
  // Drops one character at a time until the text fits with the ellipsis. If nothing fits, the
  // ellipsis alone is returned, even where it is wider than the line.
  while (!rest.empty() && measure(rest + ellipsis) > width) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a two-byte
    // character is erased whole and the string stays well formed.
    std::size_t back = rest.size() - 1;
    while (back > 0 && (static_cast<unsigned char>(rest[back]) & 0xC0) == 0x80) --back;
    rest.erase(back);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
  }
  lines.push_back(rest + ellipsis);
  return lines;
}

// Both buttons end 10 above the dialog's bottom, and the confirming one ends 10 from its right
// edge. Their top edge also limits the text in error_lines and message_lines, so moving them
// changes how many lines fit.
Rect cancel_button(const Rect& d) { return {d.x + d.width - 160.0f, d.y + d.height - 32.0f, 72.0f, 22.0f}; }
Rect confirm_button(const Rect& d) { return {d.x + d.width - 82.0f, d.y + d.height - 32.0f, 72.0f, 22.0f}; }

}  // namespace dialog

// ---- SaveAs ----

SaveAs::SaveAs(const Rect& rect, varnel_core::Size bounds, std::string_view initial_name,
               std::vector<std::string> folders, FolderCell selected_folder, Save save)
    : name_(Rect{rect.x + 62.0f, rect.y + 10.0f, rect.width - 72.0f, 20.0f}, initial_name, nullptr),
      lettering_(Lettering::shared()),
      folders_(std::move(folders)),
      selected_folder_(selected_folder ? std::move(selected_folder)
                                       : std::make_shared<std::optional<std::string>>()),
      save_(std::move(save)),
      rect_(rect),
      bounds_(bounds) {
  name_.set_question(kQuestion);
}

// The same numbers as in the constructor, which gives them to name_. They must change together, or
// presses would be tested against a different area from the one the field was given.
Rect SaveAs::name_rect() const { return {rect_.x + 62.0f, rect_.y + 10.0f, rect_.width - 72.0f, 20.0f}; }
Rect SaveAs::folder_rect() const { return {rect_.x + 62.0f, rect_.y + 38.0f, rect_.width - 72.0f, 20.0f}; }
// Ends 4 units left of the Cancel button, at the buttons' height.
Rect SaveAs::error_rect() const { return {rect_.x + 10.0f, rect_.y + rect_.height - 32.0f, rect_.width - 174.0f, 22.0f}; }

// Measures at the drawing scale, so whether the message wraps can differ from one scale to
// another. Without an error the result is empty.
std::vector<SaveAs::ErrorLine> SaveAs::error_lines(float scale) const {
  if (!error_) return {};
  const auto measure = [&](std::string_view t) { return lettering_.width(t, dialog::kTextSize, scale); };
  const Rect line = error_rect();
  if (measure(*error_) <= line.width) return {{*error_, line}};
  // Too long for the line beside the buttons (a small dialog's is about 100 wide): the free
  // band above them, as many lines as it holds.
  const float top = folder_rect().y + folder_rect().height + 4.0f;
  const float bottom = dialog::cancel_button(rect_).y - 2.0f;
  // A dialog 130 high has a band from 62 to 96, which holds two lines if the pitch is 15. The
  // clamp comes before the cast because a low dialog makes the quotient negative, which has no
  // valid unsigned value.
  const auto fit = static_cast<std::size_t>(std::clamp(std::floor((bottom - top) / kErrorPitch), 1.0f, 4.0f));
  const std::vector<std::string> texts = dialog::wrap_lines(*error_, measure, rect_.width - 20.0f, fit);
  std::vector<ErrorLine> lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Counts up from the bottom, so the last line ends just above the buttons and spare room stays
    // on top.
    const float y = bottom - static_cast<float>(texts.size() - i) * kErrorPitch;
    lines.push_back({texts[i], Rect{rect_.x + 10.0f, y, rect_.width - 20.0f, kErrorPitch}});
  }
  return lines;
}

std::optional<Rect> SaveAs::opaque() const { return inset_opaque(rect_); }

bool SaveAs::takes_text(const varnel_core::raw::Key& key) const { return name_.takes_text(key); }

varnel_model::Cursor SaveAs::cursor(float x, float y) const {
  // Tests whether there is a button at all, not which one: Cancel is a filled optional holding
  // false and still gives the pointer.
  return button_at(rect_, x, y) ? varnel_model::Cursor::Pointer : varnel_model::Cursor::Default;
}

void SaveAs::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  frame(target, rect_, transform);
  const float s = transform.sx;
  dialog::label(target, lettering_, "Name", Rect{rect_.x + 10.0f, rect_.y + 10.0f, 52.0f, 20.0f}, rect_.x + 10.0f,
                colour(3), transform);
  name_.draw(target, transform);

  const Rect row = folder_rect();
  dialog::label(target, lettering_, "Folder", Rect{rect_.x + 10.0f, row.y, 52.0f, 20.0f}, rect_.x + 10.0f, colour(3),
                transform);
  dialog::outline_in(target, row, colour(1), 1.0f / s, transform);
  // Remembers what is painted, so that update() can notice when the folder list has changed the
  // shared cell.
  drawn_folder_ = *selected_folder_;
  const float e = row.x + row.width - 10.0f, m = row.y + row.height / 2.0f;
  // The name stops short of the chevron.
  dialog::label(target, lettering_, drawn_folder_ ? std::string_view(*drawn_folder_) : std::string_view(kTopLevel),
                Rect{row.x, row.y, std::max(e - 6.0f - row.x, 0.0f), row.height}, row.x + 6.0f, colour(2), transform);
  {
    varnel_core::Path chevron;
    chevron.move_to(e - 3.0f, m - 1.5f).line_to(e, m + 1.5f).line_to(e + 3.0f, m - 1.5f);
    varnel_core::Canvas canvas(target);
    canvas.stroke_path(chevron, to_color(colour(3)),
                       varnel_core::Stroke{1.2f, varnel_core::LineCap::Round, varnel_core::LineJoin::Round, 4.0f},
                       transform);
  }

  if (error_) {
    for (const ErrorLine& line : error_lines(s))
      dialog::label(target, lettering_, line.text, line.rect, line.rect.x, colour(2), transform);
  }
  // An empty hover_ equals neither false nor true, so neither button is highlighted when the
  // pointer is elsewhere.
  dialog::button(target, lettering_, "Cancel", dialog::cancel_button(rect_), hover_ == false, false, transform);
  dialog::button(target, lettering_, "Save", dialog::confirm_button(rect_), hover_ == true, true, transform);
}

// Row 0 is the top level and row i + 1 is folders_[i]. The choice callback and the preselection
// both depend on this shift.
std::unique_ptr<List> SaveAs::folder_list() const {
  std::vector<std::string> items;
  items.reserve(folders_.size() + 1);
  items.emplace_back(kTopLevel);
  items.insert(items.end(), folders_.begin(), folders_.end());
  const std::size_t count = items.size();

  const Rect row = folder_rect();
  // Shows at most eight rows, with 6 units for the borders; centre_on below brings a later
  // selection into view.
  const float height = static_cast<float>(std::min<std::size_t>(count, 8)) * List::kRowHeight + 6.0f;
  float top = row.y + row.height + 1.0f;
  // Without room below, the list goes above the folder row, but no higher than 2.
  if (!(top + height <= bounds_.height - 2.0f)) top = std::max(row.y - 1.0f - height, 2.0f);

  // The callback holds the shared cell and its own copy of the folders, not the dialog. Writing
  // the cell is enough to report the choice, since draw, update and save all read it.
  auto list = std::make_unique<List>(Rect{row.x, top, row.width, height}, std::move(items),
                                     [cell = selected_folder_, folders = folders_](std::size_t k, EditorState&) {
                                       if (k == 0) {
                                         cell->reset();
                                       } else if (k - 1 < folders.size()) {
                                         *cell = folders[k - 1];
                                       }
                                       return Reply::close();
                                     });
  // With folders A and B, a selected B gives 2 and no folder gives 0. A selected folder that is
  // not in the list marks no row, instead of pointing to the top level.
  std::optional<std::size_t> current = 0;
  if (*selected_folder_) {
    const auto it = std::find(folders_.begin(), folders_.end(), **selected_folder_);
    current = it != folders_.end() ? std::optional<std::size_t>(static_cast<std::size_t>(it - folders_.begin()) + 1)
                                   : std::nullopt;
  }
  list->set_selected(current);
  if (current) list->centre_on(*current);
  return list;
}

// The name goes to the callback as typed, with no check here. On success the callback's reply
// decides what happens to the dialog; on failure the dialog stays open and shows the error.
Reply SaveAs::save(EditorState& state) {
  if (!save_) return Reply::none();
  varnel_core::Result<Reply> result = save_(name_.text(), *selected_folder_, state);
  if (result) {
    error_.reset();
    return std::move(result).value();
  }
  error_ = result.error();
  return Reply::redraw();
}

// Tests presses against the parts in turn and passes the rest to the name field. A press on no
// part still answers with a redraw.
Reply SaveAs::input(const varnel_core::RawEvent& event, EditorState& state) {
  namespace raw = varnel_core::raw;
  if (const auto* p = std::get_if<raw::Press>(&event.kind)) {
    if (name_rect().contains(p->x, p->y)) {
      if (state.presets.text_prompt) {
        name_.ask(state);
        // Marks the question as put, so that poll() waits for the answer and does not ask a second
        // time.
        asked_ = true;
        return Reply::redraw();
      }
      return name_.input(event, state);
    }
    if (folder_rect().contains(p->x, p->y)) return Reply::open(folder_list());
    if (dialog::cancel_button(rect_).contains(p->x, p->y)) return Reply::close();
    if (dialog::confirm_button(rect_).contains(p->x, p->y)) return save(state);
    return Reply::redraw();
  }
  // Releases go to the field wherever they fall, because a press that began in it may end outside.
  if (std::holds_alternative<raw::Release>(event.kind)) return name_.input(event, state);
  if (const auto* m = std::get_if<raw::Move>(&event.kind)) {
    // The field sees moves outside its rect as well, and its reply is merged with the hover's so
    // that neither repaint is lost.
    Reply field = name_.input(event, state);
    const std::optional<bool> now = button_at(rect_, m->x, m->y);
    Reply hover = Reply::none();
    if (now != hover_) {
      // Must come before hover_ is overwritten, since the old button needs repainting too.
      hover = Reply::damage(hover_damage(rect_, hover_, now));
      hover_ = now;
    }
    return Reply::and_then(std::move(field), std::move(hover));
  }
  // Must come before the general key case, or Enter would go to the name field instead of saving.
  if (is_enter_down(event)) return save(state);
  if (std::holds_alternative<raw::Key>(event.kind)) return name_.input(event, state);
  return Reply::none();
}

// Drives the external text prompt. While ask() returns false, asked_ stays unset and the next poll
// tries again. After that the question is not repeated from here, even when the save fails; a
// press on the name field can put it again.
Reply SaveAs::poll(EditorState& state) {
  if (!asked_) {
    if (!name_.ask(state)) return Reply::none();
    asked_ = true;
  }
  std::optional<PromptAnswer> answer = name_.take_answer();
  // A cancelled prompt leaves the dialog open with the name it had.
  if (!answer || std::holds_alternative<PromptCancelled>(*answer)) return Reply::none();
  name_.set_text(std::get<std::string>(*answer));
  // An answer saves at once, without a press on Save.
  return save(state);
}

PanelUpdate SaveAs::update(EditorState& state) {
  (void)state;
  // The folder list writes the cell without touching this dialog, so the change is found here by
  // comparison. The difference lasts until draw() records the new folder.
  if (*selected_folder_ == drawn_folder_) return {};
  return {std::vector<Rect>{folder_rect()}};
}

// ---- Confirm ----

Confirm::Confirm(const Rect& rect, std::string message, std::string confirm_label, OnConfirm on_confirm)
    : message_(std::move(message)),
      confirm_label_(std::move(confirm_label)),
      on_confirm_(std::move(on_confirm)),
      lettering_(Lettering::shared()),
      rect_(rect) {}

std::optional<Rect> Confirm::opaque() const { return inset_opaque(rect_); }

varnel_model::Cursor Confirm::cursor(float x, float y) const {
  return button_at(rect_, x, y) ? varnel_model::Cursor::Pointer : varnel_model::Cursor::Default;
}

// Gives the whole message on one line if it fits, otherwise at most two lines, the last cut with
// an ellipsis if needed.
std::vector<SaveAs::ErrorLine> Confirm::message_lines(float scale) const {
  const Rect line{rect_.x + 10.0f, rect_.y + 10.0f, rect_.width - 20.0f, 18.0f};
  const auto measure = [&](std::string_view t) { return lettering_.width(t, dialog::kTextSize, scale); };
  if (measure(message_) <= line.width) return {{message_, line}};
  // A second line fits only where the buttons leave room for it.
  const float room = dialog::cancel_button(rect_).y - 2.0f - (line.y + line.height);
  const std::size_t max_lines = room >= kMessagePitch - 4.0f ? 2 : 1;
  std::vector<SaveAs::ErrorLine> lines;
  for (std::string& text : dialog::wrap_lines(message_, measure, line.width, max_lines)) {
    // lines.size() is read before the push, so the first line gets offset 0 and the second one
    // pitch.
    const float y = line.y + static_cast<float>(lines.size()) * kMessagePitch;
    lines.push_back({std::move(text), Rect{line.x, y, line.width, line.height}});
  }
  return lines;
}

void Confirm::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  frame(target, rect_, transform);
  for (const SaveAs::ErrorLine& line : message_lines(transform.sx))
    dialog::label(target, lettering_, line.text, line.rect, line.rect.x, colour(2), transform);
  dialog::button(target, lettering_, "Cancel", dialog::cancel_button(rect_), hover_ == false, false, transform);
  dialog::button(target, lettering_, confirm_label_, dialog::confirm_button(rect_), hover_ == true, true, transform);
}

Reply Confirm::input(const varnel_core::RawEvent& event, EditorState& state) {
  namespace raw = varnel_core::raw;
  // Shared by the button and the Enter key. Without a callback it does nothing and the dialog
  // stays open.
  const auto confirm = [&] { return on_confirm_ ? on_confirm_(state) : Reply::none(); };
  if (const auto* p = std::get_if<raw::Press>(&event.kind)) {
    if (dialog::cancel_button(rect_).contains(p->x, p->y)) return Reply::close();
    if (dialog::confirm_button(rect_).contains(p->x, p->y)) return confirm();
    return Reply::redraw();
  }
  if (const auto* m = std::get_if<raw::Move>(&event.kind)) {
    const std::optional<bool> now = button_at(rect_, m->x, m->y);
    // Moves that stay on the same button, or off both, cause no repaint.
    if (now == hover_) return Reply::none();
    // Taken while hover_ still holds the old button, so that its highlight is cleared as well.
    std::vector<Rect> rects = hover_damage(rect_, hover_, now);
    hover_ = now;
    return Reply::damage(std::move(rects));
  }
  if (is_enter_down(event)) return confirm();
  return Reply::none();
}

}  // namespace varnel
