// The images the program embeds, in the order the build lists them.
#include "art.hpp"

#include "tessik/faceplate_geometry.hpp"

#include <string>

namespace asset_gen {

namespace fp = tessik::faceplate;

std::vector<Image> inventory(const Font& font) {
  std::vector<Image> images;
  images.push_back({"faceplate", units(fp::kWidth), units(fp::kHeight), [&font](Painter& p) { draw_faceplate(p, font); }});
  images.push_back({"knob_pointer", units(fp::kKnobSize), units(fp::kKnobSize), [](Painter& p) { draw_knob_pointer(p); }});
  // Body frame i shows the knurl turned i sixths of a repeat, the turn the knob widget picks
  // frame i + 1 for.
  for (std::size_t i = 0; i < fp::kKnobBodyFrames; ++i) {
    const double degrees = units(fp::kKnobStep) * static_cast<double>(i) / static_cast<double>(fp::kKnobBodyFrames);
    images.push_back({"knob_body_" + std::to_string(i), units(fp::kKnobSize), units(fp::kKnobSize),
                      [degrees](Painter& p) { draw_knob_body(p, degrees); }});
  }
  images.push_back({"button_unlit", units(fp::kButtonSize), units(fp::kButtonSize), [](Painter& p) { draw_button(p, false); }});
  images.push_back({"button_lit", units(fp::kButtonSize), units(fp::kButtonSize), [](Painter& p) { draw_button(p, true); }});
  images.push_back({"toggle_down", units(fp::kToggleSize), units(fp::kToggleSize), [](Painter& p) { draw_toggle(p, Lever::Down); }});
  images.push_back(
      {"toggle_middle", units(fp::kToggleSize), units(fp::kToggleSize), [](Painter& p) { draw_toggle(p, Lever::Middle); }});
  images.push_back({"toggle_up", units(fp::kToggleSize), units(fp::kToggleSize), [](Painter& p) { draw_toggle(p, Lever::Up); }});
  return images;
}

}  // namespace asset_gen
