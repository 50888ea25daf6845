// Tests for the Compositor: damage bookkeeping (clipping, containment, overlay merging, the
// opaque-overlay rule, badge boxes, scale changes), page backgrounds and stale crops, the
// render (growth, drawing order, dim blend on known bytes, hidden controls, nothing drawn
// without damage), a differential check that partial repaints equal full ones, and the kept
// control drawings (the same pixels as drawing again, drawn only when they cannot be copied,
// bounded in memory).
#include "varnel_core/compositor.hpp"

#include "varnel_core/widgets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace varnel_core;
using varnel_text::alpha_of;
using varnel_text::pack_premultiplied;
using varnel_text::red_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Writes `word` into every pixel whose centre maps into `rect`: exact bytes, no rasteriser.
void fill_exact(PixelView target, const Rect& rect, const Transform& t, std::uint32_t word) {
  for (std::uint32_t y = 0; y < target.height; ++y) {
    for (std::uint32_t x = 0; x < target.width; ++x) {
      // Maps the pixel's centre back to logical units. At scale 2 with no offset, pixel 20 has its
      // centre at 10.25 and falls inside a rectangle starting at 10, while pixel 19 at 9.75 does
      // not. Only scale and offset are undone, so the transform must not rotate or skew; the
      // offset lets a widget draw into a buffer that starts elsewhere than the frame.
      const float lx = (static_cast<float>(x) + 0.5f - t.tx) / t.sx;
      const float ly = (static_cast<float>(y) + 0.5f - t.ty) / t.sy;
      if (rect.contains(lx, ly)) target.at(x, y) = word;
    }
  }
}

// A widget that paints its rectangle in one colour and counts its draws.
class Solid final : public Widget {
 public:
  // With draws_dimmed set, the widget tells the compositor that it handles the dimmed state
  // itself. Its pixels stay the same either way, so a test can see whether the compositor faded
  // them.
  explicit Solid(std::uint32_t word, bool draws_dimmed = false) : word_(word), draws_dimmed_(draws_dimmed) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState&) override {
    ++draws;
    fill_exact(target, rect, transform, word_);
  }
  bool draws_dimmed() const override { return draws_dimmed_; }
  // Public so that a test can read it and set it back to 0 between frames. It counts calls,
  // however small the damaged part was.
  int draws = 0;

 private:
  std::uint32_t word_;
  bool draws_dimmed_;
};

// An overlay painting its rectangle in one colour (exactly, or anti-aliased through the
// canvas), optionally declaring an opaque area.
class Board final : public Overlay {
 public:
  Board(Rect rect, std::uint32_t word, std::optional<Rect> opaque = std::nullopt, bool antialiased = false)
      : rect_(rect), word_(word), opaque_(opaque), antialiased_(antialiased) {}
  Rect rect() const override { return rect_; }
  void draw(PixelView target, const Transform& transform) override {
    ++draws;
    if (antialiased_) {
      // This branch ignores word_ and paints a translucent colour with soft edges. The result
      // depends on what lies beneath, so an overlay drawn twice over the same pixels, or over
      // stale ones, gives different bytes.
      fill_rounded(target, Color::rgba8(40, 90, 200, 180), rect_, transform);
    } else {
      fill_exact(target, rect_, transform, word_);
    }
  }
  std::optional<Rect> opaque() const override { return opaque_; }
  int draws = 0;

 private:
  Rect rect_;
  std::uint32_t word_;
  std::optional<Rect> opaque_;
  bool antialiased_;
};

// A faceplate at any scale: one colour, or a pattern that shows any misplaced copy.
class Faceplate final : public RasterSource {
 public:
  explicit Faceplate(Size size, std::optional<std::uint32_t> word = std::nullopt) : size_(size), word_(word) {}
  Size size() const override { return size_; }
  ConstPixelView faceplate(float scale) override {
    // Rounded to whole pixels so that the image has the size of the frame at this scale. The
    // buffer is replaced on every call, so a view returned earlier is no longer valid after the
    // next one.
    const auto w = static_cast<std::uint32_t>(std::lround(size_.width * scale));
    const auto h = static_cast<std::uint32_t>(std::lround(size_.height * scale));
    buffer_ = PixelBuffer(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        // In the pattern a step of one pixel to the right changes red by 7 and blue by 3, and a
        // step down changes green by 5 and blue by 3, all modulo 256. A copy that is off by a
        // single pixel therefore shows up in a byte comparison.
        buffer_.view().at(x, y) =
            word_ ? *word_
                  : pack_premultiplied(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                                       static_cast<std::uint8_t>((x + y) * 3), 255);
      }
    }
    return buffer_.view();
  }

 private:
  Size size_;
  std::optional<std::uint32_t> word_;
  PixelBuffer buffer_;
};

constexpr std::uint32_t kRed = pack_premultiplied(200, 0, 0, 255);
constexpr std::uint32_t kGreen = pack_premultiplied(0, 200, 0, 255);
constexpr std::uint32_t kBlue = pack_premultiplied(0, 0, 200, 255);
constexpr std::uint32_t kGrey = pack_premultiplied(90, 90, 90, 255);
// Written over a whole target before a render, so that any pixel the render touched can be told
// from those it left alone.
constexpr std::uint32_t kSentinel = 0x12345678u;

// Three solid controls on a 100 x 60 faceplate: one always shown, one on page 1 of a group
// the layout does not have (hidden), one on page 0 of it (shown).
constexpr Control kControls[] = {
    {.rect = {10, 10, 20, 20}, .name = "a", .kind = ControlKind::Knob, .id = 0},
    {.rect = {40, 10, 20, 20}, .name = "b", .kind = ControlKind::Knob, .id = 1, .shown_on = PageRef{3, 1}},
    {.rect = {70, 10, 20, 20}, .name = "c", .kind = ControlKind::Knob, .id = 2, .shown_on = PageRef{3, 0}},
};
constexpr Layout kLayout{.controls = kControls, .size = {100, 60}};
constexpr Layout kEmpty{.size = {100, 60}};

// The compositor owns the widgets; the raw pointers beside it only reach their counters and are
// valid as long as it lives. Moving the struct is harmless, because the widgets stay where they
// are on the heap.
struct Solids {
  Compositor compositor;
  std::vector<Solid*> widgets;
};

Solids solids(const Layout& layout, const std::vector<std::uint32_t>& words) {
  std::vector<std::unique_ptr<Widget>> owned;
  std::vector<Solid*> raw;
  for (const std::uint32_t w : words) {
    // The order of the words is the order of the controls: word i colours control i. The raw
    // pointer is noted before the owning list is moved into the compositor.
    owned.push_back(std::make_unique<Solid>(w));
    raw.push_back(static_cast<Solid*>(owned.back().get()));
  }
  return {Compositor::with_widgets(layout, std::move(owned)), raw};
}

// Has to be called after the last set_scale, because render insists on a target of exactly the
// current frame size.
PixelBuffer frame_buffer(const Compositor& c) { return PixelBuffer(c.frame_size().width, c.frame_size().height); }

// Renders whatever is damaged over a grey faceplate and throws the pixels away.
void flush(Compositor& c, const Layout& layout) {
  // Tests call this to start from no damage: a new compositor, a scale change and an overlay
  // change each leave some behind. It is a real render with default states, so draw counters go up
  // and crops and drawings may be kept.
  Faceplate source(layout.size, kGrey);
  PixelBuffer target = frame_buffer(c);
  const std::vector<ControlState> states(layout.controls.size());
  c.render(target.view(), source, states);
}

// Copied into a vector, so the result can be compared as a whole and does not change when the
// compositor's damage does.
std::vector<PixelRect> damage_of(const Compositor& c) { return {c.damage_rects().begin(), c.damage_rects().end()}; }

// --- Construction and frame size ------------------------------------------------------------

TEST(CompositorTest, ConstructionNeedsOneWidgetPerControl) {
  // One widget too few and one too many both have to stop the program. A death test runs its
  // statement in a child process, so the failed construction leaves nothing behind in this one.
  EXPECT_DEATH(static_cast<void>(solids(kLayout, {kRed, kRed})), "one widget per control is required");
  EXPECT_DEATH(static_cast<void>(solids(kLayout, {kRed, kRed, kRed, kRed})), "one widget per control is required");
}

TEST(CompositorTest, StartsAtScaleOneWithTheWholeFrameDamaged) {
  Solids s = solids(kLayout, {kRed, kGreen, kBlue});
  EXPECT_EQ(s.compositor.scale(), 1.0f);
  EXPECT_EQ(s.compositor.frame_size(), (FrameSize{100, 60}));
  EXPECT_THAT(damage_of(s.compositor), ElementsAre(PixelRect{0, 0, 100, 60}));
}

TEST(CompositorTest, SetScaleResizesTheFrameAndDamagesAllOfIt) {
  struct Case { Size size; float scale; FrameSize frame; };
  // Each side is size x scale, rounded, then raised to at least 1: 972 x 1.25 = 1215 and 700 x
  // 1.25 = 875, while 10 x 0.01 = 0.1 would round to 0. Zero, negative and NaN scales all end at a
  // 1 x 1 frame instead of an empty or a huge one.
  const Case kCases[] = {
      {{972, 700}, 2.0f, {1944, 1400}},
      {{972, 700}, 1.25f, {1215, 875}},
      {{972, 700}, 0.75f, {729, 525}},
      {{2.5f, 0.5f}, 1.0f, {3, 1}},  // halves round away from zero
      {{10, 10}, 0.01f, {1, 1}},     // never below one pixel
      {{10, 10}, 0.0f, {1, 1}},
      {{10, 10}, -2.0f, {1, 1}},
      {{10, 10}, std::numeric_limits<float>::quiet_NaN(), {1, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.size.width << " x " << c.size.height << " at " << c.scale);
    const Layout layout{.size = c.size};
    Compositor comp = Compositor::with_widgets(layout, {});
    // The first full damage is rendered away and a single pixel damaged in its place, so the
    // whole-frame rectangle expected below can only come from set_scale. That includes the case at
    // 1.0, which sets the scale the compositor already has.
    flush(comp, layout);
    comp.damage({0, 0, 1, 1});
    comp.set_scale(c.scale);
    EXPECT_EQ(comp.frame_size(), c.frame);
    EXPECT_THAT(damage_of(comp), ElementsAre(PixelRect{0, 0, c.frame.width, c.frame.height}));
  }
}

// --- Damage bookkeeping ---------------------------------------------------------------------

TEST(CompositorTest, DamageIsClippedToTheFrameAndDropsContainedRectangles) {
  struct Case { const char* what; std::vector<PixelRect> added, expected; };
  // A new rectangle is clipped first, then dropped if one in the list contains it, and otherwise
  // removes those it contains and goes to the end. That is why (50, 0, 5, 5) precedes the outer
  // one. In the last case x + width is 6147483600, more than 32 bits hold; a wrapped sum could
  // land back inside the frame.
  const Case kCases[] = {
      {"inner after outer", {{0, 0, 10, 10}, {2, 2, 4, 4}}, {{0, 0, 10, 10}}},
      {"inner before outer", {{2, 2, 4, 4}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"outer swallows several", {{2, 2, 4, 4}, {20, 20, 2, 2}, {50, 0, 5, 5}, {0, 0, 30, 30}},
       {{50, 0, 5, 5}, {0, 0, 30, 30}}},
      {"equal rectangles", {{5, 5, 5, 5}, {5, 5, 5, 5}}, {{5, 5, 5, 5}}},
      {"overlapping both kept", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 10, 10}, {5, 5, 10, 10}}},
      {"clipped at the top left", {{-5, -5, 10, 10}}, {{0, 0, 5, 5}}},
      {"clipped at the bottom right", {{95, 55, 10, 10}}, {{95, 55, 5, 5}}},
      {"entirely right of the frame", {{100, 0, 5, 5}}, {}},
      {"entirely above the frame", {{0, -10, 5, 10}}, {}},
      {"empty", {{3, 3, 0, 5}}, {}},
      {"contained once clipped", {{0, 0, 100, 60}, {90, 50, 50, 50}}, {{0, 0, 100, 60}}},
      {"far outside the i32 range", {{2147483600, 0, 4000000000u, 10}}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Solids s = solids(kLayout, {kRed, kGreen, kBlue});
    // Without this the damage of the new compositor would still cover the frame and swallow every
    // rectangle added below.
    flush(s.compositor, kLayout);
    for (const PixelRect& r : c.added) s.compositor.damage(r);
    EXPECT_EQ(damage_of(s.compositor), c.expected);
  }
}

TEST(CompositorTest, DamageAllReplacesEveryRectangle) {
  Solids s = solids(kLayout, {kRed, kGreen, kBlue});
  flush(s.compositor, kLayout);
  // Two separate rectangles first, so the test can tell replacing the list from adding the whole
  // frame to it.
  s.compositor.damage({1, 1, 2, 2});
  s.compositor.damage({10, 10, 2, 2});
  s.compositor.damage_all();
  EXPECT_THAT(damage_of(s.compositor), ElementsAre(PixelRect{0, 0, 100, 60}));
}

TEST(CompositorTest, PrepareMergesTheDamageUnderAnOverlayIntoItsBoundingBox) {
  Compositor c = Compositor::with_widgets(kEmpty, {});
  c.push_overlay(std::make_unique<Board>(Rect{10, 10, 30, 30}, kBlue));
  flush(c, kEmpty);
  // The overlay covers 10 to 40 both ways. The first rectangle reaches 15 and the third starts at
  // 30, so both meet it and are joined into 5 to 50, a box of 45 x 45. The one at (80, 50) stays
  // as it is, and the merged box goes behind it in the list.
  c.damage({5, 5, 10, 10});    // meets the overlay
  c.damage({80, 50, 5, 5});    // does not
  c.damage({30, 30, 20, 20});  // meets the overlay
  c.prepare();
  EXPECT_THAT(damage_of(c), ElementsAre(PixelRect{80, 50, 5, 5}, PixelRect{5, 5, 45, 45}));
}

TEST(CompositorTest, PrepareLeavesDamageAloneWithoutOverlaysOrWithOneRectanglePerOverlay) {
  Compositor bare = Compositor::with_widgets(kEmpty, {});
  flush(bare, kEmpty);
  bare.damage({5, 5, 10, 10});
  // The same two rectangles that an overlay at (10, 10, 30, 30) would join. With no overlay there
  // is no reason to repaint the area between them.
  bare.damage({30, 30, 20, 20});
  bare.prepare();
  EXPECT_THAT(damage_of(bare), ElementsAre(PixelRect{5, 5, 10, 10}, PixelRect{30, 30, 20, 20}));

  Compositor c = Compositor::with_widgets(kEmpty, {});
  // The top overlay takes part in merging too, but this one ends at 20 and meets only the first
  // rectangle. One rectangle per overlay needs no merge.
  c.set_top(std::make_unique<Board>(Rect{0, 0, 20, 20}, kBlue));
  flush(c, kEmpty);
  c.damage({5, 5, 10, 10});
  c.damage({30, 30, 20, 20});
  c.prepare();
  EXPECT_THAT(damage_of(c), ElementsAre(PixelRect{5, 5, 10, 10}, PixelRect{30, 30, 20, 20}));
}

TEST(CompositorTest, MergingRepeatsUntilEachOverlayMeetsOneRectangle) {
  // The first overlay meets one rectangle until the second overlay's merge reaches into it.
  Compositor c = Compositor::with_widgets(kEmpty, {});
  std::vector<std::unique_ptr<Overlay>> overlays;
  overlays.push_back(std::make_unique<Board>(Rect{0, 0, 10, 10}, kBlue));
  overlays.push_back(std::make_unique<Board>(Rect{40, 0, 10, 20}, kBlue));
  c.set_overlays(std::move(overlays));
  flush(c, kEmpty);
  // The second overlay meets the last two rectangles and joins them into (5, 0, 39, 14). That box
  // now reaches under the first overlay, which also meets (0, 0, 2, 2), so a second round gives
  // (0, 0, 44, 14). A single pass in list order would stop one merge too early.
  c.damage({0, 0, 2, 2});
  c.damage({42, 0, 2, 2});
  c.damage({5, 12, 37, 2});
  c.prepare();
  EXPECT_THAT(damage_of(c), ElementsAre(PixelRect{0, 0, 44, 14}));
}

TEST(CompositorTest, EachOverlayIsDrawnOncePerFrame) {
  Compositor c = Compositor::with_widgets(kEmpty, {});
  auto board = std::make_unique<Board>(Rect{10, 10, 30, 30}, kBlue);
  Board* raw = board.get();
  c.push_overlay(std::move(board));
  flush(c, kEmpty);
  // The flush above has drawn the overlay once for its own damage; the count restarts so that only
  // the next frame is measured.
  raw->draws = 0;
  c.damage({5, 5, 10, 10});
  c.damage({30, 30, 20, 20});
  // flush calls render without prepare, so a single draw for two damaged rectangles shows that
  // render alone keeps an overlay to one draw per frame. Blending a translucent overlay twice over
  // the same pixel would darken or tint it.
  flush(c, kEmpty);
  EXPECT_EQ(raw->draws, 1);
}

TEST(CompositorTest, OverlayChangesDamageTheirPhysicalRectangles) {
  // Physical rectangles round outwards. At 1.5 the left edge 10.2 becomes 15.3 and goes down to
  // 15, and the right edge 15.2 becomes 22.8 and goes up to 23, which makes 8 pixels. The other
  // two land on whole pixels.
  const Rect a{10.2f, 10.2f, 5, 5};  // at 1.5: (15, 15, 8, 8)
  const Rect b{40, 20, 10, 10};      // at 1.5: (60, 30, 15, 15)
  const Rect d{0, 40, 4, 4};         // at 1.5: (0, 60, 6, 6)
  const PixelRect pa{15, 15, 8, 8}, pb{60, 30, 15, 15}, pd{0, 60, 6, 6};
  const auto board = [](Rect r) { return std::make_unique<Board>(r, kBlue); };
  struct Case {
    const char* what;
    // before sets the scene and is rendered away; change is the call under test. Its damage is
    // then all there is, in the order it was added: the rectangle of what went away, followed by
    // that of what came.
    std::function<void(Compositor&)> before, change;
    std::vector<PixelRect> expected;
  };
  const Case kCases[] = {
      {"push", [](Compositor&) {}, [&](Compositor& c) { c.push_overlay(board(a)); }, {pa}},
      {"pop", [&](Compositor& c) { c.push_overlay(board(b)); c.push_overlay(board(a)); },
       [](Compositor& c) { c.pop_overlay(); }, {pa}},
      {"pop without overlays", [](Compositor&) {}, [](Compositor& c) { c.pop_overlay(); }, {}},
      {"new top", [](Compositor&) {}, [&](Compositor& c) { c.set_top(board(a)); }, {pa}},
      {"replaced top", [&](Compositor& c) { c.set_top(board(a)); }, [&](Compositor& c) { c.set_top(board(b)); },
       {pa, pb}},
      {"removed top", [&](Compositor& c) { c.set_top(board(a)); }, [](Compositor& c) { c.set_top(nullptr); }, {pa}},
      {"new note", [](Compositor&) {}, [&](Compositor& c) { c.set_note(board(b)); }, {pb}},
      {"replaced note", [&](Compositor& c) { c.set_note(board(a)); }, [&](Compositor& c) { c.set_note(board(d)); },
       {pa, pd}},
      {"removed note", [&](Compositor& c) { c.set_note(board(b)); }, [](Compositor& c) { c.set_note(nullptr); }, {pb}},
      {"replaced list", [&](Compositor& c) { c.push_overlay(board(a)); },
       [&](Compositor& c) {
         // set_overlays replaces the whole list, so the old overlay's rectangle is damaged as well
         // as both new ones. If it were not, the old overlay's pixels would stay on the screen.
         std::vector<std::unique_ptr<Overlay>> list;
         list.push_back(board(b));
         list.push_back(board(d));
         c.set_overlays(std::move(list));
       },
       {pa, pb, pd}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    Compositor c = Compositor::with_widgets(kEmpty, {});
    c.set_scale(1.5f);
    k.before(c);
    flush(c, kEmpty);
    k.change(c);
    EXPECT_EQ(damage_of(c), k.expected);
  }
}

TEST(CompositorTest, DamageControlSkipsControlsHiddenUnderAnOpaqueOverlay) {
  // Control "a" is (10, 10, 20, 20).
  struct Case { const char* what; float scale; std::optional<Rect> opaque; bool as_top; bool damaged; };
  // Control a covers pixels 10 to 30, and its repaint reaches one pixel further, 9 to 31, so the
  // opaque area has to cover that. At 1.5 it needs 14 to 46: an area from 9.2 to 30.8 becomes 13.8
  // to 46.2 and is enough, while one starting at 10 becomes 15 and is not.
  const Case kCases[] = {
      {"no opaque area", 1.0f, std::nullopt, false, true},
      {"one pixel of margin all round", 1.0f, Rect{9, 9, 22, 22}, false, false},
      {"as the top overlay", 1.0f, Rect{9, 9, 22, 22}, true, false},
      {"exactly the control: its edge pixels would be repainted", 1.0f, Rect{10, 10, 20, 20}, false, true},
      {"short on the right", 1.0f, Rect{9, 9, 21, 22}, false, true},
      {"margin after rounding at 1.5", 1.5f, Rect{9.2f, 9.2f, 21.6f, 21.6f}, false, false},
      {"no margin on the left at 1.5", 1.5f, Rect{10, 9, 21, 22}, false, true},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    Solids s = solids(kLayout, {kRed, kGreen, kBlue});
    // The overlay paints the whole frame in every case. Only the area it declares as opaque
    // decides whether the control may be skipped; what it really paints is not examined.
    auto overlay = std::make_unique<Board>(Rect{0, 0, 100, 60}, kBlue, k.opaque);
    if (k.as_top) {
      s.compositor.set_top(std::move(overlay));
    } else {
      s.compositor.push_overlay(std::move(overlay));
    }
    s.compositor.set_scale(k.scale);
    // Adding the overlay and changing the scale both leave damage. It has to be gone before
    // damage_control, or the expected empty list could not occur.
    flush(s.compositor, kLayout);
    s.compositor.damage_control(0);
    const PixelRect r = kControls[0].rect.to_physical(k.scale);
    EXPECT_EQ(damage_of(s.compositor), k.damaged ? std::vector<PixelRect>{r} : std::vector<PixelRect>{});
  }
  Solids s = solids(kLayout, {kRed, kGreen, kBlue});
  // The layout's controls are 0 to 2. An index past the end is treated as a programming error
  // here, whereas will_draw answers false for it.
  EXPECT_DEATH(s.compositor.damage_control(3), "damage_control");
}

TEST(CompositorTest, WillDrawNeedsAShownControlThatMeetsTheDamage) {
  Solids s = solids(kLayout, {kRed, kGreen, kBlue});
  flush(s.compositor, kLayout);
  EXPECT_FALSE(s.compositor.will_draw(0));  // no damage at all
  // Control a covers pixels 10 to 29 in both directions, so this rectangle shares exactly one
  // pixel with it, the one at (29, 29). Control c starts at x = 70 and is not reached.
  s.compositor.damage({29, 29, 5, 5});      // touches a's last pixel
  EXPECT_TRUE(s.compositor.will_draw(0));
  EXPECT_FALSE(s.compositor.will_draw(2));
  s.compositor.damage_all();
  EXPECT_TRUE(s.compositor.will_draw(0));
  EXPECT_FALSE(s.compositor.will_draw(1));  // hidden by its page
  EXPECT_TRUE(s.compositor.will_draw(2));   // page 0 of a group the layout lacks
  EXPECT_FALSE(s.compositor.will_draw(3));  // no such control
}

// --- Render ---------------------------------------------------------------------------------

TEST(CompositorTest, HiddenControlsAreNotDrawnEvenWhenDamaged) {
  Solids s = solids(kLayout, {kRed, kGreen, kBlue});
  Faceplate source({100, 60}, kGrey);
  PixelBuffer target = frame_buffer(s.compositor);
  const std::vector<ControlState> states(3);
  s.compositor.render(target.view(), source, states);
  EXPECT_EQ(s.widgets[0]->draws, 1);
  EXPECT_EQ(s.widgets[1]->draws, 0);
  EXPECT_EQ(s.widgets[2]->draws, 1);
  EXPECT_EQ(target.view().at(15, 15), kRed);
  // This pixel lies inside the rectangle of the hidden control b. The faceplate's grey shows that
  // b was left out of the picture as well as out of the draw count.
  EXPECT_EQ(target.view().at(45, 15), kGrey);
  EXPECT_EQ(target.view().at(75, 15), kBlue);
}

TEST(CompositorTest, RenderWithoutDamageReturnsNothingAndLeavesTheTargetUntouched) {
  Solids s = solids(kLayout, {kRed, kGreen, kBlue});
  flush(s.compositor, kLayout);
  Faceplate source({100, 60}, kGrey);
  PixelBuffer target = frame_buffer(s.compositor);
  // With the target full of the sentinel, even writing the correct picture again would count as a
  // change. No damage has to mean no writes at all.
  for (auto& w : target.words()) w = kSentinel;
  const PixelBuffer before = target;
  const std::vector<ControlState> states(3);
  EXPECT_THAT(s.compositor.render(target.view(), source, states), IsEmpty());
  EXPECT_TRUE(target == before);
  EXPECT_EQ(s.widgets[0]->draws, 1);  // only the first, full render
}

TEST(CompositorTest, EachDrawnRectangleReachesTheTargetGrownByOnePixel) {
  struct Case { PixelRect damaged, reached; };
  // Each side moves out by one pixel and stops at the frame: 40..45 becomes 39..46, which is 7
  // wide, and 97..100 becomes 96..100, which is 4. The extra pixel takes in soft edges and
  // outlines that spill just past a control's rectangle.
  const Case kCases[] = {
      {{40, 40, 5, 5}, {39, 39, 7, 7}},
      {{0, 0, 3, 3}, {0, 0, 4, 4}},          // clipped at the frame's top left
      {{97, 58, 3, 2}, {96, 57, 4, 3}},      // and bottom right
      {{0, 0, 100, 60}, {0, 0, 100, 60}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.damaged.x << "," << c.damaged.y);
    Compositor comp = Compositor::with_widgets(kEmpty, {});
    flush(comp, kEmpty);
    Faceplate source({100, 60}, kGrey);
    PixelBuffer target = frame_buffer(comp);
    for (auto& w : target.words()) w = kSentinel;
    comp.damage(c.damaged);
    // render reports the rectangles as they were damaged, without the pixel of growth, although it
    // writes the grown area. The loop below checks the written area, inside and out.
    EXPECT_THAT(comp.render(target.view(), source, {}), ElementsAre(c.damaged));
    for (std::uint32_t y = 0; y < 60; ++y) {
      for (std::uint32_t x = 0; x < 100; ++x) {
        // Treats the pixel as a 1 x 1 rectangle: its intersection with the reached area is one
        // pixel wide only when the pixel lies inside it.
        const bool inside = PixelRect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 1, 1}
                                .intersection(c.reached)
                                .width == 1;
        ASSERT_EQ(target.view().at(x, y), inside ? kGrey : kSentinel) << x << "," << y;
      }
    }
  }
}

TEST(CompositorTest, DrawsFaceplateControlsBadgeOverlaysNoteAndTopInThatOrder) {
  // Static because the constexpr layout below refers to this array, and a constant expression
  // cannot hold the address of a local variable with automatic storage.
  static constexpr Control kStack[] = {
      {.rect = {0, 0, 40, 40}, .name = "under", .id = 0},
      {.rect = {30, 0, 20, 20}, .name = "over", .id = 1},  // later in the layout: on top
  };
  static constexpr Layout kStackLayout{.controls = kStack, .size = {100, 60}};
  Solids s = solids(kStackLayout, {kRed, kGreen});
  constexpr std::uint32_t kTop = pack_premultiplied(1, 2, 3, 255), kOverlay = pack_premultiplied(4, 5, 6, 255),
                          kNote = pack_premultiplied(7, 8, 9, 255);
  s.compositor.push_overlay(std::make_unique<Board>(Rect{20, 20, 40, 40}, kOverlay));
  s.compositor.set_top(std::make_unique<Board>(Rect{30, 30, 40, 40}, kTop));
  // Set before the last panel: the note still goes over every panel and under the top.
  s.compositor.set_note(std::make_unique<Board>(Rect{50, 25, 30, 10}, kNote));
  s.compositor.push_overlay(std::make_unique<Board>(Rect{55, 15, 10, 40}, kOverlay));
  s.compositor.push_overlay(std::make_unique<Board>(Rect{0, 45, 6, 15}, kOverlay));  // over the badge's left
  s.compositor.set_badge("a");                                                     // box (4, 42.5, 10.5, 13.5)
  // The scale changes after the overlays and the badge have been set, so their rectangles must
  // have been kept in logical units and be converted when drawing.
  s.compositor.set_scale(2.0f);
  Faceplate source({100, 60}, 0xFFFFFFFFu);
  PixelBuffer target = frame_buffer(s.compositor);
  const std::vector<ControlState> states(2);
  s.compositor.render(target.view(), source, states);
  // Takes logical coordinates and doubles them for scale 2, so the points below can be compared
  // directly with the rectangles above.
  const auto at = [&](float x, float y) { return target.view().at(static_cast<std::uint32_t>(x * 2), static_cast<std::uint32_t>(y * 2)); };
  EXPECT_EQ(at(10, 10), kRed);
  EXPECT_EQ(at(35, 10), kGreen);
  EXPECT_EQ(at(25, 25), kOverlay);
  EXPECT_EQ(at(35, 35), kTop);
  // At (58, 27) both tall panels and the note overlap, and the top overlay only starts at y = 30,
  // so the note must win although one panel was pushed after it. At (60, 32) the top overlay joins
  // them and covers the note.
  EXPECT_EQ(at(58, 27), kNote);  // over both panels
  EXPECT_EQ(at(60, 32), kTop);   // under the top
  EXPECT_EQ(at(90, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(5, 50), kOverlay);
  // The badge box darkens white to about 55/255; its glyph 'a' starts with a lit square at
  // (8.5, 45.5) in 1.5-unit pixels.
  const std::uint32_t box = at(12, 55.5f);
  EXPECT_EQ(alpha_of(box), 255);
  EXPECT_NEAR(red_of(box), 55, 1);
  EXPECT_EQ(at(9, 46), pack_premultiplied(230, 230, 230, 255));
}

TEST(CompositorTest, DimmedControlsBlendSixtyPercentBeneathWithFortyPercentDrawn) {
  // Over a faceplate of (10, 20, 30, 255): each byte becomes (beneath x 154 + drawn x 102 + 128) >> 8.
  struct Case { const char* what; std::uint32_t drawn; bool dimmed, draws_dimmed; std::uint32_t expected; };
  // For the opaque case red is (10 x 154 + 200 x 102 + 128) >> 8 = 22068 >> 8 = 86. The weights
  // add up to 256, so an alpha of 255 on both sides stays 255; with a drawn alpha of 128 it
  // becomes 52454 >> 8 = 204. The same formula covers all four bytes, alpha included.
  const Case kCases[] = {
      {"opaque", pack_premultiplied(200, 100, 50, 255), true, false, pack_premultiplied(86, 52, 38, 255)},
      {"translucent", pack_premultiplied(100, 50, 0, 128), true, false, pack_premultiplied(46, 32, 18, 204)},
      {"white", 0xFFFFFFFFu, true, false, pack_premultiplied(108, 114, 120, 255)},
      {"not dimmed", pack_premultiplied(200, 100, 50, 255), false, false, pack_premultiplied(200, 100, 50, 255)},
      {"dims itself", pack_premultiplied(200, 100, 50, 255), true, true, pack_premultiplied(200, 100, 50, 255)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<Widget>> widgets;
    // Only the first widget varies. When it says that it draws the dimmed state itself, the
    // compositor must leave its pixels alone; otherwise the control would be faded twice.
    widgets.push_back(std::make_unique<Solid>(c.drawn, c.draws_dimmed));
    widgets.push_back(std::make_unique<Solid>(kRed));
    widgets.push_back(std::make_unique<Solid>(kBlue));
    Compositor comp = Compositor::with_widgets(kLayout, std::move(widgets));
    Faceplate source({100, 60}, pack_premultiplied(10, 20, 30, 255));
    PixelBuffer target = frame_buffer(comp);
    std::vector<ControlState> states(3);
    states[0].dimmed = c.dimmed;
    comp.render(target.view(), source, states);
    // The first and the last pixel of the control, at 10 and 29, so the fade has to cover the
    // rectangle up to its edges.
    EXPECT_EQ(target.view().at(10, 10), c.expected);
    EXPECT_EQ(target.view().at(29, 29), c.expected);
    EXPECT_EQ(target.view().at(75, 15), kBlue);  // other controls are not faded
    EXPECT_EQ(target.view().at(5, 5), pack_premultiplied(10, 20, 30, 255));
  }
}

TEST(CompositorTest, DimmedKnobOverBlackEndsAtFortyPercentOfItsBytes) {
  static constexpr Control kOne[] = {{.rect = {5, 5, 50, 50}, .name = "k", .kind = ControlKind::Knob, .id = 0}};
  static constexpr Layout kOneLayout{.controls = kOne, .size = {60, 60}};
  const auto render = [&](bool dimmed) {
    std::vector<std::unique_ptr<Widget>> widgets;
    widgets.push_back(std::make_unique<Knob>());
    Compositor comp = Compositor::with_widgets(kOneLayout, std::move(widgets));
    // A faceplate of zero bytes makes the part from beneath vanish from the blend. What remains of
    // each byte is (drawn x 102 + 128) >> 8, so 255 ends at 102 and 0 stays 0.
    Faceplate source({60, 60}, 0u);
    PixelBuffer target = frame_buffer(comp);
    const ControlState states[] = {{.value = 0.7f, .dimmed = dimmed}};
    comp.render(target.view(), source, states);
    return target;
  };
  const PixelBuffer plain = render(false), dimmed = render(true);
  // Compared byte by byte, which works on either byte order because the rule is the same for each
  // channel. The plain render supplies the drawn bytes.
  const auto* p = reinterpret_cast<const std::uint8_t*>(plain.words().data());
  const auto* d = reinterpret_cast<const std::uint8_t*>(dimmed.words().data());
  int drawn = 0;
  for (std::size_t i = 0; i < plain.words().size() * 4; ++i) {
    ASSERT_EQ(d[i], (p[i] * 102 + 128) >> 8) << "byte " << i;
    // Counts the bytes that are not zero. If the knob drew nothing, each comparison above would be
    // 0 against 0 and the test would pass without having checked the blend.
    drawn += p[i] != 0;
  }
  EXPECT_GT(drawn, 1000);  // the knob really was drawn
}

// --- Badge ----------------------------------------------------------------------------------

TEST(CompositorTest, BadgeBoxGrowsSixUnitsPerCharacter) {
  const Layout layout{.size = {972, 700}};
  // The box stands 4 units from the left and bottom edges: 700 - 4 - 13.5 = 682.5. Three
  // characters give 3 x 6 + 4.5 = 22.5 and four give 28.5. With no characters the sum would be
  // 4.5, but the width is 6, so there is a lower limit.
  EXPECT_EQ(Compositor::badge_box(layout, 0), (Rect{4, 682.5f, 6, 13.5f}));
  EXPECT_EQ(Compositor::badge_box(layout, 3), (Rect{4, 682.5f, 22.5f, 13.5f}));
  EXPECT_EQ(Compositor::badge_box(layout, 4), (Rect{4, 682.5f, 28.5f, 13.5f}));
}

TEST(CompositorTest, SetBadgeDamagesTheOldAndTheNewBox) {
  static constexpr Layout kFace{.size = {972, 700}};
  using Badge = std::optional<std::string_view>;
  struct Case { float scale; Badge from, to; std::vector<PixelRect> expected; };
  // The damaged rectangles round outwards. At scale 1 the box of "abc" spans x 4 to 26.5 and y
  // 682.5 to 696, which gives 23 x 14 pixels from (4, 682). At 1.5 four characters end at 48.75,
  // so the width is 49 - 6 = 43. An empty text still has a box, unlike no badge at all.
  const Case kCases[] = {
      {1.0f, std::nullopt, "abc", {{4, 682, 23, 14}}},        // 22.5 wide
      {1.0f, "abc", "abcd", {{4, 682, 29, 14}}},              // 28.5 wide; swallows the old box
      {1.0f, "abcd", "abc", {{4, 682, 29, 14}}},              // the old box swallows the new
      {1.0f, "abcd", std::nullopt, {{4, 682, 29, 14}}},
      {1.0f, "abc", "abc", {}},                               // unchanged: nothing
      {1.0f, std::nullopt, std::nullopt, {}},
      {1.0f, "abc", "xyz", {{4, 682, 23, 14}}},
      {1.0f, std::nullopt, "", {{4, 682, 6, 14}}},
      {1.0f, std::nullopt, "\xC3\xA9t\xC3\xA9", {{4, 682, 23, 14}}},  // three characters in five bytes
      {2.0f, std::nullopt, "abc", {{8, 1365, 45, 27}}},
      {2.0f, "abc", "abcd", {{8, 1365, 57, 27}}},
      {1.5f, std::nullopt, "abcd", {{6, 1023, 43, 21}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " " << c.from.value_or("(none)") << " -> " << c.to.value_or("(none)"));
    Compositor comp = Compositor::with_widgets(kFace, {});
    comp.set_scale(c.scale);
    // The old badge is set and rendered first, so the damage found at the end comes only from the
    // change to the new one.
    comp.set_badge(c.from);
    flush(comp, kFace);
    comp.set_badge(c.to);
    EXPECT_EQ(damage_of(comp), c.expected);
  }
}

// --- Page groups ----------------------------------------------------------------------------

// Page images of one colour each, optionally "from the asset store".
class Pages final : public PageImages {
 public:
  Pages(Size size, std::span<const RasterSet> sets, std::vector<std::uint32_t> words)
      : size_(size), sets_(sets), words_(std::move(words)) {}
  std::uint64_t generation() const override { return generation_value; }
  void want(const RasterSet&, float) override { ++wants; }
  PageImage image(const RasterSet& page, float scale) override {
    ++images;
    // The image covers the whole faceplate, not just the group's region; cutting the region out is
    // left to the compositor. The buffer is replaced on each call, so a returned view holds only
    // until the next one.
    buffer_ = PixelBuffer(static_cast<std::uint32_t>(std::lround(size_.width * scale)),
                          static_cast<std::uint32_t>(std::lround(size_.height * scale)));
    // The page is known by its address: its distance from the start of the array is its index into
    // the colours. The two sets are equal in content, so a compositor that passed a copy of one
    // would break this.
    for (auto& w : buffer_.words()) w = words_[static_cast<std::size_t>(&page - sets_.data())];
    return {buffer_.view(), from_store};
  }
  // Tests raise this by hand to play a store that has loaded something. It has no effect on the
  // colours that image() returns.
  std::uint64_t generation_value = 0;
  bool from_store = false;
  int wants = 0, images = 0;

 private:
  Size size_;
  std::span<const RasterSet> sets_;
  std::vector<std::uint32_t> words_;
  PixelBuffer buffer_;
};

constexpr RasterSet kPageSets[2] = {};
constexpr PageGroup kGroups[] = {{.name = "tabs", .pages = kPageSets, .region = {50, 0, 50, 60}}};
constexpr Control kPaged[] = {
    {.rect = {10, 10, 10, 10}, .name = "always", .id = 0},
    {.rect = {60, 10, 10, 10}, .name = "second", .id = 1, .shown_on = PageRef{0, 1}},
};
// The region is the right half of the faceplate. Control "always" lies to its left, so turning a
// page must not touch it, while "second" lies inside and belongs to page 1.
constexpr Layout kPagedLayout{.controls = kPaged, .page_groups = kGroups, .size = {100, 60}};
constexpr std::uint32_t kPage0 = pack_premultiplied(0, 80, 0, 255), kPage1 = pack_premultiplied(0, 0, 80, 255);

class PageGroupTest : public ::testing::Test {
 protected:
  Compositor make() {
    std::vector<std::unique_ptr<Widget>> widgets;
    widgets.push_back(std::make_unique<Solid>(kRed));
    widgets.push_back(std::make_unique<Solid>(kGreen));
    // The compositor gets a pointer to the fixture's page images, which live until the test has
    // ended and so outlast any compositor made inside a test body.
    return Compositor::with_widgets(kPagedLayout, std::move(widgets), &pages);
  }
  PixelBuffer render(Compositor& c) {
    const std::vector<ControlState> states(2);
    // The target is kept between calls, so a later render repaints only its damage on top of the
    // earlier picture. What is returned is a copy, which a test can keep while rendering again.
    c.render(target.view(), source, states);
    return target;
  }
  Pages pages{{100, 60}, kPageSets, {kPage0, kPage1}};
  Faceplate source{{100, 60}, kGrey};
  PixelBuffer target{100, 60};
};

TEST_F(PageGroupTest, ShownPageCoversItsRegionAndShowsItsControls) {
  Compositor c = make();
  PixelBuffer b = render(c);
  // x = 40 is outside the region and x = 50 is its first column, so this pair catches a page
  // painted too wide or shifted.
  EXPECT_EQ(b.view().at(40, 30), kGrey);
  EXPECT_EQ(b.view().at(50, 30), kPage0);
  EXPECT_EQ(b.view().at(65, 15), kPage0);  // "second" is hidden on page 0
  EXPECT_EQ(b.view().at(15, 15), kRed);
  EXPECT_EQ(pages.wants, 2);  // every page of the group is asked for
  // Both pages are announced in advance, but an image is taken only for the one on show.
  EXPECT_EQ(pages.images, 1);

  // Showing the page that is already up must cost nothing, so no damage is expected. Changing it
  // damages the group's region as one rectangle, with the controls in it.
  c.show_page(0, 0);
  EXPECT_THAT(damage_of(c), IsEmpty());
  c.show_page(0, 1);
  EXPECT_THAT(damage_of(c), ElementsAre(PixelRect{50, 0, 50, 60}));
  EXPECT_THAT(c.shown_pages(), ElementsAre(1));
  EXPECT_TRUE(c.will_draw(1));
  // Control 0 lies outside the turned region, so it is not drawn again; it is still red in the
  // next picture because the target kept it.
  EXPECT_FALSE(c.will_draw(0));
  b = render(c);
  EXPECT_EQ(b.view().at(50, 30), kPage1);
  EXPECT_EQ(b.view().at(65, 15), kGreen);
  EXPECT_EQ(b.view().at(15, 15), kRed);

  c.show_page(0, 0);  // the crop of page 0 is kept
  render(c);
  // One image for page 0 and one for page 1. Going back to page 0 took no third, since its crop at
  // this scale was still there.
  EXPECT_EQ(pages.images, 2);
}

TEST_F(PageGroupTest, ShowingAPageTheGroupLacksIsAnInternalError) {
  Compositor c = make();
  // The group has pages 0 and 1, so 2 is the first one missing. The message names the group by its
  // name; for a group index past the end there is no name to give.
  EXPECT_DEATH(c.show_page(0, 2), "page group tabs has no page 2");
  EXPECT_DEATH(c.show_page(1, 0), "no such page group");
}

TEST_F(PageGroupTest, StoreCropsGoStaleWithTheGenerationAndEmbeddedOnesDoNot) {
  for (const bool from_store : {false, true}) {
    SCOPED_TRACE(from_store);
    pages.from_store = from_store;
    // The page images are shared by both rounds, so the count starts again. The compositor below
    // is new each time and starts without crops.
    pages.images = 0;
    Compositor c = make();
    render(c);
    pages.generation_value += 1;
    // The comparison of generations happens in prepare: a crop that came from the store is then
    // out of date and its region is damaged. One that did not come from there cannot have changed,
    // so a new generation causes no repaint.
    c.prepare();
    const std::vector<PixelRect> expected = from_store ? std::vector<PixelRect>{{50, 0, 50, 60}} : std::vector<PixelRect>{};
    EXPECT_EQ(damage_of(c), expected);
    render(c);
    EXPECT_EQ(pages.images, from_store ? 2 : 1);
  }
}

TEST_F(PageGroupTest, ScaleChangeCropsAgain) {
  Compositor c = make();
  render(c);
  c.set_scale(2.0f);
  // The frame is now 200 x 120, and render accepts only a target of that size.
  target = PixelBuffer(200, 120);
  const PixelBuffer b = render(c);
  EXPECT_EQ(pages.images, 2);
  // At scale 2 the region starts at 50 x 2 = 100, so column 99 still shows the faceplate and
  // column 100 the page.
  EXPECT_EQ(b.view().at(99, 60), kGrey);
  EXPECT_EQ(b.view().at(100, 60), kPage0);
}

TEST(PageGroupErrorTest, PageGroupsNeedImagesAndARegionOnTheFrame) {
  // This call lacks both widgets and page images. The message is the one about widgets, so that
  // check comes first.
  EXPECT_DEATH(static_cast<void>(Compositor::with_widgets(kPagedLayout, {})), "one widget per control is required");
  static constexpr PageGroup kOff[] = {{.name = "off", .pages = kPageSets, .region = {200, 0, 10, 10}}};
  static constexpr Layout kOffLayout{.page_groups = kOff, .size = {100, 60}};
  // This layout has no controls, so an empty widget list is right and only the missing page images
  // are left to complain about.
  EXPECT_DEATH(static_cast<void>(Compositor::with_widgets(kOffLayout, {})), "page groups need page images");
  Pages pages({100, 60}, kPageSets, {kPage0, kPage1});
  // With images given, construction succeeds although the region starts at x = 200 on a frame 100
  // wide. The empty region is found only when the frame is rendered.
  Compositor c = Compositor::with_widgets(kOffLayout, {}, &pages);
  Faceplate source({100, 60}, kGrey);
  PixelBuffer target(100, 60);
  EXPECT_DEATH(c.render(target.view(), source, {}), "a page group's region is not empty");
}

// --- Render preconditions -------------------------------------------------------------------

TEST(CompositorTest, RenderChecksTheTargetSizeAndTheStateCount) {
  Solids s = solids(kLayout, {kRed, kGreen, kBlue});
  Faceplate source({100, 60}, kGrey);
  PixelBuffer wrong(100, 61);
  PixelBuffer right(100, 60);
  const std::vector<ControlState> three(3), two(2);
  // The expected text is a regular expression, so the brackets in it have to be escaped to match
  // themselves.
  EXPECT_DEATH(s.compositor.render(wrong.view(), source, three), "render target must match Compositor::frame_size\\(\\)");
  EXPECT_DEATH(s.compositor.render(right.view(), source, two), "one state per control");
}

// --- Partial repaints equal full ones -------------------------------------------------------

// Every vector widget, with an overlapping pair of knobs and a button one pixel right of a
// tab, on a patterned faceplate.
constexpr Control kPanel[] = {
    {.rect = {10, 10, 40, 40}, .name = "knob", .kind = ControlKind::Knob, .id = 0},
    {.rect = {60, 10, 16, 60}, .name = "fader", .kind = ControlKind::Fader, .id = 1},
    {.rect = {85.5f, 10, 16, 60}, .name = "selector", .kind = ControlKind::Selector, .id = 2},
    {.rect = {110, 10, 30, 30}, .name = "toggle", .kind = ControlKind::Toggle, .id = 3},
    {.rect = {150.3f, 10.3f, 20, 20}, .name = "button", .kind = ControlKind::Button, .id = 4},
    {.rect = {10, 80, 70, 16}, .name = "dropdown", .kind = ControlKind::Dropdown, .id = 5},
    {.rect = {150, 40, 40, 30}, .name = "action", .kind = ControlKind::Action, .id = 6},
    {.rect = {90, 80, 50, 16}, .name = "tab", .kind = ControlKind::tab("pages", 0), .id = 7},
    {.rect = {25, 25, 20, 20}, .name = "small", .kind = ControlKind::Knob, .id = 8},
    {.rect = {150, 80, 40, 30}, .name = "canvas", .kind = ControlKind::Canvas, .id = 9},
    {.rect = {141, 80, 8, 16}, .name = "beside", .kind = ControlKind::Button, .id = 10},  // the tab's outline spills onto it
};
// Each id equals the control's place in the array, which lets the steps below use one number both
// for the state to edit and for damage_control.
constexpr Layout kPanelLayout{.controls = kPanel, .size = {200, 120}};

TEST(CompositorTest, RepaintingTheDamageEqualsAFullRepaint) {
  using Step = std::function<void(Compositor&, std::vector<ControlState>&)>;
  const auto control = [](std::uint16_t id, std::function<void(ControlState&)> edit) -> Step {
    return [=](Compositor& c, std::vector<ControlState>& s) {
      // The state is edited before the damage is recorded and neither is undone, so each step
      // builds on those before it. The function is captured by value because the step outlives
      // this call.
      edit(s[id]);
      c.damage_control(id);
    };
  };
  const std::vector<std::pair<const char*, Step>> kSteps = {
      {"knob value", control(0, [](ControlState& s) { s.value = 0.8f; })},
      {"small knob pressed", control(8, [](ControlState& s) { s.pressed = true, s.value = 0.3f; })},
      {"fader dimmed", control(1, [](ControlState& s) { s.dimmed = true, s.value = 0.6f; })},
      {"selector", control(2, [](ControlState& s) { s.positions = 4, s.value = 1.0f / 3.0f; })},
      {"toggle", control(3, [](ControlState& s) { s.positions = 3, s.value = 0.5f; })},
      {"button hovered", control(4, [](ControlState& s) { s.hovered = true; })},
      {"dropdown hovered", control(5, [](ControlState& s) { s.hovered = true; })},
      {"action pressed", control(6, [](ControlState& s) { s.pressed = true; })},
      {"tab selected", control(7, [](ControlState& s) { s.selected = true, s.value = 1.0f; })},
      {"button beside the tab", control(10, [](ControlState& s) { s.value = 1.0f; })},
      {"badge", [](Compositor& c, std::vector<ControlState>&) { c.set_badge("v0.2.0"); }},
      {"overlay", [](Compositor& c, std::vector<ControlState>&) {
         // A translucent overlay with fractional edges, lying over parts of the selector, the tab
         // and the action. Its blended pixels come out wrong if a repaint leaves out anything
         // beneath it or draws it twice.
         c.push_overlay(std::make_unique<Board>(Rect{95.3f, 45.6f, 60.2f, 40.1f}, 0, std::nullopt, true));
       }},
      {"tab under the overlay dimmed", control(7, [](ControlState& s) { s.dimmed = true; })},
      {"two changes under one overlay", [](Compositor& c, std::vector<ControlState>& s) {
         // The selector and the action lie far apart but both reach under the overlay, so their
         // two rectangles have to be merged for it to be drawn once.
         s[2].value = 0.0f, s[6].hovered = true;
         c.damage_control(2);
         c.damage_control(6);
       }},
      {"badge text", [](Compositor& c, std::vector<ControlState>&) { c.set_badge("v10.20.300"); }},
      {"top", [](Compositor& c, std::vector<ControlState>&) {
         c.set_top(std::make_unique<Board>(Rect{20.5f, 60.5f, 30, 30}, 0, std::nullopt, true));
       }},
      {"overlay gone", [](Compositor& c, std::vector<ControlState>&) { c.pop_overlay(); }},
  };
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    std::vector<std::unique_ptr<Widget>> widgets;
    for (const Control& c : kPanel) widgets.push_back(default_widget(c.kind));
    Compositor comp = Compositor::with_widgets(kPanelLayout, std::move(widgets));
    comp.set_scale(scale);
    Faceplate source(kPanelLayout.size);
    PixelBuffer partial = frame_buffer(comp), full = frame_buffer(comp);
    std::vector<ControlState> states(std::size(kPanel));
    // The first render fills the partial target completely. From here on it receives only the
    // damaged parts, so a missed pixel stays wrong and is found.
    comp.render(partial.view(), source, states);
    const std::size_t frame_pixels = partial.words().size();
    for (const auto& [what, step] : kSteps) {
      SCOPED_TRACE(what);
      step(comp, states);
      std::size_t drawn_pixels = 0;
      // One factor is widened first so that the product is computed in std::size_t.
      for (const PixelRect& r : comp.render(partial.view(), source, states)) drawn_pixels += std::size_t{r.width} * r.height;
      EXPECT_GT(drawn_pixels, 0u);
      // A compositor that repainted everything would pass the pixel comparison trivially.
      // Requiring less than half the frame shows that the step really was a partial repaint.
      EXPECT_LT(drawn_pixels, frame_pixels / 2);
      // The same compositor paints the reference, so both pictures come from the same states,
      // overlays and badge. Rendering it also clears the damage, which leaves the next step with
      // only its own.
      comp.damage_all();
      comp.render(full.view(), source, states);
      const auto diff = std::mismatch(partial.words().begin(), partial.words().end(), full.words().begin());
      // Stops at the first difference, because the partial target carries its pixels along and the
      // steps after it would only report the same fault again.
      ASSERT_TRUE(diff.first == partial.words().end())
          << "first difference at pixel " << (diff.first - partial.words().begin()) % full.width() << ", "
          << (diff.first - partial.words().begin()) / full.width();
    }
  }
}

}  // namespace

// Draws through another widget and never offers a drawing for keeping: the reference for what
// drawing again gives.
class Fresh final : public Widget {
 public:
  explicit Fresh(std::unique_ptr<Widget> inner) : inner_(std::move(inner)) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override {
    inner_->draw(target, rect, transform, state);
  }
  // Passed on so that the wrapped widget is dimmed in the same way as the bare one. Otherwise the
  // two pictures would differ for a reason that has nothing to do with keeping drawings.
  bool draws_dimmed() const override { return inner_->draws_dimmed(); }

 private:
  std::unique_ptr<Widget> inner_;
};

// Counts the draws of another widget, answering for it otherwise.
class Counted final : public Widget {
 public:
  // The counter belongs to the test and has to outlive the widget. Several widgets may share one,
  // which then holds the total for the whole panel.
  Counted(std::unique_ptr<Widget> inner, int& draws) : inner_(std::move(inner)), draws_(draws) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override {
    ++draws_;
    inner_->draw(target, rect, transform, state);
  }
  bool draws_dimmed() const override { return inner_->draws_dimmed(); }
  // Has to be passed on: this answer decides whether the compositor may keep the drawing. With the
  // base class's answer in its place, the count would describe the wrapper instead of the widget
  // inside.
  bool is_repeatable() const override { return inner_->is_repeatable(); }

 private:
  std::unique_ptr<Widget> inner_;
  int& draws_;
};

TEST(CompositorTest, KeptDrawingsGiveExactlyThePixelsOfDrawingAgain) {
  struct Pair {
    Compositor kept;
    Compositor fresh;
    std::vector<ControlState> states;
  };
  using Step = std::function<void(Pair&)>;
  const auto control = [](std::uint16_t id, std::function<void(ControlState&)> edit) -> Step {
    return [=](Pair& p) {
      edit(p.states[id]);
      // Both compositors get the same damage from the same states. They differ only in whether a
      // control's pixels may be copied from an earlier drawing.
      p.kept.damage_control(id);
      p.fresh.damage_control(id);
    };
  };
  const auto area = [](Rect r) -> Step {
    return [=](Pair& p) {
      // Converted when the step runs, with the compositor's current scale, so one list of steps
      // serves all the scales below. Such an area can cut through a control, which then has to be
      // painted in part.
      p.kept.damage(r.to_physical(p.kept.scale()));
      p.fresh.damage(r.to_physical(p.fresh.scale()));
    };
  };
  const Step whole = [](Pair& p) {
    p.kept.damage_all();
    p.fresh.damage_all();
  };
  // Leaves the state as it is. The control is damaged again without a change, which is when a kept
  // drawing can be used.
  const auto same = [](ControlState&) {};
  const std::vector<std::pair<const char*, Step>> kSteps = {
      {"whole frame again", whole},
      {"whole frame from kept drawings", whole},
      {"knob value", control(0, [](ControlState& s) { s.value = 0.8f; })},
      {"knob kept at its new value", control(0, same)},
      {"knob back to its first value", control(0, [](ControlState& s) { s.value = 0.0f; })},
      {"knob at negative zero", control(0, [](ControlState& s) { s.value = -0.0f; })},
      {"small knob over the knob, pressed", control(8, [](ControlState& s) { s.pressed = true; })},
      {"knob beneath the small knob", control(0, [](ControlState& s) { s.value = 0.5f; })},
      {"fader dimmed", control(1, [](ControlState& s) { s.dimmed = true, s.value = 0.6f; })},
      {"fader kept dimmed", control(1, same)},
      {"top half of the fader", area({58, 8, 20, 30})},
      {"top half of the fader again", area({58, 8, 20, 30})},
      {"bottom half of the fader", area({58, 38, 20, 34})},
      {"whole frame with the fader dimmed", whole},
      {"selector", control(2, [](ControlState& s) { s.positions = 4, s.value = 1.0f / 3.0f; })},
      {"toggle", control(3, [](ControlState& s) { s.positions = 3, s.value = 0.5f; })},
      {"button hovered", control(4, [](ControlState& s) { s.hovered = true; })},
      {"dropdown hovered", control(5, [](ControlState& s) { s.hovered = true; })},
      // The action paints nothing at rest, and a whole frame is drawn in place, so the stale
      // scratch beside the partial repaint that keeps the hovered action holds exactly the
      // pixels beneath it: the kept drawing must be faded there too.
      {"action dimmed", control(6, [](ControlState& s) { s.dimmed = true; })},
      {"action hovered, the whole frame repainted", [&](Pair& p) {
         // The hovered state is new, but the whole frame is damaged instead of the one control.
         // The two steps after it repaint the action half by half.
         p.states[6].hovered = true;
         whole(p);
       }},
      {"left half of the action again", area({148, 38, 22, 34})},
      {"right half of the action", area({170, 38, 22, 34})},
      {"action pressed", control(6, [](ControlState& s) { s.pressed = true; })},
      {"tab selected", control(7, [](ControlState& s) { s.selected = true, s.value = 1.0f; })},
      {"button beside the tab", control(10, [](ControlState& s) { s.value = 1.0f; })},
      {"tab again, its outline on the button", control(7, same)},
      {"strip across three controls", area({0, 85, 200, 3})},
      {"overlay", [](Pair& p) {
         // Each compositor takes ownership of its overlay, so two equal ones are made.
         p.kept.push_overlay(std::make_unique<Board>(Rect{95.3f, 45.6f, 60.2f, 40.1f}, 0, std::nullopt, true));
         p.fresh.push_overlay(std::make_unique<Board>(Rect{95.3f, 45.6f, 60.2f, 40.1f}, 0, std::nullopt, true));
       }},
      {"whole frame under the overlay", whole},
      {"overlay gone", [](Pair& p) {
         p.kept.pop_overlay();
         p.fresh.pop_overlay();
       }},
      {"whole frame at the end", whole},
  };
  for (const float scale : {0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f}) {
    SCOPED_TRACE(scale);
    int kept_draws = 0, fresh_draws = 0;
    std::vector<std::unique_ptr<Widget>> kept_widgets, fresh_widgets;
    for (const Control& c : kPanel) {
      kept_widgets.push_back(std::make_unique<Counted>(default_widget(c.kind), kept_draws));
      // The counter wraps Fresh, not the other way round, so the compositor sees Fresh's answer
      // and draws every time while the draws are still counted.
      fresh_widgets.push_back(std::make_unique<Counted>(std::make_unique<Fresh>(default_widget(c.kind)), fresh_draws));
    }
    Pair p{Compositor::with_widgets(kPanelLayout, std::move(kept_widgets)),
           Compositor::with_widgets(kPanelLayout, std::move(fresh_widgets)), std::vector<ControlState>(std::size(kPanel))};
    // Values from 0 to 1.0 in steps of 0.1, so the controls do not all start in the same state.
    // The knob starts at 0, which the steps back to its first value rely on.
    for (std::size_t i = 0; i < p.states.size(); ++i) p.states[i].value = 0.1f * static_cast<float>(i);
    p.kept.set_scale(scale);
    p.fresh.set_scale(scale);
    Faceplate source(kPanelLayout.size);
    PixelBuffer kept = frame_buffer(p.kept), fresh = frame_buffer(p.fresh);
    p.kept.render(kept.view(), source, p.states);
    p.fresh.render(fresh.view(), source, p.states);
    for (const auto& [what, step] : kSteps) {
      SCOPED_TRACE(what);
      step(p);
      p.kept.render(kept.view(), source, p.states);
      p.fresh.render(fresh.view(), source, p.states);
      const auto diff = std::mismatch(kept.words().begin(), kept.words().end(), fresh.words().begin());
      ASSERT_TRUE(diff.first == kept.words().end())
          << "first difference at pixel " << (diff.first - kept.words().begin()) % kept.width() << ", "
          << (diff.first - kept.words().begin()) / kept.width();
    }
    // The kept drawings were used: a third fewer draws than drawing every time.
    EXPECT_GT(p.kept.kept_pixels(), 0u);
    // Written with whole numbers: for 60 fresh draws the kept side must stay below 40. The counts
    // run over all steps at this scale, including those where a changed state makes a new drawing
    // necessary.
    EXPECT_LT(kept_draws * 3, fresh_draws * 2);
  }
}

TEST(CompositorTest, AFrameDrawsOnlyWhatItCannotCopyFromAKeptDrawing) {
  // One knob (repeatable) and one solid control (not repeatable) side by side.
  static constexpr Control kTwo[] = {
      {.rect = {10, 10, 30, 30}, .name = "knob", .kind = ControlKind::Knob, .id = 0},
      {.rect = {50, 10, 30, 30}, .name = "solid", .kind = ControlKind::Knob, .id = 1},
  };
  constexpr Layout kTwoLayout{.controls = kTwo, .size = {100, 60}};
  struct Case {
    const char* what;
    std::function<void(Compositor&, std::vector<ControlState>&)> change;
    // The frame after the change is always damaged as a whole, so both controls have to appear in
    // it. 0 means that the pixels were copied, 1 that the widget was called.
    int knob_draws;   // in the frame after the change
    int solid_draws;
  };
  const Case kCases[] = {
      {"nothing", [](Compositor&, std::vector<ControlState>&) {}, 0, 1},
      {"the knob's value", [](Compositor&, std::vector<ControlState>& s) { s[0].value = 0.7f; }, 1, 1},
      {"the knob's hover", [](Compositor&, std::vector<ControlState>& s) { s[0].hovered = true; }, 1, 1},
      {"the solid's value", [](Compositor&, std::vector<ControlState>& s) { s[1].value = 0.7f; }, 0, 1},
      {"drawings forgotten", [](Compositor& c, std::vector<ControlState>&) { c.forget_drawings(); }, 1, 1},
      {"the scale", [](Compositor& c, std::vector<ControlState>&) { c.set_scale(1.5f); }, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int knob_draws = 0;
    std::vector<std::unique_ptr<Widget>> widgets;
    widgets.push_back(std::make_unique<Counted>(default_widget(ControlKind::Knob), knob_draws));
    widgets.push_back(std::make_unique<Solid>(kRed));
    auto* solid = static_cast<Solid*>(widgets.back().get());
    Compositor comp = Compositor::with_widgets(kTwoLayout, std::move(widgets));
    Faceplate source(kTwoLayout.size, kGrey);
    std::vector<ControlState> states(2);
    // Kept on the second drawing in the same state.
    for (int frame = 0; frame < 2; ++frame) {
      PixelBuffer target = frame_buffer(comp);
      // Needed on the second round, when the first render has cleared the damage and nothing would
      // be drawn.
      comp.damage_all();
      comp.render(target.view(), source, states);
    }
    // The cases that expect 0 draws depend on a kept drawing, so the test stops here if there is
    // none.
    ASSERT_GT(comp.kept_pixels(), 0u);
    knob_draws = 0;
    solid->draws = 0;
    c.change(comp, states);
    // Made after the change because the scale case alters the frame: 100 x 60 at 1.5 needs a
    // target of 150 x 90.
    PixelBuffer target = frame_buffer(comp);
    comp.damage_all();
    comp.render(target.view(), source, states);
    EXPECT_EQ(knob_draws, c.knob_draws);
    EXPECT_EQ(solid->draws, c.solid_draws);
  }
}

TEST(CompositorTest, KeptDrawingsHoldAtMostTwoFramesOfPixelsAndGoWithTheScale) {
  // Ten knobs over the whole faceplate, one on top of the other: each would keep two frames.
  std::vector<Control> stack;
  for (std::uint16_t i = 0; i < 10; ++i) {
    stack.push_back({.rect = {0, 0, 100, 60}, .name = "knob", .kind = ControlKind::Knob, .id = i});
  }
  const Layout layout{.controls = stack, .size = {100, 60}};
  std::vector<std::unique_ptr<Widget>> widgets;
  for (std::size_t i = 0; i < stack.size(); ++i) widgets.push_back(default_widget(ControlKind::Knob));
  Compositor comp = Compositor::with_widgets(layout, std::move(widgets));
  Faceplate source(layout.size);
  std::vector<ControlState> states(stack.size());
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    comp.set_scale(scale);
    // Zero in both rounds for different reasons: at first nothing has been drawn yet, and later
    // the drawings made at scale 1 are of no use at 2 and must have been given up.
    EXPECT_EQ(comp.kept_pixels(), 0u);
    PixelBuffer target = frame_buffer(comp);
    // A drawing is kept when its state comes round a second time, so two frames are enough to
    // reach the limit. The third has to stay within it while drawings are being reused.
    for (int frame = 0; frame < 3; ++frame) {
      comp.damage_all();
      comp.render(target.view(), source, states);
    }
    const std::size_t frame_pixels = target.words().size();
    EXPECT_GT(comp.kept_pixels(), 0u);
    // At scale 1 the frame has 6000 pixels and the limit is 12000; at scale 2 they are 24000 and
    // 48000. Ten knobs, each as large as the frame, would go far beyond either.
    EXPECT_LE(comp.kept_pixels(), 2 * frame_pixels);
  }
  // Forgetting releases the pixels at once, without waiting for a render or a change of scale.
  comp.forget_drawings();
  EXPECT_EQ(comp.kept_pixels(), 0u);
}
