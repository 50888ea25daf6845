// The faceplate: the chassis, three band panels with their printed scales, captions, labels
// and legends, the global strip and the name plate. Every position is taken from the
// control rectangles, so moving a control moves its art with it.
#include "art.hpp"

#include "tessik/faceplate_geometry.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace asset_gen {

namespace fp = tessik::faceplate;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kWidth = units(fp::kWidth), kHeight = units(fp::kHeight);
constexpr double kSweep = units(fp::kKnobSweep);

// Type: Jost Medium throughout, capitals spaced out like printed panel legends.
constexpr double kLabelSize = 9.5, kLabelTracking = 1.4;
constexpr double kCaptionSize = 8.5, kCaptionTracking = 2.6;
constexpr double kLegendSize = 7.5, kLegendTracking = 1.1;
constexpr Colour kLabel = rgb(214, 214, 220);
constexpr Colour kCaption = palette::kMuted;
constexpr Colour kLegend = rgb(160, 160, 168);

// A band's panel, from its controls: a margin around the widest rows, from above the
// header buttons to below the output row's labels.
Area band_panel(std::uint16_t band) {
  const Area left = band_area(band, fp::kGammaKnob);
  const Area right = band_area(band, fp::kSmoothingKnob);
  const Area top = band_area(band, fp::kOnButton);
  const Area bottom = band_area(band, fp::kLevelKnob);
  const double x = left.x - 16.0, y = top.y - 11.0;
  return {x, y, right.right() + 16.0 - x, bottom.bottom() + 30.0 - y};
}

// Where the row labels sit: under the knob rectangles of the row.
double label_baseline(const Area& knob) { return knob.bottom() + 13.5; }

void draw_chassis(Painter& p) {
  cairo_t* cr = p.cr();
  cairo_rectangle(cr, 0, 0, kWidth, kHeight);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kHeight);
  add_stop(g, 0.0, rgb(33, 33, 37));
  add_stop(g, 1.0, palette::kCharcoalDeep);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  p.brush(0.025, 40.0, 11u);
  // A bevelled outer edge: a lit top line and a dark frame, one pixel each.
  p.hline(0, kWidth, 0, rgb(255, 255, 255, 0.10));
  p.fill_box(0, kHeight - p.hairline(), kWidth, p.hairline(), rgb(0, 0, 0, 0.6));
  p.fill_box(0, 0, p.hairline(), kHeight, rgb(0, 0, 0, 0.35));
  p.fill_box(kWidth - p.hairline(), 0, p.hairline(), kHeight, rgb(0, 0, 0, 0.35));
}

// A recessed cross-head screw, for the chassis' side margins.
void draw_screw(Painter& p, double cx, double cy) {
  cairo_t* cr = p.cr();
  constexpr double r = 5.0;
  cairo_arc(cr, cx, cy + 0.6, r + 1.0, 0, 2 * kPi);
  p.set(rgb(0, 0, 0, 0.45));
  cairo_fill(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_pattern_t* g = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
  add_stop(g, 0.0, rgb(92, 92, 100));
  add_stop(g, 1.0, rgb(40, 40, 45));
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (double a : {kPi / 4.0 + 0.2, -kPi / 4.0 + 0.2}) {
    const double dx = std::cos(a) * (r - 1.6), dy = std::sin(a) * (r - 1.6);
    cairo_move_to(cr, cx - dx, cy - dy);
    cairo_line_to(cr, cx + dx, cy + dy);
  }
  cairo_set_line_width(cr, 1.2);
  p.set(rgb(16, 16, 18, 0.9));
  cairo_stroke(cr);
}

// A raised panel: cast shadow, a face lighter at the top, a lit top edge and a dark outline.
void draw_raised(Painter& p, const Area& b, double radius) {
  cairo_t* cr = p.cr();
  p.shadow([&](cairo_t* m) { cairo_rectangle(m, b.x + 2, b.y + 2, b.width - 4, b.height - 4); }, 0.0, 4.0, 12.0,
           rgb(0, 0, 0, 0.55));
  p.rounded_box(b.x, b.y, b.width, b.height, radius);
  p.set(rgb(14, 14, 16));
  cairo_fill(cr);
  p.rounded_box(b.x, b.y, b.width, b.height, radius, 1.0);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, b.y, 0, b.bottom());
  add_stop(g, 0.0, rgb(54, 54, 60));
  add_stop(g, 1.0, rgb(43, 43, 48));
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // One-pixel bevel: light along the top edge, fading down the sides.
  p.rounded_box(b.x, b.y, b.width, b.height, radius, 1.5);
  cairo_pattern_t* bevel = cairo_pattern_create_linear(0, b.y, 0, b.y + 60);
  add_stop(bevel, 0.0, rgb(255, 255, 255, 0.16));
  add_stop(bevel, 1.0, rgb(255, 255, 255, 0.02));
  cairo_set_source(cr, bevel);
  cairo_set_line_width(cr, p.hairline());
  cairo_stroke(cr);
  cairo_pattern_destroy(bevel);
}

// A groove: a dark line over a light one, the way an engraved rule catches the light.
void groove(Painter& p, double x0, double x1, double y) {
  p.hline(x0, x1, y, rgb(0, 0, 0, 0.5));
  p.hline(x0, x1, y + p.hairline(), rgb(255, 255, 255, 0.07));
}

// A section caption centred between x0 and x1, with engraved rules running out to both.
void draw_caption(Painter& p, double x0, double x1, double baseline, std::string_view text) {
  const double cx = (x0 + x1) / 2.0;
  const double w = p.text(text, cx, baseline, kCaptionSize, kCaptionTracking, Align::Centre, kCaption);
  const double rule = baseline - kCaptionSize * 0.36;
  groove(p, x0, cx - w / 2.0 - 9.0, rule);
  groove(p, cx + w / 2.0 + 9.0, x1, rule);
}

void draw_caption(Painter& p, const Area& panel, double baseline, std::string_view text) {
  draw_caption(p, panel.x + 14.0, panel.right() - 14.0, baseline, text);
}

// The recessed window the live crush display is drawn into: a sunken bezel, then a plain
// dark glass that the display covers.
void draw_bezel(Painter& p, const Area& d) {
  cairo_t* cr = p.cr();
  constexpr double kRim = 5.0;
  const double x = d.x - kRim, y = d.y - kRim, w = d.width + 2 * kRim, h = d.height + 2 * kRim;
  // The cut in the panel: lit on its lower lip, shaded on its upper one.
  p.rounded_box(x - 1, y - 1, w + 2, h + 2, 5.0);
  p.set(rgb(255, 255, 255, 0.08));
  cairo_fill(cr);
  p.rounded_box(x - 1, y - 1, w + 2, h + 1, 5.0);
  p.set(rgb(0, 0, 0, 0.55));
  cairo_fill(cr);
  p.rounded_box(x, y, w, h, 4.0);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
  add_stop(g, 0.0, rgb(20, 20, 23));
  add_stop(g, 1.0, rgb(30, 30, 34));
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // Inner shadow along the top and left of the well.
  cairo_save(cr);
  p.rounded_box(x, y, w, h, 4.0);
  cairo_clip(cr);
  p.shadow(
      [&](cairo_t* m) {
        cairo_rectangle(m, x - 20, y - 20, w + 40, h + 40);
        cairo_new_sub_path(m);
        cairo_rectangle(m, x + w, y, -w, h);  // reversed: a frame around the well
      },
      0.0, 1.5, 4.0, rgb(0, 0, 0, 0.8));
  cairo_restore(cr);
  // The display's own area: flat, nearly black glass with a hairline frame.
  const double h1 = p.hairline();
  p.fill_box(d.x - h1, d.y - h1, d.width + 2 * h1, d.height + 2 * h1, rgb(8, 8, 10));
  p.fill_box(d.x, d.y, d.width, d.height, rgb(17, 17, 20));
  p.hline(d.x - h1, d.right() + h1, d.bottom() + h1, rgb(255, 255, 255, 0.07));
}

// The printed scale around a knob: eleven dots over its sweep, the ends and the centre
// larger. Dots sit just inside the knob's square, clear of its body.
void draw_scale(Painter& p, const Area& knob) {
  cairo_t* cr = p.cr();
  const double cx = knob.centre_x(), cy = knob.centre_y();
  constexpr double kRadius = 28.6;
  constexpr int kDots = 11;
  for (int i = 0; i < kDots; ++i) {
    const double degrees = -kSweep / 2.0 + kSweep * i / (kDots - 1);
    const double a = degrees * kPi / 180.0;
    const bool major = i == 0 || i == kDots - 1 || i == kDots / 2;
    const double x = cx + kRadius * std::sin(a), y = cy - kRadius * std::cos(a);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, major ? 1.35 : 0.95, 0, 2 * kPi);
    p.set(major ? rgb(196, 196, 204) : rgb(128, 128, 136));
    cairo_fill(cr);
  }
}

void draw_label(Painter& p, const Area& control, double baseline, std::string_view text) {
  p.text(text, control.centre_x(), baseline, kLabelSize, kLabelTracking, Align::Centre, kLabel);
}

// A two-way switch's legends: the up position's above it, the down position's below.
void draw_legends(Painter& p, const Area& sw, std::string_view up, std::string_view down) {
  p.text(up, sw.centre_x(), sw.y - 2.5, kLegendSize, kLegendTracking, Align::Centre, kLegend);
  p.text(down, sw.centre_x(), sw.bottom() + 8.5, kLegendSize, kLegendTracking, Align::Centre, kLegend);
}

void draw_band(Painter& p, std::uint16_t band, std::string_view name) {
  const Area panel = band_panel(band);
  draw_raised(p, panel, 6.0);

  // Header: the band's name between its ON and SOLO keys, over an engraved rule.
  const Area on = band_area(band, fp::kOnButton);
  const Area solo = band_area(band, fp::kSoloButton);
  const double mid = on.centre_y();
  p.text(name, panel.centre_x(), mid + 5.0, 14.0, 4.2, Align::Centre, palette::kText);
  p.text("ON", on.right() + 7.0, mid + 3.3, kLabelSize, kLabelTracking, Align::Left, kLabel);
  p.text("SOLO", solo.x - 7.0, mid + 3.3, kLabelSize, kLabelTracking, Align::Right, kLabel);
  groove(p, panel.x + 1.0, panel.right() - 1.0, on.bottom() + 11.0);

  draw_bezel(p, band_area(band, fp::kDisplay));

  // DRIVE: gain, auto gain, detect, decay.
  const Area gain = band_area(band, fp::kGainKnob);
  const Area autog = band_area(band, fp::kAutoGainButton);
  const Area detect = band_area(band, fp::kDetectSwitch);
  const Area decay = band_area(band, fp::kDecayKnob);
  draw_caption(p, panel, gain.y - 19.0, "DRIVE");
  const double drive = label_baseline(gain);
  draw_scale(p, gain);
  draw_scale(p, decay);
  draw_label(p, gain, drive, "GAIN");
  draw_label(p, autog, drive, "AUTO");
  draw_label(p, detect, drive, "DETECT");
  draw_label(p, decay, drive, "DECAY");
  draw_legends(p, detect, "RANGE", "PEAK");

  // CRUSH: gamma, bit depth, smoothing.
  const Area gamma = band_area(band, fp::kGammaKnob);
  const Area bits = band_area(band, fp::kBitDepthKnob);
  const Area smooth = band_area(band, fp::kSmoothingKnob);
  draw_caption(p, panel, gamma.y - 19.0, "CRUSH");
  const double crush = label_baseline(gamma);
  for (const Area& k : {gamma, bits, smooth}) draw_scale(p, k);
  draw_label(p, gamma, crush, "GAMMA");
  draw_label(p, bits, crush, "BITS");
  draw_label(p, smooth, crush, "SMOOTHING");

  // OUTPUT: crush mode, level, mix.
  const Area mode = band_area(band, fp::kCrushModeSwitch);
  const Area level = band_area(band, fp::kLevelKnob);
  const Area mix = band_area(band, fp::kMixKnob);
  draw_caption(p, panel, level.y - 19.0, "OUTPUT");
  const double output = label_baseline(level);
  draw_scale(p, level);
  draw_scale(p, mix);
  draw_label(p, mode, output, "MODE");
  draw_label(p, level, output, "LEVEL");
  draw_label(p, mix, output, "MIX");
  draw_legends(p, mode, "SYM", "ASYM");
}

// The global strip: crossovers, stereo mode and the overall mix, with the name plate at the
// left. The bottom-left corner stays empty for the build badge.
void draw_strip(Painter& p) {
  const Area low = control_area(fp::kLowXoverKnob);
  const Area high = control_area(fp::kHighXoverKnob);
  const Area stereo = control_area(fp::kStereoSwitch);
  const Area mix = control_area(fp::kMixKnobGlobal);
  const double baseline = label_baseline(low);
  const double caption = low.y - 12.0;
  draw_caption(p, low.x - 6.0, high.right() + 6.0, caption, "CROSSOVER");
  draw_caption(p, stereo.x - 6.0, mix.right() + 6.0, caption, "GLOBAL");
  for (const Area& k : {low, high, mix}) draw_scale(p, k);
  draw_label(p, low, baseline, "LOW XOVER");
  draw_label(p, high, baseline, "HIGH XOVER");
  draw_label(p, stereo, baseline, "STEREO");
  draw_label(p, mix, baseline, "MIX");
  // Three positions: up and down above and below, the middle one beside the lever.
  p.text("LINK", stereo.centre_x(), stereo.y - 2.5, kLegendSize, kLegendTracking, Align::Centre, kLegend);
  p.text("MONO", stereo.centre_x(), stereo.bottom() + 8.5, kLegendSize, kLegendTracking, Align::Centre, kLegend);
  p.text("SEP", stereo.right() + 1.0, stereo.centre_y() + 2.7, kLegendSize, kLegendTracking, Align::Left, kLegend);

  // Name plate: the product in large spaced capitals, an accent rule, the maker below.
  const double x = 60.0, name_baseline = 648.0;
  const double w = p.text("TESSIK", x, name_baseline, 27.0, 8.0, Align::Left, palette::kText);
  p.fill_box(x + 1.0, name_baseline + 6.0, 18.0, 2.0, palette::kAccent);
  p.text("ORVANE LABS", x + w, name_baseline + 12.0, 7.5, 2.6, Align::Right, kCaption);
}

}  // namespace

void draw_faceplate(Painter& p, const Font& font) {
  p.set_font(font);
  draw_chassis(p);
  constexpr std::array<std::string_view, fp::kBands> kNames = {"LOW", "MID", "HIGH"};
  for (std::uint16_t k = 0; k < fp::kBands; ++k) draw_band(p, k, kNames[k]);
  // Screws in the side margins, clear of the badge corner.
  const double left = band_panel(0).x / 2.0, right = kWidth - left;
  for (double y : {30.0, 552.0}) {
    draw_screw(p, left, y);
    draw_screw(p, right, y);
  }
  draw_strip(p);
}

}  // namespace asset_gen
