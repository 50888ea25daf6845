// Review images: the faceplate with every skin placed on its control the way the sprite
// widgets draw them, and a contact sheet of the skin frames. Not embedded.
#include "preview.hpp"

#include "tessik/faceplate_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace asset_gen {

namespace fp = tessik::faceplate;

namespace {

Surface render(double width, double height, double scale, const std::function<void(Painter&)>& draw) {
  Painter p(width, height, scale);
  draw(p);
  cairo_surface_flush(p.surface());
  return Surface(cairo_surface_reference(p.surface()));
}

// Paints `image` (drawn at `scale`) with its top-left at logical (x, y), turned `degrees`
// clockwise about logical (cx, cy), filtered bilinearly like the sprite widgets.
void place(cairo_t* cr, cairo_surface_t* image, double scale, double x, double y, double degrees = 0.0,
           double cx = 0.0, double cy = 0.0) {
  cairo_save(cr);
  if (degrees != 0.0) {
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, degrees * std::numbers::pi / 180.0);
    cairo_translate(cr, -cx, -cy);
  }
  cairo_translate(cr, x, y);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
}

struct Skins {
  Surface pointer;
  Surface bodies[fp::kKnobBodyFrames];
  Surface button[2];
  Surface toggle[3];  // down, middle, up

  explicit Skins(double s)
      : pointer(render(units(fp::kKnobSize), units(fp::kKnobSize), s, [](Painter& p) { draw_knob_pointer(p); })),
        button{render(units(fp::kButtonSize), units(fp::kButtonSize), s, [](Painter& p) { draw_button(p, false); }),
               render(units(fp::kButtonSize), units(fp::kButtonSize), s, [](Painter& p) { draw_button(p, true); })},
        toggle{render(units(fp::kToggleSize), units(fp::kToggleSize), s, [](Painter& p) { draw_toggle(p, Lever::Down); }),
               render(units(fp::kToggleSize), units(fp::kToggleSize), s, [](Painter& p) { draw_toggle(p, Lever::Middle); }),
               render(units(fp::kToggleSize), units(fp::kToggleSize), s, [](Painter& p) { draw_toggle(p, Lever::Up); })} {
    for (std::size_t i = 0; i < fp::kKnobBodyFrames; ++i) {
      const double degrees = units(fp::kKnobStep) * static_cast<double>(i) / static_cast<double>(fp::kKnobBodyFrames);
      bodies[i] = render(units(fp::kKnobSize), units(fp::kKnobSize), s, [degrees](Painter& p) { draw_knob_body(p, degrees); });
    }
  }
};

// A knob at value v, the way the sprite knob picks its body frame and turns its pointer.
void place_knob(cairo_t* cr, const Skins& skins, double s, const Area& b, double v) {
  const double turn = units(fp::kKnobSweep) * (v - 0.5);
  double f = std::fmod(turn, units(fp::kKnobStep));
  if (f < 0.0) f += units(fp::kKnobStep);
  const auto frames = static_cast<long>(fp::kKnobBodyFrames);
  const long body = std::lround(f / units(fp::kKnobStep) * static_cast<double>(frames)) % frames;
  place(cr, skins.bodies[body].get(), s, b.x, b.y);
  place(cr, skins.pointer.get(), s, b.x, b.y, turn, b.centre_x(), b.centre_y());
}

// A stand-in for the live crush display (drawn by the editor, not part of the art): its
// liquid-crystal green with one clipped sine cycle, to judge the bezel around it.
void place_display(cairo_t* cr, const Area& d, std::uint16_t band) {
  cairo_save(cr);
  cairo_rectangle(cr, d.x, d.y, d.width, d.height);
  cairo_set_source_rgb(cr, 169 / 255.0, 184 / 255.0, 114 / 255.0);
  cairo_fill(cr);
  constexpr double kPad = 5.0;
  const double mid = d.centre_y(), amp = d.height / 2.0 - kPad, w = d.width - 2 * kPad;
  cairo_move_to(cr, d.x + kPad, mid);
  cairo_line_to(cr, d.right() - kPad, mid);
  cairo_set_source_rgb(cr, 142 / 255.0, 156 / 255.0, 92 / 255.0);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  const double drive = 1.0 + 1.5 * band;
  for (int i = 0; i <= 120; ++i) {
    const double t = i / 120.0, s = std::sin(t * 2.0 * std::numbers::pi);
    const double y = std::clamp(s * drive, -1.0, 1.0);
    const double q = std::round(y * 4.0) / 4.0;
    if (i == 0)
      cairo_move_to(cr, d.x + kPad + t * w, mid - q * amp);
    else
      cairo_line_to(cr, d.x + kPad + t * w, mid - q * amp);
  }
  cairo_set_source_rgb(cr, 27 / 255.0, 34 / 255.0, 20 / 255.0);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

void write_editor_preview(const Font& font, double s, const std::string& path) {
  const Skins skins(s);
  Painter p(units(fp::kWidth), units(fp::kHeight), s);
  draw_faceplate(p, font);
  cairo_t* cr = p.cr();
  // A plausible setting: varied knob values, some keys lit, the switches in every position.
  constexpr double kKnobValues[] = {0.62, 0.5, 0.3, 0.45, 0.2, 0.71, 0.5, 1.0, 0.0, 0.36};
  int knob = 0;
  for (std::uint16_t k = 0; k < fp::kBands; ++k) {
    for (std::uint16_t c = 0; c < fp::kBandControls; ++c) {
      const Area b = band_area(k, c);
      switch (c) {
        case fp::kOnButton: place(cr, skins.button[k != 2 ? 1 : 0].get(), s, b.x, b.y); break;
        case fp::kSoloButton: place(cr, skins.button[k == 1 ? 1 : 0].get(), s, b.x, b.y); break;
        case fp::kAutoGainButton: place(cr, skins.button[k == 0 ? 1 : 0].get(), s, b.x, b.y); break;
        case fp::kDetectSwitch: place(cr, skins.toggle[k == 1 ? 2 : 0].get(), s, b.x, b.y); break;
        case fp::kCrushModeSwitch: place(cr, skins.toggle[k == 0 ? 0 : 2].get(), s, b.x, b.y); break;
        case fp::kDisplay: place_display(cr, b, k); break;
        default: place_knob(cr, skins, s, b, kKnobValues[knob++ % 10]); break;
      }
    }
  }
  place_knob(cr, skins, s, control_area(fp::kLowXoverKnob), 0.33);
  place_knob(cr, skins, s, control_area(fp::kHighXoverKnob), 0.66);
  const Area stereo = control_area(fp::kStereoSwitch);
  place(cr, skins.toggle[1].get(), s, stereo.x, stereo.y);
  place_knob(cr, skins, s, control_area(fp::kMixKnobGlobal), 1.0);
  p.write_png(path);
}

void write_skin_sheet(const std::string& path) {
  // Row 1: the pointer and the six knob bodies; row 2: a whole knob, the keys and the
  // switches; both native at 2x. Row 3 repeats row 2 at 1x, enlarged without smoothing.
  constexpr double kPad = 12.0;
  constexpr double kCell = units(fp::kKnobSize) + kPad;
  constexpr int kColumns = 1 + static_cast<int>(fp::kKnobBodyFrames);
  Painter p(kPad + kColumns * kCell, 3.0 * kCell + kPad, 2.0);
  cairo_t* cr = p.cr();
  p.set(rgb(50, 50, 56));
  cairo_paint(cr);
  const Skins large(2.0), small(1.0);
  const auto put = [&](cairo_surface_t* image, double s, int row, int column, double y_offset) {
    cairo_save(cr);
    cairo_translate(cr, kPad + column * kCell, kPad + row * kCell + y_offset);
    cairo_scale(cr, 1.0 / s, 1.0 / s);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  put(large.pointer.get(), 2.0, 0, 0, 0);
  for (std::size_t i = 0; i < fp::kKnobBodyFrames; ++i) put(large.bodies[i].get(), 2.0, 0, static_cast<int>(i) + 1, 0);
  for (int row = 1; row < 3; ++row) {
    const Skins& skins = row == 1 ? large : small;
    const double s = row == 1 ? 2.0 : 1.0;
    put(skins.bodies[0].get(), s, row, 0, 0);
    put(skins.pointer.get(), s, row, 0, 0);
    put(skins.button[0].get(), s, row, 1, 17);
    put(skins.button[1].get(), s, row, 2, 17);
    for (int i = 0; i < 3; ++i) put(skins.toggle[i].get(), s, row, 3 + i, 9);
  }
  p.write_png(path);
}

}  // namespace asset_gen
