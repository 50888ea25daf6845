// Tessik's art: the faceplate and the skin frames, each drawn natively at a given scale, and
// the inventory of images the build embeds. Single-threaded tool.
#pragma once

#include "painter.hpp"

#include "tessik/faceplate_geometry.hpp"

#include <functional>
#include <string>
#include <vector>

namespace asset_gen {

// The widget palette's anchors, so the vector widgets and the images agree: the chassis runs
// down to the deepest charcoal, the accent lights lamps, light text names things.
namespace palette {
inline constexpr Colour kCharcoalDeep = rgb(24, 24, 27);
inline constexpr Colour kAccent = rgb(255, 154, 46);
inline constexpr Colour kText = rgb(236, 236, 236);
inline constexpr Colour kMuted = rgb(150, 150, 158);
}  // namespace palette

// A control rectangle or any other logical area, in the doubles cairo draws with.
struct Area {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;

  constexpr double centre_x() const noexcept { return x + width / 2.0; }
  constexpr double centre_y() const noexcept { return y + height / 2.0; }
  constexpr double right() const noexcept { return x + width; }
  constexpr double bottom() const noexcept { return y + height; }
};
constexpr double units(float v) { return static_cast<double>(v); }
constexpr Area area(const tessik::faceplate::Box& b) { return {units(b.x), units(b.y), units(b.width), units(b.height)}; }
// Control `c` of band `band`, and control `id`, from the control table.
constexpr Area band_area(std::uint16_t band, std::uint16_t c) { return area(tessik::faceplate::band_box(band, c)); }
constexpr Area control_area(std::uint16_t id) { return area(tessik::faceplate::control_box(id)); }

enum class Lever { Down, Middle, Up };

void draw_faceplate(Painter& p, const Font& font);
// The knob's pointer layer: turned about the centre by the widget, straight up here.
void draw_knob_pointer(Painter& p);
// A knob body with its knurl turned `degrees` clockwise; the lighting stays put.
void draw_knob_body(Painter& p, double degrees);
void draw_button(Painter& p, bool lit);
void draw_toggle(Painter& p, Lever lever);

// One embedded image: its file stem, logical size and how it is drawn.
struct Image {
  std::string name;
  double width = 0.0;
  double height = 0.0;
  std::function<void(Painter&)> draw;
};

// Every image the program embeds, each written at every scale in kScales.
std::vector<Image> inventory(const Font& font);

struct Scale {
  double factor;
  const char* suffix;  // in file names: "faceplate_150.png" is the 1.5x faceplate
};
inline constexpr Scale kScales[] = {{1.0, "100"}, {1.5, "150"}, {2.0, "200"}};

}  // namespace asset_gen
