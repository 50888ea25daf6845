/*
 * Draws the sprite widgets into small pixel buffers and checks which image of a skin lands where,
 * at what turn and at what scale. The skins are built from flat images in distinct colours, so a
 * single pixel tells which layer is on top. A typical test makes a TestSkin, wraps it with
 * raster_of, hands the raster to a knob, switch, tab or fader, and calls draw with a ControlState.
 * The target starts out transparent, so a pixel that is still 0 was left alone by the widget. Two
 * tests draw nothing and query draws_dimmed or is_repeatable instead.
 */
#include "varnel_core/sprites.hpp"

#include "png_fixture.hpp"
#include "varnel_core/widgets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace varnel_core;
using png_fixture::solid;
using png_fixture::TestSkin;
using varnel_text::pack_premultiplied;

namespace {

// Distinct opaque colours, one per frame, so the pixels say which frame was drawn.
constexpr std::uint32_t kFrame[] = {
    pack_premultiplied(200, 30, 20, 255),  pack_premultiplied(20, 190, 40, 255), pack_premultiplied(10, 40, 210, 255),
    pack_premultiplied(230, 220, 30, 255), pack_premultiplied(30, 200, 200, 255), pack_premultiplied(180, 40, 190, 255),
    pack_premultiplied(120, 120, 120, 255),
};
constexpr std::uint32_t kMarker = pack_premultiplied(255, 255, 255, 255);

// Layer i is filled with kFrame[i], so `count` may be at most 7, the length of that table. The
// tests use the same index to look up the colour they expect.
std::vector<TestSkin::Layer> solid_frames(std::size_t count, std::uint32_t size) {
  std::vector<TestSkin::Layer> layers;
  for (std::size_t i = 0; i < count; ++i) layers.push_back(TestSkin::one(solid(size, size, kFrame[i])));
  return layers;
}

// A transparent image with an opaque block of `color`.
PixelBuffer block(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, std::uint32_t bw,
                  std::uint32_t bh, std::uint32_t color) {
  // The block must fit the image, x + bw <= w and y + bh <= h, because the loops below do not clip
  // it.
  PixelBuffer image(w, h);
  for (std::uint32_t j = y; j < y + bh; ++j)
    for (std::uint32_t i = x; i < x + bw; ++i) image.view().at(i, j) = color;
  return image;
}

// Each call draws into a fresh buffer, so nothing of an earlier case shows through. `rect` is in
// logical units and `transform` maps it to pixels, so the caller has to size the target for the
// scale it passes.
PixelBuffer draw(Widget& widget, std::uint32_t w, std::uint32_t h, const Rect& rect, const Transform& transform,
                 const ControlState& state) {
  PixelBuffer target(w, h);
  widget.draw(target.view(), rect, transform, state);
  return target;
}

// Makes a new raster on each call, so two widgets built through this helper do not share one, even
// for the same skin.
SharedCell<SkinRaster> raster_of(const TestSkin& skin) { return SharedCell<SkinRaster>::make(skin.skin()); }

}  // namespace

// The expected frame is the turn folded into one 15-degree repeat, divided by 2.5, rounded, plus 1
// because layer 0 is the pointer. 20 degrees folds to 5, which is 2 steps, so frame 3; -10 also
// folds to 5 and gives frame 3. 14 degrees is 5.6 steps, which rounds to 6 and wraps round to
// frame 1.
TEST(SpriteKnobTest, AKnurledBodyShowsTheSameFrameEveryStep) {
  std::vector<TestSkin::Layer> layers = solid_frames(7, 8);
  layers[0] = TestSkin::one(PixelBuffer(8, 8));  // a transparent pointer: only the body shows
  const TestSkin skin("knob", std::move(layers), 270.0f, 15.0f);
  SpriteKnob knob(raster_of(skin), 270.0f, 15.0f);
  struct Case {
    float degrees;  // the pointer's turn from the centre position
    std::size_t body;
  };
  // Frames 1..6 cover one 15-degree repeat: 2.5 degrees each, the last half frame folding
  // back onto frame 1.
  const Case kCases[] = {{0, 1},  {15, 1},  {30, 1},  {-15, 1}, {135, 1},  {-135, 1},  {5, 3},
                         {20, 3}, {-10, 3}, {7.5f, 4}, {47.5f, 2}, {-5, 5}, {12.5f, 6}, {14, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.degrees);
    // The 270-degree sweep is centred on value 0.5, so -135 degrees becomes 0, 0 becomes 0.5 and
    // 135 becomes 1.
    const ControlState state{.value = 0.5f + c.degrees / 270.0f};
    const PixelBuffer out = draw(knob, 8, 8, {0, 0, 8, 8}, Transform{}, state);
    // The corners must hold the plain frame colour: a body that turned with the pointer by, say,
    // 30 degrees would leave the corners of the square uncovered.
    EXPECT_EQ(out.view().at(0, 0), kFrame[c.body]);
    EXPECT_EQ(out.view().at(7, 7), kFrame[c.body]);
  }
}

TEST(SpriteKnobTest, ThePointerTurnsExactlyAboutTheControlsCentre) {
  // Pointers: a 4 x 4 block centred 6 units above the centre of a 16 x 16 control.
  const PixelBuffer pointer = block(16, 16, 6, 0, 4, 4, kMarker);
  std::vector<TestSkin::Layer> knurled = solid_frames(7, 16);
  // A knurled skin has its pointer in layer 0 and the body frames after it, while the plain skin
  // below has the body in layer 0 and the pointer in layer 1.
  knurled[0] = TestSkin::one(pointer);
  const TestSkin knurled_skin("knob", std::move(knurled), 270.0f, 15.0f);
  const TestSkin plain_skin("plain", {TestSkin::one(solid(16, 16, kFrame[1])), TestSkin::one(pointer)}, 180.0f);
  SpriteKnob knurled_knob(raster_of(knurled_skin), 270.0f, 15.0f);
  // A sweep of 180 makes the ends of the range exact quarter turns, so the block lands on whole
  // pixels and its edges can be compared without blending.
  SpriteKnob plain_knob(raster_of(plain_skin), 180.0f, 0.0f);

  struct Probe {
    std::uint32_t x, y;
    std::uint32_t color;
  };
  // The probes pair pixels inside the turned block with pixels outside it. (7, 1) lies where the
  // unturned block would be, so body colour there shows that the pointer has really moved away.
  struct Case {
    const char* name;
    SpriteKnob* knob;
    float value;
    std::vector<Probe> probes;
  };
  // One body colour serves both knobs: the knurled one is probed only at +135 and -135 degrees,
  // nine whole repeats of 15, where it shows frame 1.
  const std::uint32_t body = kFrame[1];
  // At +135 degrees the block's centre moves from (8, 2) to (8 + 6 sin 135, 8 - 6 cos 135), about
  // (12.2, 12.2), so pixel (12, 12) is well inside it. At -135 the centre is near (3.8, 12.2),
  // hence the probe at (3, 12).
  const Case kCases[] = {
      {"plain, centred", &plain_knob, 0.5f,
       {{6, 0, kMarker}, {9, 3, kMarker}, {5, 0, body}, {10, 3, body}, {9, 4, body}}},
      // +90 degrees: the block lands on x 12..15, y 6..9, exactly.
      {"plain, +90", &plain_knob, 1.0f,
       {{12, 6, kMarker}, {15, 6, kMarker}, {12, 9, kMarker}, {15, 9, kMarker},
        {11, 7, body}, {13, 5, body}, {13, 10, body}, {7, 1, body}}},
      {"plain, -90", &plain_knob, 0.0f, {{0, 6, kMarker}, {3, 9, kMarker}, {4, 7, body}, {7, 1, body}}},
      {"knurled, +135", &knurled_knob, 1.0f, {{12, 12, kMarker}, {7, 1, body}, {3, 12, body}}},
      {"knurled, -135", &knurled_knob, 0.0f, {{3, 12, kMarker}, {7, 1, body}, {12, 12, body}}},
      {"plain, clamped above", &plain_knob, 3.0f, {{12, 6, kMarker}, {7, 1, body}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PixelBuffer out = draw(*c.knob, 16, 16, {0, 0, 16, 16}, Transform{}, ControlState{.value = c.value});
    for (const Probe& p : c.probes) EXPECT_EQ(out.view().at(p.x, p.y), p.color) << p.x << "," << p.y;
  }
}

TEST(SpriteKnobTest, WithoutAStepManyLayersAreAFilmStrip) {
  const TestSkin skin("strip", solid_frames(5, 4), 270.0f, 0.0f);
  SpriteKnob knob(raster_of(skin), 270.0f, 0.0f);
  struct Case {
    float value;
    std::size_t frame;
  };
  // The frame is the value, held to 0..1, times the last index 4, rounded: 0.12 gives 0.48 and
  // frame 0, 0.13 gives 0.52 and frame 1, and 0.875 gives exactly 3.5, which rounds up to 4. NaN
  // has to be caught before it becomes an index, as converting it to an integer is undefined; it
  // counts as 0.
  const Case kCases[] = {{0.0f, 0}, {0.12f, 0}, {0.13f, 1},  {0.5f, 2},  {0.874f, 3},
                         {0.875f, 4}, {1.0f, 4}, {7.0f, 4}, {-1.0f, 0}, {NAN, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const PixelBuffer out = draw(knob, 4, 4, {0, 0, 4, 4}, Transform{}, ControlState{.value = c.value});
    // Comparing the whole buffer also shows that a strip frame is drawn upright, since a turned
    // one would uncover the corners.
    EXPECT_EQ(out, solid(4, 4, kFrame[c.frame]));
  }
}

// With a step of 15 the body frames begin at layer 1, which a one-layer skin lacks. The draw must
// end the process with a message that names the skin and the layer. EXPECT_DEATH runs the call in
// a child process, so the remaining tests still run.
TEST(SpriteKnobTest, AKnurledSkinWithoutABodyIsAnInternalError) {
  const TestSkin skin("knob", solid_frames(1, 4), 270.0f, 15.0f);
  SpriteKnob knob(raster_of(skin), 270.0f, 15.0f);
  EXPECT_DEATH(draw(knob, 4, 4, {0, 0, 4, 4}, Transform{}, ControlState{.value = 0.5f}),
               "skin \"knob\" has no layer 1");
}

TEST(SpriteSwitchTest, ShowsTheFrameOfTheValuesPosition) {
  const TestSkin two("toggle2", solid_frames(2, 4));
  const TestSkin three("toggle3", solid_frames(3, 4));
  const TestSkin four("four", solid_frames(4, 4));
  SpriteSwitch two_way(raster_of(two)), three_way(raster_of(three)), four_way(raster_of(four));
  struct Case {
    SpriteSwitch* widget;
    float value;
    std::size_t frame;
  };
  // The limits lie halfway between positions, because the frame is the value times (frames - 1),
  // rounded. With three frames 0.24 gives 0.48 and frame 0, while 0.25 gives 0.5 and frame 1. With
  // four, 0.83 gives 2.49 and frame 2, and 0.84 gives 2.52 and frame 3. Values out of range go to
  // the nearest end and NaN to frame 0.
  const Case kCases[] = {
      {&two_way, 0.0f, 0},    {&two_way, 0.49f, 0},   {&two_way, 0.5f, 1},   {&two_way, 1.0f, 1},
      {&two_way, 5.0f, 1},    {&two_way, NAN, 0},
      {&three_way, 0.0f, 0},  {&three_way, 0.24f, 0}, {&three_way, 0.25f, 1}, {&three_way, 0.5f, 1},
      {&three_way, 0.74f, 1}, {&three_way, 0.75f, 2}, {&three_way, 1.0f, 2},  {&three_way, -3.0f, 0},
      {&four_way, 0.16f, 0},  {&four_way, 0.17f, 1},  {&four_way, 0.5f, 2},   {&four_way, 0.83f, 2},
      {&four_way, 0.84f, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.widget == &two_way ? 2 : c.widget == &three_way ? 3 : 4) << " frames at "
                                    << c.value);
    EXPECT_EQ(draw(*c.widget, 4, 4, {0, 0, 4, 4}, Transform{}, ControlState{.value = c.value}),
              solid(4, 4, kFrame[c.frame]));
  }
}

TEST(SpriteSwitchTest, DrawsTheBestVariantScaledBackToTheControl) {
  // A 1x red and a 2x blue image of one 8 x 8 frame.
  TestSkin::Layer frame{{8, 8}, {}};
  // The variants differ in colour only so that the output reveals which was used. Scale 1.5 has no
  // variant of its own and must shrink the 2x image rather than enlarge the 1x one.
  frame.variants.emplace_back(1.0f, solid(8, 8, kFrame[0]));
  frame.variants.emplace_back(2.0f, solid(16, 16, kFrame[2]));
  std::vector<TestSkin::Layer> layers;
  layers.push_back(std::move(frame));
  const TestSkin skin("button", std::move(layers));
  SpriteSwitch button(raster_of(skin));
  struct Case {
    Transform transform;  // the compositor's: scale, then the redrawn area's offset
    PixelRect expected;   // where the frame lands
    std::uint32_t color;
  };
  // The landing place is the control's rectangle times the scale, plus the offset. For (3, 2, 8,
  // 8) at scale 2 with -2 that is x 3 * 2 - 2 = 4, y 2 * 2 - 2 = 2 and side 16. At 1.5 the offset
  // -0.5 brings x from 4.5 to 4, so the frame again fills whole pixels.
  const Case kCases[] = {
      {Transform::scale_translate(1.0f, -2.0f, -2.0f), {1, 0, 8, 8}, kFrame[0]},
      {Transform::scale_translate(2.0f, -2.0f, -2.0f), {4, 2, 16, 16}, kFrame[2]},
      {Transform::scale_translate(1.5f, -0.5f, 0.0f), {4, 3, 12, 12}, kFrame[2]},  // 2x, resampled
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.transform.sx);
    const PixelBuffer out = draw(button, 24, 24, {3, 2, 8, 8}, c.transform, ControlState{});
    for (std::uint32_t y = 0; y < 24; ++y) {
      for (std::uint32_t x = 0; x < 24; ++x) {
        const PixelRect pixel{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 1, 1};
        const bool inside = !c.expected.intersection(pixel).is_empty();
        // An assertion, not an expectation, so a misplaced frame stops at its first wrong pixel
        // instead of reporting up to 576.
        ASSERT_EQ(out.view().at(x, y), inside ? c.color : 0u) << x << "," << y;
      }
    }
  }
}

TEST(SpriteTabTest, ShowsTheSelectedFrameAndWithFourLayersTheLamp) {
  const TestSkin two("tab2", solid_frames(2, 4));
  const TestSkin four("tab4", solid_frames(4, 4));
  SpriteTab two_frames(raster_of(two)), four_frames(raster_of(four));
  struct Case {
    SpriteTab* widget;
    bool selected;
    float value;
    std::size_t frame;
  };
  // With two layers the frame is just `selected`, whatever the value. With four it is 2 * selected
  // plus 1 when the value is at least 0.5, so selected at 0.49 gives 2 and unselected at 0.5 gives
  // 1.
  const Case kCases[] = {
      {&two_frames, false, 0.0f, 0},  {&two_frames, false, 1.0f, 0},  {&two_frames, true, 0.0f, 1},
      {&two_frames, true, 1.0f, 1},   {&four_frames, false, 0.0f, 0}, {&four_frames, false, 0.5f, 1},
      {&four_frames, true, 0.49f, 2}, {&four_frames, true, 1.0f, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.selected << " " << c.value);
    const ControlState state{.value = c.value, .selected = c.selected};
    EXPECT_EQ(draw(*c.widget, 4, 4, {0, 0, 4, 4}, Transform{}, state), solid(4, 4, kFrame[c.frame]));
  }
}

// Provides fader skins of two, three and four layers whose colours tell which layer covers a row.
// The googletest framework builds a new fixture, and so new skins, for each test.
class SpriteFaderTest : public ::testing::Test {
 protected:
  // Control (2, 4, 10, 40): thumb height 6, travel 34. Layer images at 1x and 2x.
  static constexpr Rect kRect{2, 4, 10, 40};
  static constexpr std::uint32_t kTrack = kFrame[0], kLitHigh = kFrame[1], kLitLow = kFrame[2], kThumb = kFrame[3],
                                 kDimThumb = kFrame[4];

  // The lit track changes colour at row 30, so its placement shows.
  static PixelBuffer lit(std::uint32_t k) {
    PixelBuffer image(10 * k, 40 * k);
    // The limit grows with k, so both variants change colour at the same logical row.
    for (std::uint32_t y = 0; y < 40 * k; ++y)
      for (std::uint32_t x = 0; x < 10 * k; ++x) image.view().at(x, y) = y < 30 * k ? kLitHigh : kLitLow;
    return image;
  }
  // Thumbs are opaque in their top two rows only, so the lit track's top edge shows below.
  static TestSkin::Layer thumb(std::uint32_t color) {
    return two_scales({10, 6}, [&](std::uint32_t k) { return block(10 * k, 6 * k, 0, 0, 10 * k, 2 * k, color); });
  }

  // `make` receives the pixel factor k and must return an image of `size` times k, so that both
  // variants show the same logical picture.
  template <typename Make>
  static TestSkin::Layer two_scales(Size size, Make make) {
    TestSkin::Layer layer{size, {}};
    layer.variants.emplace_back(1.0f, make(1));
    layer.variants.emplace_back(2.0f, make(2));
    return layer;
  }
  // The order of the layers is what the fader relies on: track, lit track, thumb, dimmed thumb.
  // The lit track is present from three layers up and the dimmed thumb only with four, so in a
  // two-layer skin the thumb is layer 1.
  static std::vector<TestSkin::Layer> layers(std::size_t n) {
    std::vector<TestSkin::Layer> all;
    all.push_back(two_scales({10, 40}, [](std::uint32_t k) { return solid(10 * k, 40 * k, kTrack); }));
    if (n >= 3) all.push_back(two_scales({10, 40}, lit));
    all.push_back(thumb(kThumb));
    if (n == 4) all.push_back(thumb(kDimThumb));
    return all;
  }

  const TestSkin two{"fader2", layers(2)};
  const TestSkin three{"fader3", layers(3)};
  const TestSkin four{"fader4", layers(4)};
};

TEST_F(SpriteFaderTest, DrawsTrackLitTrackAndThumbByLayerCount) {
  SpriteFader fader2(raster_of(two), Selector::kColors, false);
  SpriteFader fader3(raster_of(three), Selector::kColors, false);
  SpriteFader fader4(raster_of(four), Selector::kColors, false);
  struct Case {
    const char* name;
    SpriteFader* fader;
    float value;
    bool dimmed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;  // logical row within the control, colour
  };
  // The thumb's top is (1 - value) * 34 and the lit track starts 3 rows further down: value 1
  // gives rows 0 and 3, value 0 gives 34 and 37. The lit track is cut off there, not moved, so its
  // colour still changes at row 30. Dimming swaps the thumb and drops the lit track with four
  // layers, and changes nothing with three.
  const Case kCases[] = {
      // Value 0.5: thumb top 17, thumb centre (top of the lit track) 20.
      {"four", &fader4, 0.5f, false,
       {{0, kTrack}, {16, kTrack}, {17, kThumb}, {18, kThumb}, {19, kTrack}, {20, kLitHigh}, {29, kLitHigh},
        {30, kLitLow}, {39, kLitLow}}},
      {"four, dimmed", &fader4, 0.5f, true,
       {{16, kTrack}, {17, kDimThumb}, {18, kDimThumb}, {19, kTrack}, {20, kTrack}, {30, kTrack}, {39, kTrack}}},
      {"three", &fader3, 0.5f, false, {{17, kThumb}, {19, kTrack}, {20, kLitHigh}, {30, kLitLow}}},
      {"three, dimmed", &fader3, 0.5f, true, {{17, kThumb}, {19, kTrack}, {20, kLitHigh}, {30, kLitLow}}},
      {"two", &fader2, 0.5f, false, {{17, kThumb}, {18, kThumb}, {19, kTrack}, {20, kTrack}, {30, kTrack}}},
      {"four at the top", &fader4, 1.0f, false, {{0, kThumb}, {1, kThumb}, {2, kTrack}, {3, kLitHigh}, {39, kLitLow}}},
      {"four at the bottom", &fader4, 0.0f, false,
       {{33, kTrack}, {34, kThumb}, {35, kThumb}, {36, kTrack}, {37, kLitLow}, {39, kLitLow}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const std::uint32_t scale : {1u, 2u}) {
      SCOPED_TRACE(scale);
      const float s = static_cast<float>(scale);
      // The control ends at x 12 and y 44, so a 14 x 48 target leaves a margin on each side.
      const PixelBuffer out = draw(*c.fader, 14 * scale, 48 * scale, kRect, Transform::scale_translate(s, 0, 0),
                                   ControlState{.value = c.value, .dimmed = c.dimmed});
      for (const auto& [row, color] : c.rows) {
        for (std::uint32_t sub = 0; sub < scale; ++sub) {
          // A logical row covers `scale` pixel rows: row 17 at scale 2 is pixel rows 42 and 43.
          // The first and last column of the control are both checked, so a layer drawn too narrow
          // fails.
          const std::uint32_t y = (4 + row) * scale + sub;
          EXPECT_EQ(out.view().at(2 * scale, y), color) << "row " << row;
          EXPECT_EQ(out.view().at(12 * scale - 1, y), color) << "row " << row;
        }
      }
      EXPECT_EQ(out.view().at(1, 4 * scale), 0u);  // left of the control
      EXPECT_EQ(out.view().at(2 * scale, 4 * scale - 1), 0u);  // above it
    }
  }
}

TEST_F(SpriteFaderTest, OnlyAContinuousFourLayerSkinDimsItself) {
  struct Case {
    const TestSkin* skin;
    bool stepped;
    bool draws_dimmed;
  };
  // Both conditions are needed: the four-layer skin loses the ability when stepped, and fewer
  // layers lack it even when continuous.
  const Case kCases[] = {{&four, false, true}, {&four, true, false}, {&three, false, false}, {&two, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.skin->skin().name << (c.stepped ? " stepped" : ""));
    EXPECT_EQ(SpriteFader(raster_of(*c.skin), Selector::kColors, c.stepped).draws_dimmed(), c.draws_dimmed);
  }
}

TEST(SpriteFaderVectorSlotTest, AOneLayerSkinDrawsTheSlotWithVectors) {
  // Only a transparent thumb: what shows is the vector slot. Control 20 x 100: thumb 12,
  // travel 88; the slot runs down the middle, the ticks down the sides.
  const TestSkin skin("thumb", {TestSkin::one(PixelBuffer(20, 12))});
  const std::uint32_t kSlot = pack_premultiplied(70, 70, 74, 255), kLit = pack_premultiplied(255, 154, 46, 255);
  struct Case {
    bool stepped;
    std::uint16_t positions;
    std::uint32_t slot_at_row_40;  // lit below the thumb's centre only when continuous
    int ticks;                     // tick rows in the left column
  };
  // At value 1 the thumb's centre is at row 6, so row 40 is below it and lit on a continuous
  // fader. A stepped one has a tick per position but at least two, which is why 0 positions still
  // gives 2.
  const Case kCases[] = {{false, 5, kLit, 0}, {true, 5, kSlot, 5}, {true, 0, kSlot, 2}, {true, 3, kSlot, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.stepped << " " << c.positions);
    SpriteFader fader(raster_of(skin), Selector::kColors, c.stepped);
    const PixelBuffer out =
        draw(fader, 20, 100, {0, 0, 20, 100}, Transform{}, ControlState{.value = 1.0f, .positions = c.positions});
    EXPECT_EQ(out.view().at(10, 40), c.slot_at_row_40);
    int runs = 0;
    for (std::uint32_t y = 0; y < 100; ++y) {
      // A run starts at a drawn pixel with a clear one above it, so a tick spread over several
      // rows by anti-aliasing still counts once.
      if (out.view().at(2, y) != 0u && (y == 0 || out.view().at(2, y - 1) == 0u)) ++runs;
    }
    EXPECT_EQ(runs, c.ticks);
  }
}

TEST(SpriteWidgetTest, OnlyWidgetsOfFullyEmbeddedSkinsOfferTheirDrawingsForKeeping) {
  // A named image is transparent or provisional until the asset store loads it, so a drawing
  // of it may change with the same state.
  const TestSkin embedded("frames", solid_frames(4, 4));
  static constexpr RasterVariant kNamed[] = {{.scale = 1.0f, .name = "frame.png"}};
  // Only layer 2 is replaced by a named image: a single such layer must be enough to make the
  // answer false for each of the four widgets.
  const std::vector<RasterSet> mixed_layers = {embedded.skin().layers[0], embedded.skin().layers[1],
                                               RasterSet{.kind = RasterKind::Named, .variants = kNamed, .size = {4, 4}},
                                               embedded.skin().layers[3]};
  const Skin mixed{.name = "mixed", .layers = mixed_layers};
  struct Case {
    const char* what;
    const Skin* skin;
    bool repeatable;
  };
  const Case kCases[] = {{"embedded", &embedded.skin(), true}, {"one layer named", &mixed, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Gives each widget a raster of its own, so no answer can depend on a widget asked before it.
    const auto raster = [&] { return SharedCell<SkinRaster>::make(*c.skin); };
    EXPECT_EQ(SpriteKnob(raster(), 270.0f, 0.0f).is_repeatable(), c.repeatable);
    EXPECT_EQ(SpriteFader(raster(), SpriteFader::Colors{}, false).is_repeatable(), c.repeatable);
    EXPECT_EQ(SpriteSwitch(raster()).is_repeatable(), c.repeatable);
    EXPECT_EQ(SpriteTab(raster()).is_repeatable(), c.repeatable);
  }
}
