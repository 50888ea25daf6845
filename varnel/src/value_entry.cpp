// The typed-value panel. Main thread.
#include "varnel/value_entry.hpp"

#include "varnel/dialogs.hpp"
#include "varnel/editor_state.hpp"
#include "varnel/theme.hpp"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

using varnel_core::Rect;
namespace raw = varnel_core::raw;

// Caps the wrapped refusal text. place() and the damage in input() count on the same number, so a
// taller reason needs no change there.
constexpr std::size_t kMaxReasonLines = 2;
constexpr float kPad = 8.0f;

Rgba8 colour(std::size_t index) { return theme::current().colours[index]; }

// What a text the parameter reads looks like: its labels, or its range as the user sees it.
std::string hint_for(const varnel_model::ParamSpec& spec) {
  const auto labels = spec.effective_labels();
  if (spec.is_discrete() && !labels.empty()) {
    std::string out = "type ";
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // Three labels read "type Off, Low or High": i = 1 gets the comma, i = 2 is last and gets "
      // or ". Two labels get only " or ".
      if (i > 0) out += i + 1 == labels.size() ? " or " : ", ";
      out += labels[i];
    }
    return out;
  }
  return "type " + spec.format(spec.min) + " to " + spec.format(spec.max);
}

}  // namespace

// The field starts with the parameter's current value as formatted text. Its rectangle repeats the
// sums in field_rect(), which decides hits and the cursor, so change both together.
ValueEntry::ValueEntry(const Rect& rect, std::uint32_t param, const EditorState& state)
    : rect_(rect),
      param_(param),
      title_(state.model().spec(param).name),
      hint_(hint_for(state.model().spec(param))),
      field_(Rect{rect.x + kPad, rect.y + 24.0f, rect.width - 2.0f * kPad, 20.0f},
             state.model().spec(param).format(state.model().value(param)), nullptr),
      lettering_(Lettering::shared()) {
  field_.set_label(title_);
}

// Tries the right of the anchor first, then the left, and centres on the anchor vertically. The
// lower limit reserves room for the longest reason, so a refused value can grow the panel
// downwards inside the frame.
Rect ValueEntry::place(const Rect& anchor, varnel_core::Size frame) {
  const float tallest = kHeight + kReasonPitch * static_cast<float>(kMaxReasonLines);
  float x = anchor.x + anchor.width + kGap;
  if (x + kWidth > frame.width - 2.0f) x = anchor.x - kGap - kWidth;
  // The outer fmax runs last, so in a frame too narrow for the panel the left margin of 2 wins and
  // the right side overhangs.
  x = std::fmax(std::fmin(x, frame.width - 2.0f - kWidth), 2.0f);
  float y = anchor.y + anchor.height / 2.0f - kHeight / 2.0f;
  y = std::fmax(std::fmin(y, frame.height - 2.0f - tallest), 2.0f);
  return Rect{std::round(x), std::round(y), kWidth, kHeight};
}

// The height follows reason_ and scale_, so it changes as soon as a reason is set or cleared,
// before the next draw.
Rect ValueEntry::rect() const {
  const float lines = static_cast<float>(reason_lines(scale_).size());
  return Rect{rect_.x, rect_.y, rect_.width, rect_.height + lines * kReasonPitch};
}

Rect ValueEntry::field_rect() const { return Rect{rect_.x + kPad, rect_.y + 24.0f, rect_.width - 2.0f * kPad, 20.0f}; }

std::vector<std::string> ValueEntry::reason_lines(float scale) const {
  if (!reason_) return {};
  const auto measure = [&](std::string_view t) { return lettering_.width(t, dialog::kTextSize, scale); };
  return dialog::wrap_lines(*reason_, measure, rect_.width - 2.0f * kPad, kMaxReasonLines);
}

std::optional<Rect> ValueEntry::opaque() const {
  const Rect r = rect();
  return Rect{r.x + 3.0f, r.y + 3.0f, r.width - 6.0f, r.height - 6.0f};
}

varnel_model::Cursor ValueEntry::cursor(float x, float y) const {
  return field_rect().contains(x, y) ? varnel_model::Cursor::Text : varnel_model::Cursor::Default;
}

void ValueEntry::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  // Must come before rect(), which wraps the reason at scale_ to find the panel's height.
  scale_ = transform.sx;
  const Rect r = rect();
  dialog::fill_rounded(target, r, colour(0), transform);
  // Dividing by the scale keeps the outline one physical pixel wide: at scale 2 it is 0.5 units.
  dialog::outline_in(target, r, colour(1), 1.0f / transform.sx, transform);
  dialog::label(target, lettering_, title_, Rect{r.x + kPad, r.y + 4.0f, r.width - 2.0f * kPad, 18.0f}, r.x + kPad,
                colour(3), transform);
  field_.draw(target, transform);
  const std::vector<std::string> lines = reason_lines(scale_);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Rect line{r.x + kPad, rect_.y + rect_.height - 6.0f + static_cast<float>(i) * kReasonPitch,
                    r.width - 2.0f * kPad, kReasonPitch};
    dialog::label(target, lettering_, lines[i], line, line.x, colour(7), transform);
  }
}

// Refused text keeps the panel open with the reason under the field and leaves the model
// untouched. An accepted value is set between begin and end, as one gesture, and flushed before
// the panel closes.
Reply ValueEntry::commit(EditorState& state) {
  const varnel_model::ParamSpec& spec = state.model().spec(param_);
  const std::optional<float> value = spec.parse(field_.text());
  if (!value) {
    reason_ = "\u201c" + field_.text() + "\u201d is not a value; " + hint_;
    return Reply::redraw();
  }
  varnel_model::Edit edit = state.edit(varnel_model::EditOrigin::User);
  edit.begin(param_);
  edit.set(param_, *value);
  edit.end(param_);
  state.flush_engine();
  return Reply::close();
}

Reply ValueEntry::input(const varnel_core::RawEvent& event, EditorState& state) {
  if (const auto* p = std::get_if<raw::Press>(&event.kind)) {
    if (field_rect().contains(p->x, p->y)) return field_.input(event, state);
    return Reply::none();
  }
  // Only the key going down commits; the release of Enter goes on to the field.
  if (const auto* k = std::get_if<raw::Key>(&event.kind); k != nullptr && k->down && k->key == varnel_core::Key::Enter)
    return commit(state);
  const bool had_reason = reason_.has_value();
  Reply reply = field_.input(event, state);
  // Typing again takes the reason away: it was about the text that was refused.
  if (had_reason && std::holds_alternative<raw::Key>(event.kind) && !reply.is_none()) {
    reason_.reset();
    // Clearing the reason has already shrunk rect(), so the damage is built from the base height
    // plus the maximum number of lines, to repaint where the old text stood.
    return Reply::and_then(std::move(reply), Reply::damage({Rect{rect_.x, rect_.y, rect_.width,
                                                                  rect_.height + kReasonPitch * kMaxReasonLines}}));
  }
  return reply;
}

// An answer from the prompt takes the same path as Enter. It is put into the field first, because
// commit() reads the field's text and a refused answer then stays there to be corrected.
Reply ValueEntry::poll(EditorState& state) {
  if (!field_.ask(state)) return Reply::none();
  std::optional<PromptAnswer> answer = field_.take_answer();
  if (!answer) return Reply::none();
  if (std::holds_alternative<PromptCancelled>(*answer)) return Reply::close();
  field_.set_text(std::get<std::string>(*answer));
  return commit(state);
}

}  // namespace varnel
