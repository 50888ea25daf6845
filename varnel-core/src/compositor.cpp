// Compositor: damage bookkeeping and the per-rectangle render. The compositor itself only
// copies and blends bytes; widgets, overlays and the badge paint through the Canvas.
#include "varnel_core/compositor.hpp"

#include "varnel_core/canvas.hpp"
#include "varnel_core/internal_error.hpp"
#include "varnel_text/pixel_font.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace varnel_core {

namespace {

// round(logical x scale) half away from zero, at least 1; NaN gives 1 and huge values stick
// at the u32 limit instead of overflowing the conversion.
std::uint32_t frame_extent(float logical, float scale) noexcept {
  const float v = std::round(logical * scale);
  if (!(v >= 1.0f)) return 1;
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;  // 2^32 is exact in f32
  return static_cast<std::uint32_t>(v);
}

// Whether `outer` contains `inner`, compared on the edges.
bool contains(const PixelRect& outer, const PixelRect& inner) noexcept {
  return outer.x <= inner.x && outer.y <= inner.y && outer.right() >= inner.right() &&
         outer.bottom() >= inner.bottom();
}

bool intersects(const PixelRect& a, const PixelRect& b) noexcept { return !a.intersection(b).is_empty(); }

// The rectangle between the given edges; the edges already lie inside one rectangle of the
// i32/u32 ranges, so the conversions are exact.
PixelRect from_edges(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) noexcept {
  if (right <= left || bottom <= top) return PixelRect{};
  return PixelRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

// `r` with one more pixel on every side, as far as the i32 and u32 ranges allow.
PixelRect grown(const PixelRect& r) noexcept {
  if (r.is_empty()) return r;
  constexpr std::int64_t kMinEdge = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMaxSpan = std::numeric_limits<std::uint32_t>::max();
  const std::int64_t left = std::max(std::int64_t{r.x} - 1, kMinEdge);
  const std::int64_t top = std::max(std::int64_t{r.y} - 1, kMinEdge);
  return from_edges(left, top, std::min(r.right() + 1, left + kMaxSpan), std::min(r.bottom() + 1, top + kMaxSpan));
}

// Unicode scalar values of (valid) UTF-8 text: every byte that is not a continuation byte.
std::size_t char_count(std::string_view text) noexcept {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

// The fixed 60/40 fade of a dimmed control, on premultiplied bytes: 154/256 of what lay
// beneath plus 102/256 of the widget's drawing, rounded. Integer weights keep it exact and
// equal on every machine; the weights sum to 256, so a byte never exceeds 255 and colour
// bytes never exceed alpha.
void blend_dimmed(const std::uint32_t* saved, std::uint32_t* drawn, std::size_t words) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(saved);
  auto* d = reinterpret_cast<std::uint8_t*>(drawn);
  for (std::size_t i = 0; i < words * 4; ++i) {
    d[i] = static_cast<std::uint8_t>((unsigned{s[i]} * 154u + unsigned{d[i]} * 102u + 128u) >> 8);
  }
}

// Whether a widget draws the two states alike. Floats are compared bit for bit: -0 and +0 (or
// two NaNs) are not known to draw alike.
bool same_state(const ControlState& a, const ControlState& b) noexcept {
  return std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value) &&
         std::bit_cast<std::uint32_t>(a.origin) == std::bit_cast<std::uint32_t>(b.origin) &&
         a.positions == b.positions && a.hovered == b.hovered && a.pressed == b.pressed && a.focused == b.focused &&
         a.selected == b.selected && a.dimmed == b.dimmed;
}

// The words of `block`, which holds the pixels of `area` row by row, from row `y` and column
// `x` (frame coordinates inside `area`) on.
std::size_t block_offset(const PixelRect& area, std::int32_t x, std::int32_t y) noexcept {
  return std::size_t{static_cast<std::uint32_t>(y - area.y)} * area.width + static_cast<std::uint32_t>(x - area.x);
}

// Copies the pixels of `r` from `view` into `block` (laid out over `area`, which holds `r`).
void keep_block(ConstPixelView view, const PixelRect& r, std::vector<std::uint32_t>& block, const PixelRect& area) {
  for (std::uint32_t row = 0; row < r.height; ++row) {
    const auto y = static_cast<std::uint32_t>(r.y) + row;
    std::copy_n(view.row(y) + r.x, r.width, block.data() + block_offset(area, r.x, static_cast<std::int32_t>(y)));
  }
}

// Copies the pixels of `r` from `block` (laid out over `area`) back into `view`.
void put_block(PixelView view, const PixelRect& r, const std::vector<std::uint32_t>& block, const PixelRect& area) {
  for (std::uint32_t row = 0; row < r.height; ++row) {
    const auto y = static_cast<std::uint32_t>(r.y) + row;
    std::copy_n(block.data() + block_offset(area, r.x, static_cast<std::int32_t>(y)), r.width, view.row(y) + r.x);
  }
}

// Whether the pixels of `r` in `view` equal those in `block` (laid out over `area`).
bool same_block(ConstPixelView view, const PixelRect& r, const std::vector<std::uint32_t>& block,
                const PixelRect& area) noexcept {
  for (std::uint32_t row = 0; row < r.height; ++row) {
    const auto y = static_cast<std::uint32_t>(r.y) + row;
    if (std::memcmp(view.row(y) + r.x, block.data() + block_offset(area, r.x, static_cast<std::int32_t>(y)),
                    std::size_t{r.width} * sizeof(std::uint32_t)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

Compositor Compositor::with_widgets(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets,
                                    PageImages* pages) {
  return Compositor(layout, std::move(widgets), pages);
}

Compositor::Compositor(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets, PageImages* pages)
    : widgets_(std::move(widgets)), layout_(&layout), pages_(pages) {
  if (widgets_.size() != layout.controls.size()) internal_error("one widget per control is required");
  if (!layout.page_groups.empty() && pages_ == nullptr) internal_error("page groups need page images");
  shown_pages_.assign(layout.page_groups.size(), 0);
  kept_.resize(widgets_.size());
  crops_.resize(layout.page_groups.size());
  for (std::size_t i = 0; i < layout.page_groups.size(); ++i) crops_[i].resize(layout.page_groups[i].pages.size());
  compute_frame();
  damage_all();
}

PixelRect Compositor::frame_rect() const noexcept { return PixelRect{0, 0, frame_size_.width, frame_size_.height}; }

void Compositor::compute_frame() {
  frame_size_ = {frame_extent(layout_->size.width, scale_), frame_extent(layout_->size.height, scale_)};
  group_regions_.clear();
  for (const PageGroup& g : layout_->page_groups) {
    const PixelRect r = physical(g.region).intersection(frame_rect());
    group_regions_.push_back(r.is_empty() ? std::nullopt : std::optional<PixelRect>(r));
  }
}

void Compositor::damage(const PixelRect& rect) {
  const PixelRect r = rect.intersection(frame_rect());
  if (r.is_empty()) return;
  for (const PixelRect& d : damage_) {
    if (contains(d, r)) return;
  }
  std::erase_if(damage_, [&](const PixelRect& d) { return contains(r, d); });
  damage_.push_back(r);
}

void Compositor::damage_all() { damage_.assign(1, frame_rect()); }

void Compositor::damage_control(std::uint16_t control) {
  if (control >= layout_->controls.size()) internal_error("damage_control: no such control");
  const PixelRect r = physical(layout_->controls[control].rect);
  // The render grows every rectangle by one pixel, so an opaque area hides a control only
  // when the control stays clear of the area's outermost pixels.
  const auto hides = [&](const Overlay* overlay) {
    const std::optional<Rect> opaque = overlay->opaque();
    if (!opaque) return false;
    const PixelRect o = physical(*opaque);
    if (o.width <= 2 || o.height <= 2) return false;
    return r.x >= std::int64_t{o.x} + 1 && r.y >= std::int64_t{o.y} + 1 && r.right() <= o.right() - 1 &&
           r.bottom() <= o.bottom() - 1;
  };
  for (const auto& overlay : overlays_) {
    if (hides(overlay.get())) return;
  }
  if (top_ && hides(top_.get())) return;
  damage(r);
}

bool Compositor::will_draw(std::uint16_t control) const {
  if (control >= layout_->controls.size()) return false;
  const Control& c = layout_->controls[control];
  if (!c.is_shown(shown_pages_)) return false;
  const PixelRect r = physical(c.rect);
  return std::any_of(damage_.begin(), damage_.end(), [&](const PixelRect& d) { return intersects(d, r); });
}

void Compositor::show_page(std::uint16_t group, std::uint16_t page) {
  if (group >= layout_->page_groups.size()) internal_error("show_page: no such page group");
  const PageGroup& g = layout_->page_groups[group];
  if (page >= g.pages.size()) {
    internal_error("page group " + std::string(g.name) + " has no page " + std::to_string(page));
  }
  if (shown_pages_[group] == page) return;
  shown_pages_[group] = page;
  if (group_regions_[group]) damage(*group_regions_[group]);
}

void Compositor::set_scale(float scale) {
  scale_ = scale;
  for (auto& pages : crops_) {
    for (auto& crop : pages) crop.reset();
  }
  forget_drawings();
  compute_frame();
  damage_all();
}

void Compositor::forget_drawings() {
  kept_.assign(widgets_.size(), Kept{});
  kept_words_ = 0;
}

void Compositor::damage_overlay(const Overlay* overlay) {
  if (overlay != nullptr) damage(physical(overlay->rect()));
}

void Compositor::set_top(std::unique_ptr<Overlay> top) {
  const std::unique_ptr<Overlay> old = std::exchange(top_, std::move(top));
  damage_overlay(old.get());
  damage_overlay(top_.get());
}

void Compositor::set_note(std::unique_ptr<Overlay> note) {
  const std::unique_ptr<Overlay> old = std::exchange(note_, std::move(note));
  damage_overlay(old.get());
  damage_overlay(note_.get());
}

void Compositor::push_overlay(std::unique_ptr<Overlay> overlay) {
  damage_overlay(overlay.get());
  overlays_.push_back(std::move(overlay));
}

void Compositor::pop_overlay() {
  if (overlays_.empty()) return;
  const std::unique_ptr<Overlay> last = std::move(overlays_.back());
  overlays_.pop_back();
  damage_overlay(last.get());
}

void Compositor::set_overlays(std::vector<std::unique_ptr<Overlay>> overlays) {
  const std::vector<std::unique_ptr<Overlay>> old = std::exchange(overlays_, std::move(overlays));
  for (const auto& o : old) damage_overlay(o.get());
  for (const auto& o : overlays_) damage_overlay(o.get());
}

Rect Compositor::badge_box(const Layout& layout, std::size_t chars) noexcept {
  // 3 units of margin each side of the text; each character is 4 font pixels of 1.5 units,
  // the last one without its blank spacing column.
  const float width = chars == 0 ? 6.0f : 6.0f + (4.0f * static_cast<float>(chars) - 1.0f) * 1.5f;
  return Rect{4.0f, layout.size.height - 4.0f - 13.5f, width, 13.5f};
}

std::optional<PixelRect> Compositor::badge_rect() const {
  if (!badge_) return std::nullopt;
  return physical(badge_box(*layout_, char_count(*badge_)));
}

void Compositor::set_badge(std::optional<std::string_view> text) {
  if (!text && !badge_) return;
  if (text && badge_ && *badge_ == *text) return;
  if (const auto old = badge_rect()) damage(*old);
  badge_ = text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
  if (const auto now = badge_rect()) damage(*now);
}

void Compositor::prepare() {
  // Stale crops: a store image reloaded under a new generation must be cropped again.
  const std::uint64_t generation = pages_ != nullptr ? pages_->generation() : 0;
  for (std::size_t i = 0; i < crops_.size(); ++i) {
    for (std::size_t j = 0; j < crops_[i].size(); ++j) {
      std::optional<Crop>& crop = crops_[i][j];
      if (!crop || crop->origin != Crop::Origin::Store || crop->generation == generation) continue;
      crop.reset();
      if (j == shown_pages_[i] && group_regions_[i]) damage(*group_regions_[i]);
    }
  }

  // Merge the damage under each overlay into one rectangle, so no overlay is drawn twice in
  // a frame. Every merge removes at least two rectangles and adds at most one, so the passes
  // end.
  std::vector<const Overlay*> above;
  above.reserve(overlays_.size() + 2);
  for (const auto& o : overlays_) above.push_back(o.get());
  if (note_) above.push_back(note_.get());
  if (top_) above.push_back(top_.get());
  if (above.empty() || damage_.size() < 2) return;
  bool changed = true;
  while (changed && damage_.size() > 1) {
    changed = false;
    for (const Overlay* o : above) {
      const Overlay& overlay = *o;
      const PixelRect p = physical(overlay.rect());
      std::size_t hits = 0;
      std::int64_t left = 0, top = 0, right = 0, bottom = 0;
      for (const PixelRect& d : damage_) {
        if (!intersects(d, p)) continue;
        if (hits++ == 0) {
          left = d.x, top = d.y, right = d.right(), bottom = d.bottom();
        } else {
          left = std::min<std::int64_t>(left, d.x), top = std::min<std::int64_t>(top, d.y);
          right = std::max(right, d.right()), bottom = std::max(bottom, d.bottom());
        }
      }
      if (hits < 2) continue;
      std::erase_if(damage_, [&](const PixelRect& d) { return intersects(d, p); });
      damage(from_edges(left, top, right, bottom));
      changed = true;
    }
  }
}

void Compositor::make_crop(std::size_t group) {
  const PageGroup& g = layout_->page_groups[group];
  for (const RasterSet& page : g.pages) pages_->want(page, scale_);
  if (!group_regions_[group]) internal_error("a page group's region is not empty");
  const PixelRect region = *group_regions_[group];
  const PageImage image = pages_->image(g.pages[shown_pages_[group]], scale_);
  if (region.right() > image.pixels.width || region.bottom() > image.pixels.height) {
    internal_error("a page group's region is on the faceplate");
  }
  Crop crop;
  crop.origin = image.from_store ? Crop::Origin::Store : Crop::Origin::Embedded;
  crop.generation = pages_->generation();
  crop.width = region.width;
  crop.height = region.height;
  crop.pixels.resize(std::size_t{region.width} * region.height);
  for (std::uint32_t row = 0; row < region.height; ++row) {
    const std::uint32_t* src = image.pixels.row(static_cast<std::uint32_t>(region.y) + row) + region.x;
    std::copy_n(src, region.width, crop.pixels.data() + std::size_t{row} * region.width);
  }
  crops_[group][shown_pages_[group]] = std::move(crop);
}

std::span<const PixelRect> Compositor::render(PixelView target, RasterSource& source,
                                              std::span<const ControlState> states) {
  if (target.width != frame_size_.width || target.height != frame_size_.height) {
    internal_error("render target must match Compositor::frame_size()");
  }
  if (states.size() != widgets_.size()) internal_error("one state per control");
  drawn_.clear();
  prepare();
  if (damage_.empty()) return drawn_;

  for (std::size_t i = 0; i < crops_.size(); ++i) {
    const std::uint16_t page = shown_pages_[i];
    if (page < crops_[i].size() && !crops_[i][page]) make_crop(i);
  }
  const ConstPixelView faceplate = source.faceplate(scale_);
  std::swap(damage_, drawn_);
  for (const PixelRect& d : drawn_) render_rect(target, faceplate, states, d);
  return drawn_;
}

void Compositor::render_rect(PixelView target, ConstPixelView faceplate, std::span<const ControlState> states,
                             const PixelRect& damaged) {
  // Anti-aliased edges and half-pixel strokes spill up to one pixel past a rectangle's
  // outward-rounded bounds; growing the area by one pixel repaints them too.
  const PixelRect frame = frame_rect();
  const PixelRect a = grown(damaged).intersection(frame);
  if (a.is_empty()) internal_error("damage is on the frame");
  const auto ax = static_cast<std::uint32_t>(a.x), ay = static_cast<std::uint32_t>(a.y);

  // The scratch spans the whole frame and only A's pixels are prepared and copied out. The
  // rasteriser's coverage of a shape cut by a surface edge differs by a few levels from the
  // same shape uncut, so drawing every shape onto a frame-sized surface is what makes a
  // partial repaint give exactly the pixels of a full one. The target is such a surface too:
  // when nothing drawn for A can reach a pixel outside it (A is the whole frame, or, as for a
  // dragged knob or a tooltip, every control and overlay that meets A lies inside it), the
  // target itself serves and the copy out is skipped.
  const bool in_place = a == frame || draws_within(a);
  if (!in_place && scratch_.size() < std::size_t{frame.width} * frame.height) {
    scratch_.resize(std::size_t{frame.width} * frame.height);
  }
  const PixelView scratch = in_place ? target : PixelView{scratch_.data(), frame.width, frame.height};

  // Faceplate; anything a short faceplate image does not cover starts transparent.
  for (std::uint32_t y = ay; y < ay + a.height; ++y) {
    std::uint32_t* dst = scratch.row(y) + ax;
    std::uint32_t copied = 0;
    if (y < faceplate.height && ax < faceplate.width) {
      copied = std::min(a.width, faceplate.width - ax);
      std::copy_n(faceplate.row(y) + ax, copied, dst);
    }
    std::fill(dst + copied, dst + a.width, 0u);
  }

  // Page backgrounds.
  for (std::size_t i = 0; i < crops_.size(); ++i) {
    const std::uint16_t page = shown_pages_[i];
    if (page >= crops_[i].size() || !crops_[i][page] || !group_regions_[i]) continue;
    const Crop& crop = *crops_[i][page];
    const PixelRect region = *group_regions_[i];
    const PixelRect in = region.intersection(a);
    for (std::uint32_t row = 0; row < in.height; ++row) {
      const std::uint32_t* src = crop.pixels.data() +
                                 std::size_t{static_cast<std::uint32_t>(in.y - region.y) + row} * crop.width +
                                 static_cast<std::uint32_t>(in.x - region.x);
      std::copy_n(src, in.width, scratch.row(static_cast<std::uint32_t>(in.y) + row) + in.x);
    }
  }

  // Controls, in layout order so later ones lie on top.
  const std::size_t count = std::min(layout_->controls.size(), widgets_.size());
  for (std::size_t k = 0; k < count; ++k) {
    if (!control_meets(k, a)) continue;
    const Control& c = layout_->controls[k];
    if (c.id >= states.size()) internal_error("a control's id is outside the states");
    draw_control(scratch, k, states[c.id], a);
  }

  // Badge.
  const Transform transform = Transform::scale_translate(scale_, 0.0f, 0.0f);
  if (const auto badge = badge_rect(); badge && intersects(*badge, a)) {
    const Rect box = badge_box(*layout_, char_count(*badge_));
    Canvas canvas(scratch);
    canvas.fill_rect(box, Color{0.0f, 0.0f, 0.0f, 200.0f / 255.0f}, transform);
    varnel_text::text::draw(scratch, *badge_, varnel_text::Rgba8{230, 230, 230, 255}, transform, 7.0f, box.y + 3.0f,
                            1.5f);
  }

  // Overlays, the note, then the top one.
  for (const auto& overlay : overlays_) {
    if (intersects(physical(overlay->rect()), a)) overlay->draw(scratch, transform);
  }
  if (note_ && intersects(physical(note_->rect()), a)) note_->draw(scratch, transform);
  if (top_ && intersects(physical(top_->rect()), a)) top_->draw(scratch, transform);

  if (in_place) return;
  for (std::uint32_t y = ay; y < ay + a.height; ++y) std::copy_n(scratch.row(y) + ax, a.width, target.row(y) + ax);
}

bool Compositor::control_meets(std::size_t k, const PixelRect& a) const {
  const Control& c = layout_->controls[k];
  // A control whose strokes spill one pixel past its rectangle can reach A without its
  // rectangle meeting A; it is drawn too, or a neighbour's repaint would erase the spill.
  return c.is_shown(shown_pages_) && intersects(grown(physical(c.rect)), a);
}

bool Compositor::draws_within(const PixelRect& a) const {
  const PixelRect frame = frame_rect();
  // What render_rect draws for A, each with its one pixel of spill, must stay inside A.
  const auto inside = [&](const PixelRect& r) { return contains(a, grown(r).intersection(frame)); };
  const std::size_t count = std::min(layout_->controls.size(), widgets_.size());
  for (std::size_t k = 0; k < count; ++k) {
    if (control_meets(k, a) && !inside(physical(layout_->controls[k].rect))) return false;
  }
  if (const auto badge = badge_rect(); badge && intersects(*badge, a) && !inside(*badge)) return false;
  const auto overlay_inside = [&](const Overlay* o) {
    const PixelRect r = physical(o->rect());
    return !intersects(r, a) || inside(r);
  };
  for (const auto& overlay : overlays_) {
    if (!overlay_inside(overlay.get())) return false;
  }
  return (!note_ || overlay_inside(note_.get())) && (!top_ || overlay_inside(top_.get()));
}

void Compositor::draw_control(PixelView scratch, std::size_t k, const ControlState& state, const PixelRect& a) {
  const Control& c = layout_->controls[k];
  Widget& widget = *widgets_[k];
  Kept& kept = kept_[k];
  const PixelRect r = physical(c.rect);
  const PixelRect area = grown(r).intersection(frame_rect());
  const PixelRect used = area.intersection(a);
  const bool repeat = widget.is_repeatable() && kept.drawn_before && same_state(kept.state, state);

  // Painting changes each pixel from its own earlier value only, so where the pixels beneath
  // are the ones kept, the kept result is exactly what drawing again would give.
  if (repeat && !kept.drawn.empty() && kept.area == area && same_block(scratch, used, kept.beneath, area)) {
    put_block(scratch, used, kept.drawn, area);
    return;
  }

  // Kept only on the second drawing in one state: a control that changes every frame (a knob
  // being dragged) never pays for copies it cannot use. Pixels of `area` outside A are stale
  // in the scratch, which only makes the kept drawing miss there later, never wrong.
  bool keep = repeat && !area.is_empty();
  if (keep) {
    const std::size_t words = std::size_t{area.width} * area.height;
    const std::size_t held = kept.beneath.size() + kept.drawn.size();
    const std::size_t limit = 2 * std::size_t{frame_size_.width} * frame_size_.height;
    keep = kept_words_ - held + 2 * words <= limit;
    if (keep && held != 2 * words) {
      kept.beneath.resize(words);
      kept.drawn.resize(words);
      kept_words_ = kept_words_ - held + 2 * words;
    }
  }
  kept.state = state;
  kept.drawn_before = true;
  kept.area = area;
  if (keep) {
    keep_block(scratch, area, kept.beneath, area);
  } else if (!kept.drawn.empty()) {
    kept_words_ -= kept.beneath.size() + kept.drawn.size();
    kept.beneath = {};
    kept.drawn = {};
  }

  // A kept drawing fades the whole rectangle, so the result is right wherever a later repaint
  // uses it; otherwise only the part inside A needs it.
  const bool fade = state.dimmed && !widget.draws_dimmed();
  const PixelRect in = keep ? r.intersection(frame_rect()) : r.intersection(a);
  const auto x0 = static_cast<std::uint32_t>(in.x), y0 = static_cast<std::uint32_t>(in.y);
  if (fade) {
    if (saved_.size() < std::size_t{in.width} * in.height) saved_.resize(std::size_t{in.width} * in.height);
    for (std::uint32_t row = 0; row < in.height; ++row) {
      std::copy_n(scratch.row(y0 + row) + x0, in.width, saved_.data() + std::size_t{row} * in.width);
    }
  }
  widget.draw(scratch, c.rect, Transform::scale_translate(scale_, 0.0f, 0.0f), state);
  if (fade) {
    for (std::uint32_t row = 0; row < in.height; ++row) {
      blend_dimmed(saved_.data() + std::size_t{row} * in.width, scratch.row(y0 + row) + x0, in.width);
    }
  }
  if (keep) keep_block(scratch, area, kept.drawn, area);
}

}  // namespace varnel_core
