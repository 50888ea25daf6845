// Compositor: turns the editor's state into pixels and redraws only what changed. It owns
// one widget per control, the overlays and the badge, collects damaged pixel rectangles, and
// renders them (faceplate, page backgrounds, controls, badge, overlays) into the window's
// buffer. Main thread only; it owns all its buffers.
#pragma once

#include "varnel_core/control_state.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_core/overlay.hpp"
#include "varnel_core/raster_set.hpp"
#include "varnel_core/widget.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_core {

// Size of the target pixel buffer in physical pixels.
struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend constexpr bool operator==(const FrameSize&, const FrameSize&) = default;
};

// One page background as the raster code hands it over.
struct PageImage {
  ConstPixelView pixels;    // the whole faceplate at the asked scale; only the group's region is used
  bool from_store = false;  // came through the asset store, so it goes stale with the store's generation
};

// Where page backgrounds and the asset store's generation come from. The raster code (embedded
// rasters, the asset store) implements it; a layout without page groups needs none.
class PageImages {
 public:
  virtual ~PageImages() = default;
  // The asset store's current generation; crops made from store images under another one
  // are dropped. 0 when there is no store.
  virtual std::uint64_t generation() const { return 0; }
  // Registers `page` with the asset store at `scale`, so a named image starts loading.
  virtual void want(const RasterSet& page, float scale) {
    static_cast<void>(page);
    static_cast<void>(scale);
  }
  // `page` rendered at `scale` (drawn in the fallback colour while it is unavailable). The
  // pixels must stay valid until the next call.
  virtual PageImage image(const RasterSet& page, float scale) = 0;
};

class Compositor {
 public:
  // One widget per control of `layout`, in layout order (else an internal error). `layout`
  // and `pages` must outlive the compositor; `pages` may be null when the layout has no page
  // groups. Starts at scale 1 with the whole frame damaged.
  static Compositor with_widgets(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets,
                                 PageImages* pages = nullptr);

  // Adds `rect`, clipped to the frame; ignored when empty or inside an existing rectangle,
  // and replaces the existing rectangles it contains.
  void damage(const PixelRect& rect);
  void damage_all();
  // Damages the control's rectangle unless an overlay's opaque area hides it entirely.
  void damage_control(std::uint16_t control);
  // Whether the next render needs the control's state: it is shown and its rectangle meets
  // a damage rectangle. Call after `prepare`. False for an index outside the layout.
  bool will_draw(std::uint16_t control) const;
  void show_page(std::uint16_t group, std::uint16_t page);
  // Physical pixels per logical unit; resizes the frame and damages all of it.
  void set_scale(float scale);
  // Forgets every kept control drawing (see `kept_pixels`), so each control is drawn afresh.
  // For a change the states do not show, such as the current theme.
  void forget_drawings();

  // The overlay drawn above every other one; null for none.
  void set_top(std::unique_ptr<Overlay> top);
  // A note over the faceplate and the panels, below the top overlay (the editor's status
  // message); null for none.
  void set_note(std::unique_ptr<Overlay> note);
  void push_overlay(std::unique_ptr<Overlay> overlay);
  void pop_overlay();
  void set_overlays(std::vector<std::unique_ptr<Overlay>> overlays);
  // The build label drawn in the bottom-left corner; none hides it.
  void set_badge(std::optional<std::string_view> text);

  // Drops stale page crops and merges damage under overlays, so each overlay meets at most
  // one damage rectangle. `render` calls it too.
  void prepare();
  // Draws all damage into `target` (exactly frame_size()) with one state per control, and
  // returns the rectangles drawn, valid until the next render. Leaves no damage. Widgets and
  // overlays draw into a frame-sized buffer through (scale, 0, 0, scale, 0, 0) (`target` itself
  // when all they draw stays inside the damage); only the damaged pixels, each rectangle grown
  // by one pixel, change in `target`.
  std::span<const PixelRect> render(PixelView target, RasterSource& source, std::span<const ControlState> states);

  FrameSize frame_size() const noexcept { return frame_size_; }
  float scale() const noexcept { return scale_; }
  std::span<const PixelRect> damage_rects() const noexcept { return damage_; }
  std::span<const PixelRect> drawn() const noexcept { return drawn_; }
  std::span<const std::uint16_t> shown_pages() const noexcept { return shown_pages_; }
  // Pixel words held by kept control drawings. A control whose widget is repeatable and that is
  // drawn twice running in the same state keeps the pixels beneath and the result, over its
  // rectangle grown by one pixel; while it stays in that state over the same pixels, a render
  // copies the result back instead of drawing. At most two frames' worth of words are kept;
  // a scale change or `forget_drawings` frees them.
  std::size_t kept_pixels() const noexcept { return kept_words_; }

  // The badge's box in logical units for a text of `chars` Unicode scalar values.
  static Rect badge_box(const Layout& layout, std::size_t chars) noexcept;

 private:
  struct Crop {
    enum class Origin : std::uint64_t { Embedded = 0, Store = 1 };
    Origin origin = Origin::Embedded;
    std::uint64_t generation = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

  // The last drawing of one control; `beneath` and `drawn` are empty unless kept.
  struct Kept {
    ControlState state;         // what the control showed when last drawn
    bool drawn_before = false;  // `state` holds a drawing's state
    PixelRect area;             // the kept pixels: the control's rectangle grown by one pixel, on the frame
    std::vector<std::uint32_t> beneath;
    std::vector<std::uint32_t> drawn;
  };

  Compositor(const Layout& layout, std::vector<std::unique_ptr<Widget>> widgets, PageImages* pages);

  PixelRect frame_rect() const noexcept;
  PixelRect physical(const Rect& rect) const noexcept { return rect.to_physical(scale_); }
  void compute_frame();
  void damage_overlay(const Overlay* overlay);
  std::optional<PixelRect> badge_rect() const;
  void make_crop(std::size_t group);
  void render_rect(PixelView target, ConstPixelView faceplate, std::span<const ControlState> states,
                   const PixelRect& area);
  // Whether control `k` is drawn for the repaint of `a`.
  bool control_meets(std::size_t k, const PixelRect& a) const;
  // Whether everything drawn for the repaint of `a` stays inside it.
  bool draws_within(const PixelRect& a) const;
  // Draws control `k` into `scratch` for the repaint of `area`, from its kept drawing when that
  // fits; keeps the drawing when the control was drawn in the same state last time.
  void draw_control(PixelView scratch, std::size_t k, const ControlState& state, const PixelRect& area);

  std::vector<std::unique_ptr<Widget>> widgets_;
  std::vector<PixelRect> damage_;
  std::vector<PixelRect> drawn_;
  std::vector<std::uint32_t> scratch_;  // frame-sized working pixels; grows, never shrinks
  std::vector<std::uint32_t> saved_;    // a dimmed control's pixels beneath it; grows, never shrinks
  std::vector<Kept> kept_;              // one per control
  std::size_t kept_words_ = 0;
  std::vector<std::unique_ptr<Overlay>> overlays_;
  std::vector<std::uint16_t> shown_pages_;
  std::vector<std::optional<PixelRect>> group_regions_;
  std::vector<std::vector<std::optional<Crop>>> crops_;
  std::optional<std::string> badge_;
  const Layout* layout_;
  FrameSize frame_size_;
  std::unique_ptr<Overlay> note_;
  std::unique_ptr<Overlay> top_;
  float scale_ = 1.0f;
  PageImages* pages_;
};

}  // namespace varnel_core
