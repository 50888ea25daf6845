// Sprite widgets: controls drawn from a skin's layer images instead of vector shapes. Each
// draws its layers at the target's scale, so a skin looks the same at every zoom. Main thread.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/control_state.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_core/skin_cache.hpp"
#include "varnel_core/widget.hpp"

#include <array>
#include <cstddef>

namespace varnel_core {

// A knob: a rotating pointer (layer 0) over a knurled body whose frames repeat every `step`
// degrees (layers 1..n-1); a film strip of frames when there is no step and more than two
// layers; else a fixed body (layer 0) under a rotating pointer (layer 1).
class SpriteKnob final : public Widget {
 public:
  // `sweep`: degrees the pointer turns over the value range; `step`: the body's repeat angle,
  // 0 when it does not repeat.
  SpriteKnob(SharedCell<SkinRaster> raster, float sweep, float step) noexcept;
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  // Only while every layer of the skin is embedded: a named image may still load and change.
  bool is_repeatable() const override { return embedded_; }

 private:
  SharedCell<SkinRaster> raster_;
  bool embedded_;
  float sweep_;
  float step_;
};

// A fader or stepped selector: the track (layer 0, or vector slot for a one-layer skin), the
// lit track below the thumb's centre (layer 1 of three- and four-layer skins) and the thumb
// (the last layer, or layer 2 of a four-layer skin whose layer 3 is its dimmed thumb).
class SpriteFader final : public Widget {
 public:
  using Colors = std::array<Color, 6>;  // as Selector's: the vector slot of a one-layer skin

  // `stepped`: a selector, whose vector slot shows the state's positions instead of a lit part.
  SpriteFader(SharedCell<SkinRaster> raster, const Colors& colors, bool stepped) noexcept;
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return embedded_; }
  // A continuous four-layer skin dims itself: it has a dimmed thumb and hides the lit track.
  bool draws_dimmed() const override;

 private:
  SharedCell<SkinRaster> raster_;
  bool embedded_;
  Colors colors_;
  bool stepped_;
  std::size_t layer_count_;
};

// Toggles, buttons and radio buttons: one frame per position (off/on for two layers).
class SpriteSwitch final : public Widget {
 public:
  explicit SpriteSwitch(SharedCell<SkinRaster> raster) noexcept;
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return embedded_; }

 private:
  SharedCell<SkinRaster> raster_;
  bool embedded_;
};

// A page group's tab: unselected/selected frames, each with its lamp off and on when the skin
// has four layers.
class SpriteTab final : public Widget {
 public:
  explicit SpriteTab(SharedCell<SkinRaster> raster) noexcept;
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return embedded_; }

 private:
  SharedCell<SkinRaster> raster_;
  bool embedded_;
};

}  // namespace varnel_core
