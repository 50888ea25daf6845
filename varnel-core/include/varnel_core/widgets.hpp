// The vector widgets: controls drawn with shapes instead of skin images, their default
// palette, and the shape helpers and fader geometry the sprite widgets share with them.
// Main thread (drawing goes through a Canvas).
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/control_state.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_core/widget.hpp"

#include <array>
#include <memory>
#include <span>

namespace varnel_core {

// The default palette (straight RGBA). P1 is the accent.
namespace palette {
inline constexpr Color P0 = Color::rgba8(70, 70, 74);
inline constexpr Color P1 = Color::rgba8(255, 154, 46);
inline constexpr Color P2 = Color::rgba8(58, 58, 64);
inline constexpr Color P3 = Color::rgba8(74, 74, 82);
inline constexpr Color P4 = Color::rgba8(236, 236, 236);
inline constexpr Color P5 = Color::rgba8(150, 150, 158);
inline constexpr Color P6 = Color::rgba8(24, 24, 27);
inline constexpr Color P7 = Color::rgba8(220, 220, 220, 90);
inline constexpr Color P8 = Color::rgba8(70, 70, 76);
inline constexpr Color P9 = Color::rgba8(255, 255, 255, 22);
inline constexpr Color P10 = Color::rgba8(255, 255, 255, 48);
inline constexpr Color P11 = Color::rgba8(36, 36, 40);
inline constexpr Color P12 = Color::rgba8(237, 237, 237);
inline constexpr Color P13 = Color::rgba8(88, 88, 96);
inline constexpr Color P14 = Color::rgba8(38, 38, 42);
inline constexpr Color P15 = Color::rgba8(52, 52, 58);
}  // namespace palette

// The travel of a vertical fader-like control, shared by Fader, Selector and SpriteFader.
struct FaderGeometry {
  Rect rect = {};
  float thumb = 0.0f;  // the thumb's height: min(0.25 x rect height, 0.6 x rect width)

  static FaderGeometry of(const Rect& rect) noexcept;
  // How far the thumb's top moves: max(rect height - thumb, 1).
  float travel() const noexcept;
  // The thumb's top edge at `value` (normalised; clamped, NaN counts as 0).
  float thumb_top(float value) const noexcept;
  // The normalised value whose thumb centre lies at logical `y`, clamped to 0..1; the top
  // of the travel is 1.
  float value_at(float y) const noexcept;
};

// A rectangle with quadratic corners of `radius`, limited to [0, half the width and height];
// a NaN radius counts as half the width before the limits.
Path rounded_rect(const Rect& rect, float radius);
// Fills `rect` with corners of radius min(min(w, h) x 0.3, 4).
void fill_rounded(Canvas& canvas, Color color, const Rect& rect, const Transform& transform);
void fill_rounded(PixelView target, Color color, const Rect& rect, const Transform& transform);

class Knob final : public Widget {
 public:
  using Colors = std::array<Color, 5>;  // track, value arc, cap, cap when hovered, pointer
  static constexpr Colors kColors = {palette::P0, palette::P1, palette::P14, palette::P15, palette::P4};

  explicit Knob(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

  // A polyline along the circle of `radius` around (cx, cy), angles in degrees from straight
  // up, clockwise. Segments span about 3 physical pixels at `scale` (the transform's length
  // of its first column); at least 2 and at most 512 of them.
  static Path arc(float cx, float cy, float radius, float start, float end, float scale);

 private:
  Colors colors_;
};

class Fader final : public Widget {
 public:
  using Colors = std::array<Color, 5>;  // slot, lit slot, thumb, thumb when hovered, grip
  static constexpr Colors kColors = {palette::P0, palette::P1, palette::P2, palette::P3, palette::P4};

  explicit Fader(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

  // The slot in colour 0 with the part below the thumb's centre lit in colour 1; `colors`
  // holds at least two entries.
  static void draw_slot(Canvas& canvas, std::span<const Color> colors, const FaderGeometry& geometry, float value,
                        const Transform& transform);

 private:
  Colors colors_;
};

class Selector final : public Widget {
 public:
  using Colors = std::array<Color, 6>;  // as Fader's, then the ticks
  static constexpr Colors kColors = {palette::P0, palette::P1, palette::P2, palette::P3, palette::P4, palette::P5};

  explicit Selector(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

  // The unlit slot in colour 0 with a pair of ticks in colour 5 for each position (two for
  // fewer than three positions); `colors` holds at least six entries.
  static void draw_slot(Canvas& canvas, std::span<const Color> colors, const FaderGeometry& geometry,
                        std::uint16_t positions, const Transform& transform);

 private:
  Colors colors_;
};

// A toggle lever, two- or three-way.
class Bat final : public Widget {
 public:
  using Colors = std::array<Color, 3>;  // base, lever, lever when pressed
  static constexpr Colors kColors = {palette::P0, palette::P4, palette::P1};

  explicit Bat(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

 private:
  Colors colors_;
};

// Buttons and radio buttons.
class Lamp final : public Widget {
 public:
  using Colors = std::array<Color, 3>;  // off, off when hovered, lit
  static constexpr Colors kColors = {palette::P8, palette::P13, palette::P1};

  explicit Lamp(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

 private:
  Colors colors_;
};

// An action area over faceplate art: a translucent highlight while hovered or pressed,
// nothing otherwise.
class Push final : public Widget {
 public:
  using Colors = std::array<Color, 2>;  // hovered, pressed
  static constexpr Colors kColors = {palette::P9, palette::P10};

  explicit Push(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

 private:
  Colors colors_;
};

// Drop-down and preset fields: a box with a one-physical-pixel outline and a chevron.
class Field final : public Widget {
 public:
  using Colors = std::array<Color, 4>;  // box, box when hovered, outline, chevron
  static constexpr Colors kColors = {palette::P6, palette::P11, palette::P7, palette::P12};

  explicit Field(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

 private:
  Colors colors_;
};

// A page group's tab drawn without a skin.
class Tab final : public Widget {
 public:
  using Colors = std::array<Color, 5>;  // body, selected body, outline, lamp off, lamp on
  static constexpr Colors kColors = {palette::P6, palette::P2, palette::P7, palette::P8, palette::P1};

  explicit Tab(const Colors& colors = kColors) noexcept : colors_(colors) {}
  void draw(PixelView target, const Rect& rect, const Transform& transform, const ControlState& state) override;
  bool is_repeatable() const override { return true; }

 private:
  Colors colors_;
};

// Canvas controls: their pixels come from an editor widget or the faceplate itself.
class Blank final : public Widget {
 public:
  void draw(PixelView, const Rect&, const Transform&, const ControlState&) override {}
};

// The vector widget drawn for a control of `kind` that has no skin.
std::unique_ptr<Widget> default_widget(ControlKind kind);

}  // namespace varnel_core
