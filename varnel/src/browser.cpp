// The preset browser panel and its flows: loading, folder and preset menus, renames, moves by
// menu or by dragging onto a place, deletions with confirmation, the footer's actions and the
// save-as dialog builder. The menus and dialogs it opens talk back only through the shared
// cell, which each borrows for one call; the browser rebuilds from the store in `update`.
#include "varnel/browser.hpp"

#include "varnel/editor_state.hpp"
#include "varnel/preset_library.hpp"
#include "varnel/theme.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel {

using varnel_core::Rect;
using browser::quoted;
namespace raw = varnel_core::raw;

namespace {

constexpr float kDragThreshold = 3.0f;  // logical units the pointer moves before a press drags
constexpr float kConfirmWidth = 260.0f;
constexpr float kConfirmHeight = 74.0f;

// The array index is unchecked, so callers have to stay within 0 to 9; the calls in this file pass
// constants. The theme is looked up at each call, so a theme made current with `theme::with`
// applies to the next draw without the browser being told.
Rgba8 colour(std::size_t index) { return theme::current().colours[index]; }

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z only. Other bytes, including those of accented letters in UTF-8, have to be
    // identical, so "BASS" equals "bass" but "É" does not equal "é".
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Where a panel of `size` sits when centred in the editor: halves away from zero, and the
// default size when the layout's size is not a number.
Rect centred_in_editor(const EditorState& state) {
  const varnel_core::Size layout = state.layout().size;
  // The 16 units leave a margin of 8 on each side once the editor is too small for the full size.
  // An 800 by 600 layout gives 520 by 320 at (140, 140); a 400 by 300 layout gives 384 by 284 at
  // (8, 8).
  float w = std::min(520.0f, layout.width - 16.0f);
  float h = std::min(320.0f, layout.height - 16.0f);
  if (std::isnan(w) || std::isnan(h)) {
    w = 520.0f;
    h = 320.0f;
  }
  return {std::round((layout.width - w) / 2.0f), std::round((layout.height - h) / 2.0f), w, h};
}

Rect confirm_rect(const Rect& anchor, const EditorState& state) {
  return dialog::centred_over(anchor, {kConfirmWidth, kConfirmHeight}, state.layout().size);
}

// The result has three meanings: null for a factory place, a pointer to an empty optional for the
// user root, and a pointer to a name for a named folder. Check both levels before reading a name.
// The pointer leads into `place`, so it is valid only while that object lives and stays unchanged.
const std::optional<std::string>* user_folder(const Place& place) {
  const auto* user = std::get_if<UserPlace>(&place);
  return user != nullptr ? &user->folder : nullptr;
}

// Name and place both have to be set and equal, since two folders can hold presets of the same
// name. Resetting just the place, as the delete flows do, is therefore enough to leave no entry
// marked as current.
bool is_current(const EditorState& state, const Entry& entry) {
  return state.presets.place && *state.presets.place == entry.place && state.presets.name &&
         *state.presets.name == entry.name;
}

// The name a store keeps after a successful rename: the rules' trimmed form (a store with
// laxer rules than ours keeps what it was given).
std::string kept_name(const varnel_core::Result<std::string>& valid, const std::string& text) {
  return valid ? *valid : text;
}

// Runs `f` on the shared state when it is free; menus and dialogs never hold it across calls.
template <typename F>
void with_shared(const PresetBrowser::SharedCell& cell, F&& f) {
  // When the cell is already borrowed, `f` is skipped without any signal. Callers that must tell
  // the difference start with an empty optional and test it afterwards. Nested use has the same
  // effect: a call made from inside `f` would do nothing, so keep calls such as `say` outside the
  // callback.
  if (auto shared = cell.try_borrow()) f(*shared);
}

std::string labelled(const std::vector<Entry>& entries, std::size_t i, bool search) {
  return browser::entry_label(entries[i], search);
}

}  // namespace

// Members initialise in the order the class declares them, not the order written here. `geometry_`
// therefore has to be declared before the field and the two lists, and `activated_` before
// `presets_`, whose callback copies the pointer. The factory presets are held as a span, so their
// storage has to outlive the cell and the menus that share it.
PresetBrowser::PresetBrowser(const Rect& rect, SharedStore store, std::span<const FactoryPreset> factory,
                             EditorState& state)
    : rect_(rect),
      shared_(SharedCell::make(browser::Shared{std::move(store), factory, std::nullopt, std::nullopt, false})),
      lettering_(Lettering::shared()),
      geometry_(browser::geometry(rect)),
      activated_(std::make_shared<std::optional<std::size_t>>()),
      search_(geometry_.search, "", [](std::string, EditorState&) { return Reply::none(); }),
      places_(geometry_.places, {}, [](std::size_t, EditorState&) { return Reply::none(); }),
      // Activation only notes the row: loading needs the browser, which the list can't hold.
      presets_(geometry_.presets, {}, [slot = activated_](std::size_t row, EditorState&) {
        *slot = row;
        // The row number waits in the shared slot until `release` or `key`, which made the list
        // handle the event, takes it out and calls `load`.
        return Reply::none();
      }) {
  search_.set_label("Search");
  // Starting from the present values keeps the first `update` from rebuilding lists that were only
  // just built.
  seen_ = {state.presets.name, state.presets.place, state.presets.status};
  {
    // The cell was made a moment ago and nobody else has it, so the borrow is used without a test.
    // The block ends the borrow before `rebuild`, which borrows again and would leave the lists
    // empty if this one were still held.
    auto shared = shared_.try_borrow();
    selected_place_ = browser::opening_place(state.presets.place, state.presets.name,
                                             browser::full_list(shared->store, shared->factory_presets));
  }
  rebuild(state);
}

// Hands out a copy, so no borrow outlives the call. While the cell is borrowed elsewhere the
// answer is the same as for no message.
std::optional<std::string> PresetBrowser::message() const {
  std::optional<std::string> out;
  with_shared(shared_, [&](browser::Shared& s) { out = s.message; });
  return out;
}

// An empty optional clears the line. The text is dropped if the cell is borrowed at that moment,
// which is why the callers here let their own borrow end first.
void PresetBrowser::say(std::optional<std::string> text) {
  with_shared(shared_, [&](browser::Shared& s) { s.message = std::move(text); });
}

// ---- rebuilding ----

void PresetBrowser::rebuild_places() {
  // The borrow lasts to the end of the function, so nothing below may go through `with_shared`.
  // Leaving early keeps the previous rows, which still match what the list shows.
  auto shared = shared_.try_borrow();
  if (!shared) return;
  place_rows_ = shared->place_rows();
  problem_ = shared->store.problem();
  // A selected folder that went away (deleted or renamed elsewhere) leaves the user root.
  const auto row_of = [&](const Place& place) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < place_rows_.size(); ++i)
      if (const auto* p = std::get_if<Place>(&place_rows_[i]); p != nullptr && *p == place) return i;
    return std::nullopt;
  };
  // `UserPlace{}` has no folder name and so stands for the user root. Replacing the place here
  // also decides what `rebuild_presets` filters by.
  if (!selected_place_ || !row_of(*selected_place_)) selected_place_ = UserPlace{};
  std::vector<std::string> labels;
  std::vector<std::uint8_t> styles;
  // One label and one style per row keep the list's row numbers equal to indexes into
  // `place_rows_`. Presses, hovering and drops all rely on that, so a row must not be skipped
  // here.
  for (const browser::PlaceRow& row : place_rows_) {
    labels.push_back(browser::place_label(row));
    styles.push_back(std::holds_alternative<browser::Heading>(row) ? 1 : 0);
  }
  places_.set_items(std::move(labels));
  places_.set_styles(std::move(styles));
  // Looked up again because the fallback above may just have changed the selected place.
  const std::optional<std::size_t> selected = row_of(*selected_place_);
  places_.set_selected(selected);
  if (selected)
    places_.set_scroll(browser::centred_scroll(*selected, place_rows_.size(), places_.geometry().inner.height));
}

void PresetBrowser::rebuild_presets(const EditorState& state) {
  {
    auto shared = shared_.try_borrow();
    if (!shared) return;
    // Set together with `entries_`, so the labels built below take the same search setting as the
    // entries they describe.
    search_mode_ = !search_.text().empty();
    entries_ = browser::filter_entries(browser::full_list(shared->store, shared->factory_presets), selected_place_,
                                       search_.text());
  }
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < entries_.size(); ++i) labels.push_back(labelled(entries_, i, search_mode_));
  presets_.set_items(std::move(labels));
  // Takes the first matching entry. When the loaded preset is not among the filtered entries,
  // nothing is selected and the list goes back to the top.
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < entries_.size() && !current; ++i)
    if (is_current(state, entries_[i])) current = i;
  presets_.set_selected(current);
  presets_.set_scroll(current ? browser::centred_scroll(*current, entries_.size(), presets_.geometry().inner.height)
                              : 0.0f);
  // A drag refers to its preset by index into `entries_`, which has just been replaced; the old
  // index could now name a different preset.
  drag_.reset();
}

// The label texts also identify the buttons: `press_footer` compares them and `export_menu_rect`
// expects "Export" to come first. A changed word or order here needs the same change there. There
// are four buttons without `io`, six with it and seven when it can share.
void PresetBrowser::refresh_footer(const EditorState& state) {
  footer_labels_.clear();
  if (state.presets.io) {
    footer_labels_ = {"Export", "Import"};
    if (state.presets.io->can_share()) footer_labels_.push_back("Share");
  }
  for (const char* label : {"Random", "Init", "Save", "Save As\u2026"}) footer_labels_.push_back(label);
  // The hover is an index, and the same index can mean another button after the list changes: 0 is
  // "Export" with `io` but "Random" without it.
  footer_hover_.reset();
}

// The order matters: `rebuild_places` may replace a vanished selection with the user root, and
// `rebuild_presets` then filters by that result. The other way round, the preset list would still
// be filtered by the folder that has gone.
void PresetBrowser::rebuild(const EditorState& state) {
  rebuild_places();
  rebuild_presets(state);
  refresh_footer(state);
}

// Widths are measured at scale 1 whatever the drawing scale, so drawing, hovering and pressing
// work with the same rectangles. They are worked out from the current labels at each call and
// share the labels' order.
std::vector<Rect> PresetBrowser::footer_rects() const {
  std::vector<float> widths;
  for (const std::string& label : footer_labels_) widths.push_back(lettering_.width(label, browser::kTextSize, 1.0f));
  return browser::footer_buttons(rect_, widths);
}

std::optional<Rect> PresetBrowser::export_menu_rect() const {
  if (footer_labels_.empty() || footer_labels_.front() != "Export") return std::nullopt;
  // The height is for two rows, matching the two choices that `export_menu` puts in the list.
  return browser::menu_rect(rect_, footer_rects().front(), browser::menu_height(2));
}

Rect PresetBrowser::dots_rect(const List& list, std::size_t row) const {
  const List::Geometry g = list.geometry();
  const Rect band = list.row_band(row);
  // The mark's centre lies 10 units left of the end of the row's text area, and the rectangle
  // reaches 8 units to either side. With `inner.x` 100 and `text_width` 200 the centre is 290 and
  // the rectangle runs from 282 to 298. Drawing, the press test and the menus' anchor share it.
  const float x = g.inner.x + g.text_width - 10.0f;
  return {x - 8.0f, band.y, 16.0f, band.height};
}

std::optional<Rect> PresetBrowser::ghost() const {
  // A returned ghost guarantees that `drag_` is set and its entry index is in range; `draw` reads
  // the entry's name on the strength of that. A press that has not yet moved far enough has no
  // ghost.
  if (!drag_ || !drag_->dragging || drag_->entry >= entries_.size()) return std::nullopt;
  const float w = lettering_.width(entries_[drag_->entry].name, browser::kTextSize, 1.0f);
  return browser::ghost_rect(geometry_.lists, drag_->x, drag_->y, w);
}

// `move` asks for these areas before and after it changes the drag, so that the old ghost and row
// outline are erased as well as the new ones drawn.
std::vector<Rect> PresetBrowser::drag_rects() const {
  std::vector<Rect> rects;
  if (auto g = ghost()) rects.push_back(*g);
  if (auto row = drop_row()) rects.push_back(places_.row_band(*row));
  return rects;
}

// ---- Panel ----

std::optional<Rect> PresetBrowser::opaque() const {
  // The panel is drawn with rounded corners, so a 3-unit band along the edge is not claimed as
  // opaque. A 520 by 320 panel reports 514 by 314. At 6 units or less the inset would leave no
  // area, hence none.
  if (rect_.width > 6.0f && rect_.height > 6.0f)
    return Rect{rect_.x + 3.0f, rect_.y + 3.0f, rect_.width - 6.0f, rect_.height - 6.0f};
  return std::nullopt;
}

bool PresetBrowser::takes_text(const raw::Key& key) const {
  (void)key;
  // `key` sends whatever is not list navigation to the search field, so typing searches without a
  // click into the field first.
  return true;
}

std::vector<PresetBrowser::MessageLine> PresetBrowser::message_lines(float scale) const {
  const std::optional<std::string> text = message();
  if (!text) return {};
  const std::vector<Rect> buttons = footer_rects();
  const float right = buttons.empty() ? rect_.x + rect_.width - 6.0f : buttons.front().x - 4.0f;
  // The line ends 4 units before the first button. For a panel at (0, 0) of 520 by 320 with that
  // button at x 300, `right` is 296 and the line is x 6, y 295, 290 wide and 20 high. The lower
  // bound of zero keeps the width from turning negative when the buttons need nearly the whole
  // footer.
  const Rect line{rect_.x + 6.0f, rect_.y + rect_.height - 25.0f, std::max(0.0f, right - rect_.x - 6.0f), 20.0f};
  const auto measure = [&](std::string_view t) { return lettering_.width(t, dialog::kTextSize, scale); };
  if (measure(*text) <= line.width) return {{*text, line}};
  // Failures such as a missing file dialog carry their remedy at the end: two lines 12 apart
  // about the band's centre still clear the lists above and the panel's edge below.
  constexpr float kPitch = 12.0f;
  const std::vector<std::string> texts = dialog::wrap_lines(*text, measure, line.width, 2);
  const float centre = line.y + line.height / 2.0f;
  std::vector<MessageLine> lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Two lines get offsets of -6 and +6, a single one stays on the centre. With the band at y 295
    // the centre is 305, so the two boxes start at 292 and 304 and the lower one ends at 318.
    const float offset = texts.size() == 1 ? 0.0f : (static_cast<float>(i) - 0.5f) * kPitch;
    lines.push_back({texts[i], Rect{line.x, centre + offset - 7.0f, line.width, 14.0f}});
  }
  return lines;
}

varnel_model::Cursor PresetBrowser::cursor(float x, float y) const {
  if (places_.item_at(x, y) || presets_.item_at(x, y)) return varnel_model::Cursor::Pointer;
  return varnel_model::Cursor::Default;
}

void PresetBrowser::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  // One physical pixel in logical units: at a scale of 2 this is 0.5, which keeps the outlines
  // thin at any scale.
  const float px = 1.0f / transform.sx;
  dialog::fill_rounded(target, rect_, colour(0), transform);
  dialog::outline_in(target, rect_, colour(1), px, transform);

  search_.draw(target, transform);
  if (search_.text().empty()) {
    const Rect s = geometry_.search;
    // Clear of the caret, which sits at the text start.
    dialog::label(target, lettering_, "Search", s, s.x + TextField::kPad + 2.0f, colour(3), transform);
  }
  theme::draw_close(target, geometry_.close, close_hover_, transform);

  places_.draw(target, transform);
  presets_.draw(target, transform);
  // The menu mark of the row under the pointer, for rows that have a menu.
  if (auto row = places_.hovered(); row && *row < place_rows_.size()) {
    const auto* place = std::get_if<Place>(&place_rows_[*row]);
    const auto* folder = place != nullptr ? user_folder(*place) : nullptr;
    // The same condition as in `folder_menu`: only a named user folder shows the mark, because the
    // root and the factory rows have no menu to open.
    if (folder != nullptr && folder->has_value()) {
      const Rect d = dots_rect(places_, *row);
      dialog::dots(target, colour(2), d.x + d.width / 2.0f, d.y + d.height / 2.0f, transform);
    }
  }
  // Any preset in a user place qualifies here, including those in the root, just as in
  // `preset_menu`.
  if (auto row = presets_.hovered(); row && *row < entries_.size() && user_folder(entries_[*row].place) != nullptr) {
    const Rect d = dots_rect(presets_, *row);
    dialog::dots(target, colour(2), d.x + d.width / 2.0f, d.y + d.height / 2.0f, transform);
  }
  if (problem_) {
    const Rect p = geometry_.presets;
    // The line sits one row high at the bottom of the preset list, ending 3 units above its edge.
    // It is drawn after the list so that the text stays on top of the rows.
    const Rect line{p.x + 1.0f, p.y + p.height - 3.0f - browser::kRowHeight, p.width - 2.0f, browser::kRowHeight};
    dialog::label(target, lettering_, *problem_, line, line.x + 8.0f, colour(3), transform);
  }

  const std::vector<Rect> buttons = footer_rects();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    dialog::button(target, lettering_, footer_labels_[i], buttons[i], footer_hover_ == i, false, transform);
  for (const MessageLine& line : message_lines(transform.sx))
    dialog::label(target, lettering_, line.text, line.rect, line.rect.x, colour(2), transform);

  // The drop outline and the ghost come last, so that a dragged preset is painted over lists,
  // footer and message.
  if (auto row = drop_row()) dialog::outline_in(target, places_.row_band(*row), colour(6), 2.0f * px, transform);
  if (auto g = ghost()) {
    dialog::fill_rounded(target, *g, colour(0), transform);
    dialog::outline_in(target, *g, colour(6), px, transform);
    dialog::label(target, lettering_, entries_[drag_->entry].name, *g, g->x + 6.0f, colour(2), transform);
  }
}

PanelUpdate PresetBrowser::update(EditorState& state) {
  const Seen now{state.presets.name, state.presets.place, state.presets.status};
  bool dirty = false;
  {
    auto shared = shared_.try_borrow();
    // Returns before `seen_` is touched, so a change that arrives while the cell is busy is still
    // noticed at the next call.
    if (!shared) return {};
    // The editor's save and import reports show on the browser's message line too.
    if (now.status != seen_.status && now.status) shared->message = now.status;
    // Menus and dialogs have no access to the browser; they raise this flag after working on the
    // store. It is needed in addition to `seen_`, because a renamed folder or a new message need
    // not change the loaded preset's name, place or status.
    dirty = shared->dirty;
    if (now == seen_ && !dirty) return {};
    shared->dirty = false;
    // The exchange empties the request, so it is applied once and does not override a place the
    // user picks later. It has to happen before `rebuild`, which filters by the selected place,
    // and the block has to end first because `rebuild` borrows the cell itself.
    if (shared->requested_place) selected_place_ = *std::exchange(shared->requested_place, std::nullopt);
  }
  seen_ = now;
  rebuild(state);
  return {PanelUpdate::Whole{}};
}

// ---- input ----

Reply PresetBrowser::input(const varnel_core::RawEvent& event, EditorState& state) {
  if (const auto* p = std::get_if<raw::Press>(&event.kind)) return press(*p, event, state);
  if (std::holds_alternative<raw::Release>(event.kind)) return release(event, state);
  if (const auto* m = std::get_if<raw::Move>(&event.kind)) return move(event, m->x, m->y, state);
  // The wheel goes to the list under the pointer, so either one scrolls without being clicked
  // first; elsewhere on the panel it does nothing.
  if (const auto* w = std::get_if<raw::Wheel>(&event.kind)) {
    if (places_.rect().contains(w->x, w->y)) return places_.input(event, state);
    if (presets_.rect().contains(w->x, w->y)) return presets_.input(event, state);
    return Reply::none();
  }
  if (const auto* k = std::get_if<raw::Key>(&event.kind)) return key(event, *k, state);
  return Reply::none();
}

Reply PresetBrowser::press(const raw::Press& p, const varnel_core::RawEvent& event, EditorState& state) {
  // Any new press abandons a pending drag, a press of another button included, since this comes
  // before the button test.
  drag_.reset();
  if (p.button != varnel_core::Button::Primary) return Reply::none();
  if (geometry_.close.contains(p.x, p.y)) return Reply::close();
  if (geometry_.search.contains(p.x, p.y)) return search_.input(event, state);

  // The mark lies inside its row, so it is tested before the row itself. On a row without a menu
  // `folder_menu` returns null and the press selects the place like any other. Places react to the
  // press, whereas presets wait for the release.
  if (auto row = places_.item_at(p.x, p.y)) {
    if (dots_rect(places_, *row).contains(p.x, p.y))
      if (auto menu = folder_menu(*row, state)) return Reply::open(std::move(menu));
    return press_place(*row, state);
  }
  if (places_.rect().contains(p.x, p.y)) return places_.input(event, state);  // the scrollbar

  if (auto row = presets_.item_at(p.x, p.y)) {
    if (dots_rect(presets_, *row).contains(p.x, p.y))
      if (auto menu = preset_menu(*row, state)) return Reply::open(std::move(menu));
    Reply reply = presets_.input(event, state);
    // The list has already had the press, so a plain click still loads the preset on release. The
    // drag is only armed here: it starts in `move` once the pointer has gone far enough. Factory
    // presets are left out because they cannot be moved, and `drop` relies on that.
    if (*row < entries_.size() && user_folder(entries_[*row].place) != nullptr)
      drag_ = Drag{*row, p.x, p.y, p.x, p.y, false, std::nullopt};
    return reply;
  }
  if (presets_.rect().contains(p.x, p.y)) return presets_.input(event, state);

  const std::vector<Rect> buttons = footer_rects();
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].contains(p.x, p.y)) return press_footer(i, state);
  return Reply::none();
}

Reply PresetBrowser::press_place(std::size_t row, EditorState& state) {
  if (row >= place_rows_.size()) return Reply::none();
  const browser::PlaceRow& place_row = place_rows_[row];
  if (const auto* place = std::get_if<Place>(&place_row)) {
    // Copied before the rebuild: `place` and `place_row` refer into `place_rows_`, which
    // `rebuild_places` replaces, so neither may be used after that call.
    selected_place_ = *place;
    // The preset list is filtered by place and search text together, so the text is cleared before
    // the list is rebuilt for the new place.
    search_.set_text("");
    rebuild_places();
    rebuild_presets(state);
    return Reply::redraw();
  }
  if (!std::holds_alternative<browser::NewFolderRow>(place_row)) return Reply::none();

  // Keeps three outcomes apart: empty when the cell was busy and nothing was tried, a failure from
  // the store, or the name the store gave the new folder.
  std::optional<varnel_core::Result<std::string>> created;
  with_shared(shared_, [&](browser::Shared& s) { created = s.store.create_folder(); });
  if (!created) return Reply::none();
  if (!*created) {
    say(created->error());
    return Reply::redraw();
  }
  say(std::nullopt);
  selected_place_ = UserPlace{created->value()};
  search_.set_text("");
  rebuild_places();
  rebuild_presets(state);
  // Straight into naming it: the field sits over the new folder's row.
  const auto selected = places_.selected();
  if (!selected) return Reply::redraw();
  // Scrolling comes first because the naming field takes its position from the row's band, which
  // moves with the scroll.
  places_.scroll_into_view(*selected);
  auto field = std::make_unique<TextField>(
      places_.row_band(*selected), created->value(),
      [cell = shared_, old = created->value()](std::string text, EditorState& s) {
        // Closing is the normal end. A refused rename changes the reply to a redraw, so the field
        // stays open with the typed text and the reason appears on the message line.
        Reply reply = Reply::close();
        with_shared(cell, [&](browser::Shared& shared) {
          // Raised before the attempt, so that a failure's message also reaches the screen through
          // `update`.
          shared.dirty = true;
          if (auto renamed = shared.store.rename_folder(old, text); !renamed) {
            shared.message = renamed.error();
            reply = Reply::redraw();
            return;
          }
          const std::string name = kept_name(valid_folder_name(text), text);
          // A loaded preset inside the folder moves with it; otherwise its place would still name
          // the old folder and no entry would be marked as current.
          if (s.presets.place == Place(UserPlace{old})) s.presets.place = UserPlace{name};
          // Without this request the selection would still hold the old name, which the next
          // rebuild no longer finds, and the browser would jump to the user root.
          shared.requested_place = UserPlace{name};
          shared.message.reset();
        });
        return reply;
      });
  field->set_question("Folder Name");
  field->set_label("Folder Name");
  return Reply::and_then(Reply::redraw(), Reply::open(std::move(field)));
}

Reply PresetBrowser::release(const varnel_core::RawEvent& event, EditorState& state) {
  if (drag_ && drag_->dragging) {
    // A drag that really started ends in a drop and never loads the preset it carried. `drop`
    // needs `drag_` to be set, which the condition above ensures.
    Reply reply = drop(state);
    // The list forgets the press without activating the row it started on.
    presets_.input({raw::Release{{}, -1.0e9f, -1.0e9f}, event.time}, state);
    return reply;
  }
  drag_.reset();
  Reply field = search_.input(event, state);  // ends a mouse selection in the search text
  Reply places = places_.input(event, state);
  *activated_ = std::nullopt;
  // During this call the list writes an activated row into the slot. The slot was emptied just
  // before, so a row found afterwards belongs to this release and not to an earlier event.
  Reply presets = presets_.input(event, state);
  Reply reply = Reply::and_then(std::move(field), Reply::and_then(std::move(places), std::move(presets)));
  if (auto row = std::exchange(*activated_, std::nullopt)) reply = Reply::and_then(std::move(reply), load(*row, state));
  return reply;
}

Reply PresetBrowser::move(const varnel_core::RawEvent& event, float x, float y, EditorState& state) {
  std::vector<Rect> damage;
  if (drag_) {
    // Taken before position and target change, since these are the areas the last frame painted.
    const std::vector<Rect> before = drag_rects();
    // Once set, `dragging` stays set even if the pointer returns to where it started. Movement of
    // (2, 2) is about 2.83 units and still counts as a click; (3, 0) reaches the threshold and
    // starts the drag.
    if (!drag_->dragging &&
        std::hypot(x - drag_->press_x, y - drag_->press_y) >= kDragThreshold)
      drag_->dragging = true;
    drag_->x = x;
    drag_->y = y;
    // Found afresh at each move, so leaving a suitable row withdraws it and a release there moves
    // nothing.
    drag_->target.reset();
    if (drag_->dragging) {
      if (auto row = places_.item_at(x, y);
          row && *row < place_rows_.size() && drag_->entry < entries_.size() &&
          browser::drop_target(place_rows_[*row], entries_[drag_->entry]))
        drag_->target = row;
      damage = before;
      for (const Rect& r : drag_rects()) damage.push_back(r);
    }
  }
  const std::vector<Rect> buttons = footer_rects();
  std::optional<std::size_t> hover;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].contains(x, y)) hover = i;
  if (hover != footer_hover_) {
    // Just the button that lost the hover and the one that gained it are repainted. The range test
    // guards the old index against a shorter button row.
    if (footer_hover_ && *footer_hover_ < buttons.size()) damage.push_back(buttons[*footer_hover_]);
    if (hover) damage.push_back(buttons[*hover]);
    footer_hover_ = hover;
  }
  const bool close_hover = geometry_.close.contains(x, y);
  if (close_hover != close_hover_) {
    close_hover_ = close_hover;
    damage.push_back(geometry_.close);
  }
  Reply reply = damage.empty() ? Reply::none() : Reply::damage(std::move(damage));
  reply = Reply::and_then(std::move(reply), search_.input(event, state));
  reply = Reply::and_then(std::move(reply), places_.input(event, state));
  // The preset list still holds the press that began the drag. It gets no moves while the drag
  // runs, and `release` ends that press for it.
  if (!(drag_ && drag_->dragging)) reply = Reply::and_then(std::move(reply), presets_.input(event, state));
  return reply;
}

Reply PresetBrowser::key(const varnel_core::RawEvent& event, const raw::Key& k, EditorState& state) {
  using Code = varnel_core::Key::Code;
  // These keys drive the preset list even while the user is typing a search, so a result can be
  // picked and loaded without leaving the field. The remaining keys go to the search field.
  switch (k.key.code()) {
    case Code::ArrowUp:
    case Code::ArrowDown:
    case Code::PageUp:
    case Code::PageDown:
    case Code::Enter: {
      *activated_ = std::nullopt;
      Reply reply = presets_.input(event, state);
      if (auto row = std::exchange(*activated_, std::nullopt))
        reply = Reply::and_then(std::move(reply), load(*row, state));
      return reply;
    }
    default:
      break;
  }
  const std::string before = search_.text();
  Reply reply = search_.input(event, state);
  // Moving the caret or selecting text leaves the list alone. Rebuilding for such keys would
  // needlessly reset its scroll position and selection.
  if (search_.text() == before) return reply;
  rebuild_presets(state);
  return Reply::and_then(std::move(reply), Reply::redraw());
}

// ---- loading and dropping ----

Reply PresetBrowser::load(std::size_t index, EditorState& state) {
  // Guards against a row number that no longer matches the entries.
  if (index >= entries_.size()) return Reply::none();
  const Entry entry = entries_[index];
  // Stays empty when the preset is no longer found or the cell was busy; both end in the same
  // message below.
  std::optional<std::string> text;
  with_shared(shared_, [&](browser::Shared& s) {
    if (const auto* factory = std::get_if<FactoryPlace>(&entry.place))
      text = browser::factory_text(s.factory_presets, factory->folder, entry.name);
    else
      text = s.store.read(PresetPath(std::get<UserPlace>(entry.place).folder, entry.name));
  });
  if (!text) {
    say(quoted(entry.name) + " has gone");
    return Reply::redraw();
  }
  auto preset = varnel_model::Preset::parse(*text);
  if (!preset) {
    say(quoted(entry.name) + ": " + preset.error());
    return Reply::redraw();
  }
  // The name shown in the list replaces whatever name the text carries, for instance after the
  // file was renamed outside the editor.
  preset->name = entry.name;
  state.load_preset(*preset);
  // The place completes the identity that `is_current` compares. The change also differs from
  // `seen_`, so the next `update` rebuilds and marks the loaded row.
  state.presets.place = entry.place;
  say(std::nullopt);
  return Reply::redraw();
}

Reply PresetBrowser::drop(EditorState& state) {
  // Copied and cleared at once, so none of the returns below leaves a drag behind. The early ones
  // still ask for a redraw, because the ghost has to disappear.
  const Drag drag = *drag_;
  drag_.reset();
  if (!drag.target || drag.entry >= entries_.size() || *drag.target >= place_rows_.size()) return Reply::redraw();
  const Entry entry = entries_[drag.entry];
  // Relies on `move` having accepted the row through `browser::drop_target`. It has to be a user
  // place: `std::get` throws for a heading, and `user_folder` gives null for a factory place.
  const std::optional<std::string> to = *user_folder(std::get<Place>(place_rows_[*drag.target]));
  std::optional<varnel_core::Status> moved;
  with_shared(shared_, [&](browser::Shared& s) {
    // Dereferenced without a test because `press` arms a drag only for presets in a user place.
    moved = s.store.move_to(PresetPath(*user_folder(entry.place), entry.name), to);
  });
  if (!moved) return Reply::redraw();
  if (!*moved) {
    say(moved->error());
    return Reply::redraw();
  }
  say(std::nullopt);
  // The loaded preset keeps its identity in the new folder. The browser itself stays at the place
  // it was showing, unlike after "Move to…" in the menu.
  if (is_current(state, entry)) state.presets.place = UserPlace{to};
  rebuild(state);
  return Reply::redraw();
}

// ---- menus and flows ----

std::unique_ptr<Panel> PresetBrowser::folder_menu(std::size_t row, EditorState& state) {
  if (row >= place_rows_.size()) return nullptr;
  const auto* place = std::get_if<Place>(&place_rows_[row]);
  const auto* folder = place != nullptr ? user_folder(*place) : nullptr;
  if (folder == nullptr || !folder->has_value()) return nullptr;  // the root and factory rows have none
  // Copied along with the rectangles below, because the menu stays open across calls and the rows
  // may be rebuilt in the meantime.
  const std::string name = **folder;
  const Rect band = places_.row_band(row);
  const Rect menu = browser::menu_rect(rect_, dots_rect(places_, row), browser::menu_height(2));
  const Rect confirm = confirm_rect(rect_, state);
  // Noted now, since the callbacks cannot ask the browser later what was selected.
  const bool was_selected = selected_place_ == *place;
  const PresetBrowser::SharedCell cell = shared_;

  return std::make_unique<List>(
      menu, std::vector<std::string>{"Rename", "Delete"},
      [cell, name, band, confirm, was_selected](std::size_t choice, EditorState&) -> Reply {
        if (choice == 0) {
          auto field = std::make_unique<TextField>(band, name, [cell, name, was_selected](std::string text,
                                                                                         EditorState& s) {
            Reply reply = Reply::close();
            with_shared(cell, [&](browser::Shared& shared) {
              shared.dirty = true;
              if (auto renamed = shared.store.rename_folder(name, text); !renamed) {
                shared.message = renamed.error();
                reply = Reply::redraw();
                return;
              }
              const std::string renamed_to = kept_name(valid_folder_name(text), text);
              if (s.presets.place == Place(UserPlace{name})) s.presets.place = UserPlace{renamed_to};
              // Only a folder that was selected takes the selection along to its new name;
              // renaming another one leaves the user where they are.
              if (was_selected) shared.requested_place = UserPlace{renamed_to};
              shared.message.reset();
            });
            return reply;
          });
          field->set_question("Folder Name");
          field->set_label("Folder Name");
          return Reply::replace(std::move(field));
        }
        // Counted when "Delete" is chosen, not when the menu opens, so the question gives the
        // current number. It stays 0 if the folder is no longer there.
        std::size_t count = 0;
        with_shared(cell, [&](browser::Shared& shared) {
          for (const Folder& f : shared.store.tree())
            if (f.name == name) count = f.presets.size();
        });
        return Reply::replace(std::make_unique<Confirm>(
            confirm, browser::folder_delete_message(name, count), "Delete", [cell, name](EditorState& s) {
              with_shared(cell, [&](browser::Shared& shared) {
                shared.dirty = true;
                if (auto removed = shared.store.remove_folder(name); !removed) {
                  shared.message = removed.error();
                  return;
                }
                // The sound stays loaded but no longer belongs to a stored preset, so only the
                // place is cleared. If the deleted folder was selected, `rebuild_places` falls
                // back to the user root.
                if (s.presets.place == Place(UserPlace{name})) s.presets.place.reset();
                shared.message = "Deleted " + quoted(name);
              });
              return Reply::close();
            }));
      });
}

std::unique_ptr<Panel> PresetBrowser::preset_menu(std::size_t index, EditorState& state) {
  if (index >= entries_.size()) return nullptr;
  const Entry entry = entries_[index];
  const auto* folder = user_folder(entry.place);
  if (folder == nullptr) return nullptr;  // factory presets have no menu
  // The path under the old name identifies the preset for all three choices, whatever the list
  // shows by then.
  const PresetPath path(*folder, entry.name);
  const Rect band = presets_.row_band(index);
  const Rect anchor = dots_rect(presets_, index);
  // Kept for the second menu, which is placed from the same panel and mark and so appears where
  // the first one was.
  const Rect panel = rect_;
  const Rect menu = browser::menu_rect(rect_, anchor, browser::menu_height(3));
  const Rect confirm = confirm_rect(rect_, state);
  const PresetBrowser::SharedCell cell = shared_;

  return std::make_unique<List>(
      menu, std::vector<std::string>{"Rename", "Move to\u2026", "Delete"},
      [cell, entry, path, band, anchor, panel, confirm](std::size_t choice, EditorState&) -> Reply {
        if (choice == 0) {
          auto field = std::make_unique<TextField>(band, entry.name, [cell, entry, path](std::string text,
                                                                                        EditorState& s) {
            Reply reply = Reply::close();
            with_shared(cell, [&](browser::Shared& shared) {
              shared.dirty = true;
              if (auto renamed = shared.store.rename(path, text); !renamed) {
                shared.message = renamed.error();
                reply = Reply::redraw();
                return;
              }
              // A rename keeps the folder, so only the loaded preset's name needs to follow, and
              // no place has to be requested.
              if (is_current(s, entry)) s.presets.name = kept_name(valid_name(text), text);
              shared.message.reset();
            });
            return reply;
          });
          field->set_question("Preset Name");
          field->set_label("Preset Name");
          return Reply::replace(std::move(field));
        }
        if (choice == 1) {
          // The preset's own folder is left out. An entry without a name is the user root, shown
          // as "Uncategorised". Labels are built in the same order, so a chosen row indexes
          // `targets` directly.
          std::vector<std::optional<std::string>> targets;
          with_shared(cell, [&](browser::Shared& shared) {
            for (Folder& f : shared.store.tree())
              if (f.name != path.folder) targets.push_back(std::move(f.name));
          });
          std::vector<std::string> labels;
          for (const auto& t : targets) labels.push_back(t.value_or("Uncategorised"));
          // Keeps the menu at least one row high when there is no other folder to move to.
          const Rect rect = browser::menu_rect(panel, anchor, browser::menu_height(std::max<std::size_t>(targets.size(), 1)));
          return Reply::replace(std::make_unique<List>(
              rect, std::move(labels), [cell, entry, path, targets](std::size_t row, EditorState& s) {
                if (row >= targets.size()) return Reply::close();
                with_shared(cell, [&](browser::Shared& shared) {
                  shared.dirty = true;
                  if (auto moved = shared.store.move_to(path, targets[row]); !moved) {
                    shared.message = moved.error();
                    return;
                  }
                  // Only the place changes for a loaded preset. The request below makes the
                  // browser follow the preset and show the folder it went to.
                  if (is_current(s, entry)) s.presets.place = UserPlace{targets[row]};
                  shared.requested_place = UserPlace{targets[row]};
                  shared.message.reset();
                });
                return Reply::close();
              }));
        }
        return Reply::replace(std::make_unique<Confirm>(
            confirm, "Delete " + quoted(entry.name) + "?", "Delete", [cell, entry, path](EditorState& s) {
              with_shared(cell, [&](browser::Shared& shared) {
                shared.dirty = true;
                if (auto removed = shared.store.remove(path); !removed) {
                  shared.message = removed.error();
                  return;
                }
                if (is_current(s, entry)) s.presets.place.reset();
                shared.message = "Deleted " + quoted(entry.name);
              });
              return Reply::close();
            }));
      });
}

std::unique_ptr<Panel> PresetBrowser::export_menu(EditorState&) {
  const auto rect = export_menu_rect();
  if (!rect) return nullptr;
  const PresetBrowser::SharedCell cell = shared_;
  return std::make_unique<List>(
      *rect, std::vector<std::string>{"This preset\u2026", "All user presets\u2026"},
      [cell](std::size_t choice, EditorState& s) {
        // Tested again at the moment of choice, because `io` belongs to the editor state and this
        // menu only borrows that state for the call.
        if (!s.presets.io) return Reply::close();
        if (choice == 0) {
          const PresetText current = s.current_preset_text();
          s.presets.io->export_text(current.name + ".preset", current.text);
          return Reply::close();
        }
        with_shared(cell, [&](browser::Shared& shared) {
          const LibraryExport library = export_library(shared.store, s.presets.app_version);
          if (library.count == 0) {
            shared.message = "No user presets to export";
            // The message is not part of what `update` compares, so without the flag it would not
            // appear.
            shared.dirty = true;
            return;
          }
          s.presets.io->export_text("User presets.presetbank", library.text);
        });
        return Reply::close();
      });
}

// Works out the action from the label's text, so the strings here have to match those in
// `refresh_footer` exactly. A label that matches none of the tests ends in the save-as dialog.
Reply PresetBrowser::press_footer(std::size_t button, EditorState& state) {
  if (button >= footer_labels_.size()) return Reply::none();
  const std::string& label = footer_labels_[button];
  if (label == "Export") {
    if (auto menu = export_menu(state)) return Reply::open(std::move(menu));
    return Reply::none();
  }
  if (label == "Import") {
    // Nothing is redrawn here; the outcome arrives later as the editor's status, which `update`
    // copies to the message line.
    if (state.presets.io) state.presets.io->import_file();
    return Reply::none();
  }
  if (label == "Share") {
    if (!state.presets.io) return Reply::none();
    const varnel_model::Preset preset = state.capture_preset(state.presets.name.value_or("Init"));
    auto shared = state.presets.io->share(preset);
    say(shared ? std::string("Link copied") : shared.error());
    return Reply::redraw();
  }
  if (label == "Random") {
    state.randomise_preset();
    say(std::nullopt);
    return Reply::redraw();
  }
  if (label == "Init") {
    state.init_preset();
    say(std::nullopt);
    return Reply::redraw();
  }
  if (label == "Save") {
    // Saved and Failed are dealt with here; the remaining outcome runs on to the dialog below.
    const SaveInPlace saved = state.save_preset_in_place();
    if (saved.outcome == SaveInPlace::Outcome::Saved) {
      state.flash_preset("Saved " + quoted(state.presets.name.value_or("")));
      return Reply::redraw();
    }
    if (saved.outcome == SaveInPlace::Outcome::Failed) {
      say(saved.message);
      return Reply::redraw();
    }
  }
  // "Save As…", and a save that has nowhere to go in place.
  std::optional<std::string> folder;
  // A selected user folder becomes the dialog's suggestion. With a factory place or the user root
  // selected, `folder` stays empty.
  if (selected_place_)
    if (const auto* f = user_folder(*selected_place_)) folder = *f;
  if (auto dialog = save_as_dialog(state, rect_, folder)) return Reply::open(std::move(dialog));
  return Reply::none();
}

// ---- builders ----

std::unique_ptr<SaveAs> save_as_dialog(EditorState& state, const Rect& anchor,
                                       const std::optional<std::string>& default_folder) {
  std::optional<PresetSetup> setup = state.preset_setup();
  if (!setup) return nullptr;
  // Shared ownership, because the save callback below keeps using the store after this function
  // has returned.
  std::shared_ptr<SharedStore> store(std::move(setup->store));

  const std::string initial = state.presets.name.value_or("New Preset");
  std::vector<std::string> folders;
  for (Folder& f : store->tree())
    if (f.name) folders.push_back(std::move(*f.name));

  // The preselected folder is settled in this order: the loaded preset's own user folder, then the
  // suggested folder, then the caller's default. An empty value stands for the user root, so a
  // preset loaded from the root keeps the root and skips the other two.
  std::optional<std::string> selected;
  const UserPlace* user = state.presets.place ? std::get_if<UserPlace>(&*state.presets.place) : nullptr;
  if (user != nullptr) {
    selected = user->folder;
  } else if (const auto& suggested = state.presets.suggested_folder) {
    const auto match = std::find_if(folders.begin(), folders.end(),
                                    [&](const std::string& f) { return ascii_equal_ignoring_case(f, *suggested); });
    if (match != folders.end()) {
      // Takes the existing spelling: a suggestion of "bass" selects a folder named "Bass" and does
      // not add a second one that differs only in case.
      selected = *match;
    } else {
      // Added only to the dialog's choices, and sorted in among them; no folder is created in the
      // store at this point.
      folders.push_back(*suggested);
      sort_names(folders);
      selected = *suggested;
    }
  } else {
    selected = default_folder;
  }

  const varnel_core::Size bounds = state.layout().size;
  const Rect dialog_rect = dialog::centred_over(anchor, {280.0f, 130.0f}, bounds);
  const Rect replace_rect = dialog::centred_over(anchor, {kConfirmWidth, kConfirmHeight}, bounds);

  auto save = [store, replace_rect](const std::string& text, const std::optional<std::string>& folder,
                                    EditorState& s) -> varnel_core::Result<Reply> {
    auto name = valid_name(text);
    if (!name) return varnel_core::failure(name.error());
    // Checks the validated name, the same one that is written, so the question and the write
    // concern the same preset. Nothing is written until the user confirms.
    if (store->exists(PresetPath(folder, *name))) {
      return Reply::replace(std::make_unique<Confirm>(
          replace_rect, "Replace " + quoted(*name) + "?", "Replace", [name = *name, folder](EditorState& st) {
            // The confirmation has replaced the save-as dialog, so a failure here has no dialog to
            // return to and is reported through `flash_preset`. The direct write further down
            // returns its failure to the dialog.
            if (auto written = st.write_user_preset(name, folder); !written)
              st.flash_preset(written.error());
            else
              st.flash_preset("Saved " + quoted(name));
            return Reply::close();
          }));
    }
    if (auto written = s.write_user_preset(*name, folder); !written) return varnel_core::failure(written.error());
    s.flash_preset("Saved " + quoted(*name));
    return Reply::close();
  };
  return std::make_unique<SaveAs>(dialog_rect, bounds, initial, std::move(folders),
                                  std::make_shared<std::optional<std::string>>(selected), std::move(save));
}

std::unique_ptr<PresetBrowser> browser_for(EditorState& state) {
  // Without a store there is nothing to browse; callers have to expect null.
  if (!state.presets.store) return nullptr;
  return std::make_unique<PresetBrowser>(centred_in_editor(state), SharedStore(state.presets.store),
                                         state.presets.factory_presets, state);
}

}  // namespace varnel
