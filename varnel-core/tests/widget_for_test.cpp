/*
 * Checks which widget widget_for picks for a control and what it takes from the control's skin.
 * Without a skin the choice must match default_widget; with one, some kinds get a sprite widget
 * whose raster comes from the SkinCache, and the others keep their vector widget and leave the
 * cache empty. The later tests draw the widgets, or ask draws_dimmed, to show that the skin's
 * sweep, the kind's stepping and the palette reach them.
 */
#include "varnel_core/widget_for.hpp"

#include "png_fixture.hpp"
#include "varnel_core/sprites.hpp"
#include "varnel_core/widgets.hpp"

#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>
#include <vector>

using namespace varnel_core;
using png_fixture::solid;
using png_fixture::TestSkin;
using varnel_text::pack_premultiplied;

namespace {

constexpr ControlKind kAllKinds[] = {
    ControlKind::Knob,   ControlKind::Fader,  ControlKind::Selector, ControlKind::Toggle, ControlKind::Button,
    ControlKind::Dropdown, ControlKind::Preset, ControlKind::Action, ControlKind::Scope,  ControlKind::Meter,
    ControlKind::Canvas, ControlKind::radio("bands", 1), ControlKind::tab("pages", 2)};

// Widget is polymorphic, so typeid on the reference gives the type of the actual object, not
// Widget.
std::type_index type_of(const Widget& w) { return std::type_index(typeid(w)); }

constexpr std::uint32_t kBody = pack_premultiplied(20, 190, 40, 255);
constexpr std::uint32_t kMarker = pack_premultiplied(255, 255, 255, 255);

}  // namespace

TEST(WidgetForTest, AControlWithoutASkinGetsTheDefaultWidgetOfItsKind) {
  SkinCache skins;
  for (const ControlKind kind : kAllKinds) {
    SCOPED_TRACE(kind.name());
    const auto widget = widget_for(Control{.kind = kind}, skins);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(type_of(*widget), type_of(*default_widget(kind)));
  }
  // The cache outlives the loop, so one entry made for any kind would show here.
  EXPECT_EQ(skins.size(), 0u);
}

TEST(WidgetForTest, ASkinnedControlGetsTheSpriteWidgetOfItsKind) {
  const TestSkin skin("any", {TestSkin::one(solid(4, 4, kBody)), TestSkin::one(solid(4, 4, kBody))});
  struct Case {
    ControlKind kind;
    std::type_index expected;  // none of the sprites: the kind's vector widget
    bool uses_skin;
  };
  const Case kCases[] = {
      {ControlKind::Knob, typeid(SpriteKnob), true},
      {ControlKind::Fader, typeid(SpriteFader), true},
      {ControlKind::Selector, typeid(SpriteFader), true},
      {ControlKind::Toggle, typeid(SpriteSwitch), true},
      {ControlKind::Button, typeid(SpriteSwitch), true},
      {ControlKind::radio("bands", 1), typeid(SpriteSwitch), true},
      {ControlKind::tab("pages", 2), typeid(SpriteTab), true},
      {ControlKind::Dropdown, typeid(Field), false},
      {ControlKind::Preset, typeid(Field), false},
      {ControlKind::Action, typeid(Push), false},
      {ControlKind::Canvas, typeid(Blank), false},
      {ControlKind::Scope, type_of(*default_widget(ControlKind::Scope)), false},
      {ControlKind::Meter, type_of(*default_widget(ControlKind::Meter)), false},
  };
  // Catches a kind added to one table and not the other; it compares only the lengths, not the
  // kinds.
  static_assert(std::size(kCases) == std::size(kAllKinds));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind.name());
    // A new cache for each case, so its size tells whether this kind alone used the skin.
    SkinCache skins;
    const auto widget = widget_for(Control{.skin = &skin.skin(), .kind = c.kind}, skins);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(type_of(*widget), c.expected);
    EXPECT_EQ(skins.size(), c.uses_skin ? 1u : 0u);
  }
}

TEST(WidgetForTest, ControlsWithOneSkinShareItsRaster) {
  const TestSkin skin("button", {TestSkin::one(solid(4, 4, kBody)), TestSkin::one(solid(4, 4, kMarker))});
  SkinCache skins;
  const auto a = widget_for(Control{.skin = &skin.skin(), .kind = ControlKind::Button}, skins);
  const auto b = widget_for(Control{.skin = &skin.skin(), .kind = ControlKind::Button, .id = 1}, skins);
  PixelBuffer target(4, 4);
  a->draw(target.view(), {0, 0, 4, 4}, Transform{}, ControlState{});
  b->draw(target.view(), {0, 0, 4, 4}, Transform{}, ControlState{});
  // Read before get() below, so the count reflects only the two widget_for calls.
  EXPECT_EQ(skins.size(), 1u);
  auto raster = skins.get(skin.skin()).try_borrow();
  // Stops the test here if the raster could not be borrowed, since the next line dereferences it.
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->layer(0).decode_count(), 1u);  // decoded for the first button, reused by the second
}

TEST(WidgetForTest, AKnobTurnsByItsSkinsSweep) {
  // Body and pointer; a sweep of 180 turns the pointer a quarter turn at the top of the range.
  PixelBuffer pointer(16, 16);
  // A 4 x 4 block centred at (8, 2), 6 units above the middle of the control.
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 6; x < 10; ++x) pointer.view().at(x, y) = kMarker;
  const TestSkin skin("plain", {TestSkin::one(solid(16, 16, kBody)), TestSkin::one(std::move(pointer))}, 180.0f, 0.0f);
  SkinCache skins;
  const auto knob = widget_for(Control{.rect = {0, 0, 16, 16}, .skin = &skin.skin(), .kind = ControlKind::Knob}, skins);
  PixelBuffer target(16, 16);
  knob->draw(target.view(), {0, 0, 16, 16}, Transform{}, ControlState{.value = 1.0f});
  // A quarter turn clockwise takes the block to x 12..15, y 6..9, which holds (13, 7). (7, 1) is
  // in its old place and must show the body again. A sweep of 270 would have put the block near
  // (12, 12) instead.
  EXPECT_EQ(target.view().at(13, 7), kMarker);
  EXPECT_EQ(target.view().at(7, 1), kBody);
}

// Both kinds get a SpriteFader, so the type cannot tell them apart. draws_dimmed can: with four
// layers it is true only for a fader that is not stepped.
TEST(WidgetForTest, FadersAreContinuousAndSelectorsStepped) {
  const TestSkin four("fader4", {TestSkin::one(solid(4, 4, kBody)), TestSkin::one(solid(4, 4, kBody)),
                                 TestSkin::one(solid(4, 4, kBody)), TestSkin::one(solid(4, 4, kBody))});
  SkinCache skins;
  EXPECT_TRUE(widget_for(Control{.skin = &four.skin(), .kind = ControlKind::Fader}, skins)->draws_dimmed());
  EXPECT_FALSE(widget_for(Control{.skin = &four.skin(), .kind = ControlKind::Selector}, skins)->draws_dimmed());
}

TEST(WidgetForTest, AOneLayerFaderSkinDrawsItsSlotInTheFaderPalette) {
  // Control 20 x 80 at scale 2: thumb 12, travel 68; the selector's top tick covers device
  // rows 11 and 12 fully, the slot's middle runs down device column 20.
  const TestSkin thumb("thumb", {TestSkin::one(PixelBuffer(20, 12))});
  SkinCache skins;
  struct Case {
    ControlKind kind;
    std::uint32_t x, y;
    std::uint32_t expected;
  };
  // Probe coordinates are device pixels. At value 1 the thumb's centre is at logical 6, device row
  // 12, so row 80 is well below it and shows the lit slot on a fader. With two positions the
  // selector's top tick is centred on that same row 12, and column 2 lies at its left side.
  const Case kCases[] = {
      {ControlKind::Fader, 20, 80, pack_premultiplied(255, 154, 46, 255)},     // P1, lit
      {ControlKind::Selector, 20, 80, pack_premultiplied(70, 70, 74, 255)},    // P0, never lit
      {ControlKind::Selector, 2, 11, pack_premultiplied(150, 150, 158, 255)},  // P5, a tick
      {ControlKind::Fader, 2, 11, 0u},                                         // no ticks
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.kind.name() << " " << c.x << "," << c.y);
    const auto widget = widget_for(Control{.skin = &thumb.skin(), .kind = c.kind}, skins);
    // The 20 x 80 control at scale 2 fills this target exactly. The thumb image is transparent, so
    // it hides neither the slot nor the tick.
    PixelBuffer target(40, 160);
    widget->draw(target.view(), {0, 0, 20, 80}, Transform::scale_translate(2, 0, 0),
                 ControlState{.value = 1.0f, .positions = 2});
    EXPECT_EQ(target.view().at(c.x, c.y), c.expected);
  }
}
