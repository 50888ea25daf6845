// The scrolling list panel. Main thread.
#include "varnel/list.hpp"

#include "varnel_core/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// Draws a scrolling column of text rows and turns pointer, wheel and key events into selection,
// activation and scrolling. The layout is not stored: geometry() rebuilds it from the rectangle,
// the item count and the scroll offset, and both painting and hit testing read it, so they agree
// on where rows and the scrollbar lie. A press selects a row or starts a thumb drag, move()
// updates the drag or the hover, and release() ends the gesture and may activate. Changes to the
// items or rectangle clamp the scroll again.
constexpr float kBarWidth = 5.0f;
constexpr float kMinThumb = 16.0f;

bool is_valid(const varnel_core::Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
         r.width > 0.0f && r.height > 0.0f;
}

// Limits an offset to 0..overflow; a negative overflow, meaning the rows all fit, yields 0.
float clamp_scroll(float scroll, float overflow) {
  if (!(scroll > 0.0f)) return 0.0f;  // also NaN
  return std::min(scroll, std::max(overflow, 0.0f));
}

}  // namespace

// The lettering belongs to the constructing thread and its caches are not thread-safe, so build
// the list on the thread that draws it.
List::List(const varnel_core::Rect& rect, std::vector<std::string> items, Activate on_activate)
    : items_(std::move(items)), lettering_(Lettering::shared()), on_activate_(std::move(on_activate)), rect_(rect) {}

List::Geometry List::geometry() const {
  Geometry g;
  // The borders take 1 unit at each side and 3 at top and bottom.
  g.inner = {rect_.x + 1.0f, rect_.y + 3.0f, rect_.width - 2.0f, rect_.height - 6.0f};
  const float ih = g.inner.height;
  g.content = kRowHeight * static_cast<float>(items_.size());
  g.overflow = g.content - ih;
  // A rect too small for its borders has a negative inner height; without rows there is still
  // nothing to scroll.
  if (items_.empty()) g.overflow = std::min(g.overflow, 0.0f);
  g.scrollbar = g.overflow > 0.0f;
  g.bar_x = g.inner.x + g.inner.width - 7.0f;
  g.track = {g.bar_x, g.inner.y + 2.0f, kBarWidth, ih - 4.0f};
  // With a scrollbar the rows end at rect_.x + rect_.width - 9, which is bar_x - 1, the same edge
  // where item_at() and press() stop counting a point as a row.
  g.text_width = g.scrollbar ? rect_.width - 10.0f : g.inner.width;
  if (g.scrollbar) {
    // The thumb's share of the track equals the visible share of the content: ih 200 and content
    // 1000 give 200 * 196 / 1000 = 39.2. The upper bound is raised to kMinThumb because std::clamp
    // needs its bounds in order, even on a very short list.
    g.thumb_height = std::clamp(ih * (ih - 4.0f) / g.content, kMinThumb, std::max(ih - 4.0f, kMinThumb));
    // Overflow is above zero in this branch, so the division is defined. Continuing the example
    // with scroll 400 of 800 and inner.y 0: 2 + 156.8 / 2 = 80.4, rounded to 80, and the bottom
    // rounds to 119.
    g.thumb_top = std::round(g.inner.y + 2.0f + (ih - 4.0f - g.thumb_height) * scroll_ / g.overflow);
    g.thumb_bottom = std::round(g.thumb_top + g.thumb_height);
  }
  return g;
}

// The part of row k inside the inner area; a row scrolled out of view gets height 0, which fill()
// skips.
varnel_core::Rect List::row_band(std::size_t k) const {
  const Geometry g = geometry();
  const float top = g.inner.y + kRowHeight * static_cast<float>(k) - scroll_;
  const float a = std::max(top, g.inner.y), b = std::min(top + kRowHeight, g.inner.y + g.inner.height);
  return {g.inner.x, a, g.text_width, std::max(b - a, 0.0f)};
}

std::optional<std::size_t> List::item_at(float x, float y) const {
  const Geometry g = geometry();
  if (!g.inner.contains(x, y)) return std::nullopt;
  if (g.scrollbar && x >= g.bar_x - 1.0f) return std::nullopt;
  const float k = std::floor((y - g.inner.y + scroll_) / kRowHeight);
  // The range is checked while k is still a float, since converting a negative, NaN or oversized
  // value to an integer is undefined. Blank space below the last row gives no item.
  if (!(k >= 0.0f) || k >= static_cast<float>(items_.size())) return std::nullopt;
  return static_cast<std::size_t>(k);
}

void List::set_items(std::vector<std::string> items) {
  items_ = std::move(items);
  // Selection and hover survive by index, not by text, so they may now point at a different
  // string.
  if (selected_ && *selected_ >= items_.size()) selected_.reset();
  if (hovered_ && *hovered_ >= items_.size()) hovered_.reset();
  // Dropping the press keeps a later release from activating a row of the new list that was never
  // pressed.
  pressed_.reset();
  bar_drag_.reset();
  set_scroll(scroll_);
}

void List::set_rect(const varnel_core::Rect& rect) noexcept {
  rect_ = rect;
  set_scroll(scroll_);
}

// Reading geometry() while scroll_ is still old is fine: overflow depends only on the rectangle
// and item count, and scroll_ moves only the thumb.
void List::set_scroll(float scroll) noexcept { scroll_ = clamp_scroll(scroll, geometry().overflow); }

// Moves as little as possible: a row above the view is aligned to the top, one below it to the
// bottom, and a fully visible row leaves the scroll alone.
void List::scroll_into_view(std::size_t k) noexcept {
  const Geometry g = geometry();
  const float top = kRowHeight * static_cast<float>(k);
  if (scroll_ > top) {
    scroll_ = std::min(g.overflow, top);
  } else if (scroll_ + g.inner.height < top + kRowHeight) {
    scroll_ = std::min(g.overflow, std::max(top + kRowHeight - g.inner.height, 0.0f));
  }
  // Overflow is negative when the rows all fit, so the minimum taken above can be too; this brings
  // it back to 0.
  scroll_ = clamp_scroll(scroll_, g.overflow);
}

// Puts half of the height left over by the row above it. Near either end the limits win, and the
// row sits off centre.
void List::centre_on(std::size_t k) noexcept {
  const Geometry g = geometry();
  scroll_ = std::min(std::max(g.overflow, 0.0f),
                     std::max(kRowHeight * static_cast<float>(k) - (g.inner.height - kRowHeight) / 2.0f, 0.0f));
}

std::optional<varnel_core::Rect> List::opaque() const {
  // The inset equals the corner radius of the box in draw(), which leaves the rounded corners out
  // of the reported area.
  if (rect_.width > 6.0f && rect_.height > 6.0f)
    return varnel_core::Rect{rect_.x + 3.0f, rect_.y + 3.0f, rect_.width - 6.0f, rect_.height - 6.0f};
  return std::nullopt;
}

varnel_model::Cursor List::cursor(float x, float y) const {
  return item_at(x, y) ? varnel_model::Cursor::Pointer : varnel_model::Cursor::Default;
}

void List::fill(varnel_core::PixelView target, const varnel_core::Rect& rect, Rgba8 colour,
                const varnel_core::Transform& transform) {
  if (!is_valid(rect)) return;
  varnel_core::Canvas canvas(target);
  canvas.fill_rect(rect, varnel_core::Color::rgba8(colour.r, colour.g, colour.b, colour.a), transform);
}

void List::draw(varnel_core::PixelView target, const varnel_core::Transform& transform) {
  const Theme& theme = theme::current();
  const float s = transform.sx;
  const Geometry g = geometry();
  // Half a device pixel, so the one-pixel border stroke, centred on the path, stays inside rect_.
  const float inset = 0.5f / s;
  const varnel_core::Path box = varnel_core::rounded_rect(
      varnel_core::Rect{rect_.x + inset, rect_.y + inset, rect_.width - 2.0f * inset, rect_.height - 2.0f * inset},
      3.0f);
  {
    varnel_core::Canvas canvas(target);
    canvas.fill_path(box, theme::color(0), transform);
  }

  const varnel_text::LineMetrics m = lettering_.line_metrics(kTextSize);
  const float inner_bottom = g.inner.y + g.inner.height;
  const float text_right = g.inner.x + g.text_width;
  const float text_x = g.inner.x + 8.0f + (icon_ ? 24.0f : 0.0f);
  // Starts at the first row that is at least partly visible, so the cost follows the view's height
  // and not the item count.
  for (std::size_t k = static_cast<std::size_t>(std::max(std::floor(scroll_ / kRowHeight), 0.0f)); k < items_.size();
       ++k) {
    const float top = g.inner.y + kRowHeight * static_cast<float>(k) - scroll_;
    if (!(top < inner_bottom)) break;
    const varnel_core::Rect band = row_band(k);
    // Selection wins over hover when both are on the same row.
    if (selected_ == k) {
      fill(target, band, theme.colours[6], transform);
    } else if (hovered_ == k) {
      fill(target, band, theme.colours[5], transform);
    }
    if (k > 0 && std::find(dividers_.begin(), dividers_.end(), k) != dividers_.end() && top > g.inner.y) {
      fill(target, varnel_core::Rect{g.inner.x + 6.0f, top - 0.5f / s, text_right - g.inner.x - 12.0f, 1.0f / s},
           theme.colours[1], transform);
    }
    const std::uint8_t style = style_of(k);
    if (icon_) {
      const varnel_core::Rect icon{g.inner.x + 8.0f, top + 3.0f, 18.0f, 12.0f};
      // The icon callback gets no clip, so an icon is drawn only when it fits wholly inside; text
      // in a cut-off row is clipped instead.
      if (icon.y >= g.inner.y && icon.y + icon.height <= inner_bottom)
        icon_(target, icon, k, theme.colours[std::min<std::size_t>(2u + style, 9u)], transform);
    }
    lettering_.draw_clipped(target, items_[k], theme::text_color(style == 0 ? 2 : 3), kTextSize, transform, text_x,
                            top + (kRowHeight + m.ascent + m.descent) / 2.0f,
                            varnel_text::ClipEdges{g.inner.x, std::max(top, g.inner.y), text_right,
                                                   std::min(top + kRowHeight, inner_bottom)});
  }

  if (g.scrollbar) {
    fill(target, g.track, theme.colours[8], transform);
    fill(target, varnel_core::Rect{g.bar_x, g.thumb_top, kBarWidth, g.thumb_bottom - g.thumb_top}, theme.colours[9],
         transform);
  }
  // The border goes last, over the row bands and the scrollbar.
  varnel_core::Canvas canvas(target);
  canvas.stroke_path(box, theme::color(1), varnel_core::Stroke{1.0f / s, varnel_core::LineCap::Butt}, transform);
}

Reply List::input(const varnel_core::RawEvent& event, EditorState& state) {
  namespace raw = varnel_core::raw;
  if (const auto* p = std::get_if<raw::Press>(&event.kind)) return press(p->x, p->y);
  if (const auto* r = std::get_if<raw::Release>(&event.kind)) return release(r->x, r->y, state);
  if (const auto* m = std::get_if<raw::Move>(&event.kind)) return move(m->x, m->y);
  if (const auto* w = std::get_if<raw::Wheel>(&event.kind)) {
    // The scroll is compared after clamping, so a wheel turn at either end asks for no redraw.
    const float before = scroll_;
    set_scroll(scroll_ - w->dy * kRowHeight);
    return scroll_ != before ? Reply::redraw() : Reply::none();
  }
  if (const auto* k = std::get_if<raw::Key>(&event.kind)) return key(*k, state);
  return Reply::none();
}

Reply List::press(float px, float py) {
  const Geometry g = geometry();
  if (g.scrollbar) {
    if (g.bar_x <= px && px < g.bar_x + kBarWidth && g.thumb_top <= py && py < g.thumb_bottom) {
      // Keeping the starting pointer and scroll lets move() compute each position from the grab
      // point, so rounding does not build up over a drag.
      bar_drag_ = BarDrag{py, scroll_};
      return Reply::redraw();
    }
    if (g.bar_x - 1.0f <= px && px < g.bar_x + 8.0f && g.inner.y <= py && py < g.inner.y + g.inner.height) {
      // One row less than the view, so a row's height of the old content stays visible for
      // orientation.
      const float page = g.inner.height - kRowHeight;
      set_scroll(py < g.thumb_top ? scroll_ - page : scroll_ + page);
      return Reply::redraw();
    }
  }
  if (g.inner.contains(px, py) && !(g.scrollbar && px >= g.bar_x - 1.0f)) {
    const auto k = static_cast<std::size_t>(std::floor((py - g.inner.y + scroll_) / kRowHeight));
    // Recorded even for blank space below the rows; item_at() returns nothing there, so release()
    // cannot match it.
    pressed_ = k;
    if (k < items_.size()) {
      selected_ = k;
      return Reply::redraw();
    }
    return Reply::none();
  }
  pressed_.reset();
  return Reply::none();
}

Reply List::release(float px, float py, EditorState& state) {
  // Cleared before the callback runs, so each press can activate at most once, whatever the
  // callback does to the list.
  const std::optional<std::size_t> pressed = std::exchange(pressed_, std::nullopt);
  if (bar_drag_) {
    bar_drag_.reset();
    return Reply::redraw();
  }
  const std::optional<std::size_t> under = item_at(px, py);
  // Activation needs the release on the row that was pressed; sliding off first cancels it, though
  // the selection made by the press stays.
  if (pressed && under == pressed && on_activate_) return on_activate_(*pressed, state);
  return Reply::none();
}

Reply List::move(float px, float py) {
  if (bar_drag_) {
    const Geometry g = geometry();
    // The floor avoids dividing by zero when a minimum-size thumb fills a short track. With a
    // track of 196 and a thumb of 39.2, 15.68 units of pointer travel move an 800 overflow by 80.
    const float free_track = std::max(g.track.height - g.thumb_height, 0x1p-7f);
    scroll_ = std::clamp(bar_drag_->scroll_at_grab + (py - bar_drag_->grab_y) * g.overflow / free_track, 0.0f,
                         std::max(g.overflow, 0.0f));
    return Reply::redraw();
  }
  const std::optional<std::size_t> now = item_at(px, py);
  if (now == hovered_) return Reply::none();
  std::vector<varnel_core::Rect> bands;
  // Only the row losing the hover and the row gaining it are repainted. Both bands use the current
  // scroll.
  if (hovered_) bands.push_back(row_band(*hovered_));
  if (now) bands.push_back(row_band(*now));
  hovered_ = now;
  return Reply::damage(std::move(bands));
}

bool List::takes_text(const varnel_core::raw::Key& k) const {
  using varnel_core::Key;
  switch (k.key.code()) {
    case Key::Enter:
    case Key::Escape:
    case Key::ArrowUp:
    case Key::ArrowDown:
    case Key::Home:
    case Key::End:
    case Key::PageUp:
    case Key::PageDown: return true;
    default: return false;
  }
}

Reply List::key(const varnel_core::raw::Key& k, EditorState& state) {
  using varnel_core::Key;
  // Past this check n is at least 1, so the n - 1 below cannot wrap.
  if (!k.down || items_.empty()) return Reply::none();
  const std::size_t n = items_.size();
  const Geometry g = geometry();
  // Whole rows that fit, at least one, so paging still moves in a tiny view.
  const auto page = static_cast<std::size_t>(std::max(std::floor(g.inner.height / kRowHeight), 1.0f));
  // An owner may have left the selection beyond the rows; steps start from the last row then.
  const std::optional<std::size_t> cur =
      selected_ ? std::optional<std::size_t>(std::min(*selected_, n - 1)) : std::nullopt;
  std::size_t next = 0;
  switch (k.key.code()) {
    case Key::Enter:
      if (cur && on_activate_) return on_activate_(*cur, state);
      return Reply::none();
    case Key::ArrowUp:
      next = cur ? (*cur > 0 ? *cur - 1 : 0) : 0;
      break;
    case Key::ArrowDown:
      next = cur ? std::min(*cur + 1, n - 1) : 0;
      break;
    case Key::Home:
      next = 0;
      break;
    case Key::End:
      next = n - 1;
      break;
    case Key::PageUp:
      // Compared before subtracting because the indices are unsigned: with a page of 8, row 12
      // goes to 4 and row 5 goes to 0.
      next = cur ? (*cur > page ? *cur - page : 0) : 0;
      break;
    case Key::PageDown:
      next = cur ? std::min(*cur + page, n - 1) : 0;
      break;
    default:
      return Reply::none();
  }
  selected_ = next;
  scroll_into_view(next);
  return Reply::redraw();
}

}  // namespace varnel
