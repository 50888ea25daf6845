// The faceplate table. Band sections repeat at a 300-pixel pitch; the globals run along the
// bottom strip.
#include "tessik/faceplate.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tessik::faceplate {

namespace {

using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_core::RasterSet;
using varnel_core::Rect;
using varnel_core::Skin;

// Sizes only for now: the images are attached when the art is embedded.
constexpr RasterSet sized(float w, float h) { return RasterSet{.size = {w, h}}; }
constexpr RasterSet kKnobLayers[] = {sized(64, 64), sized(64, 64), sized(64, 64), sized(64, 64),
                                     sized(64, 64), sized(64, 64), sized(64, 64)};
constexpr RasterSet kButtonFrames[] = {sized(30, 30), sized(30, 30)};
constexpr RasterSet kToggle2Frames[] = {sized(46, 46), sized(46, 46)};
constexpr RasterSet kToggle3Frames[] = {sized(46, 46), sized(46, 46), sized(46, 46)};

}  // namespace

namespace skins {
// The knob body's knurl repeats every 15 degrees; the pointer sweeps 270 degrees.
const Skin KNOB{.name = "knob", .layers = kKnobLayers, .sweep = 270.0f, .step = 15.0f};
const Skin BUTTON{.name = "button", .layers = kButtonFrames};
const Skin TOGGLE2{.name = "toggle2", .layers = kToggle2Frames};
const Skin TOGGLE3{.name = "toggle3", .layers = kToggle3Frames};
}  // namespace skins

namespace {

struct BandRow {
  std::string_view name;  // without the band prefix
  ControlKind kind;
  const Skin* skin;
  Rect rect;  // band 0
};

const BandRow kBandRows[kBandControls] = {
    {"on", ControlKind::Button, &skins::BUTTON, {67, 19, 30, 30}},
    {"solo", ControlKind::Button, &skins::BUTTON, {275, 19, 30, 30}},
    {"display", ControlKind::Canvas, nullptr, {111, 81, 150, 74}},
    {"gain", ControlKind::Knob, &skins::KNOB, {60, 220, 64, 64}},
    {"auto_gain", ControlKind::Button, &skins::BUTTON, {143, 237, 30, 30}},
    {"detect", ControlKind::Toggle, &skins::TOGGLE2, {189, 229, 46, 46}},
    {"decay", ControlKind::Knob, &skins::KNOB, {250, 220, 64, 64}},
    {"gamma", ControlKind::Knob, &skins::KNOB, {58, 350, 64, 64}},
    {"bit_depth", ControlKind::Knob, &skins::KNOB, {154, 350, 64, 64}},
    {"smoothing", ControlKind::Knob, &skins::KNOB, {250, 350, 64, 64}},
    {"crush_mode", ControlKind::Toggle, &skins::TOGGLE2, {67, 489, 46, 46}},
    {"level", ControlKind::Knob, &skins::KNOB, {154, 480, 64, 64}},
    {"mix", ControlKind::Knob, &skins::KNOB, {250, 480, 64, 64}},
};

// "low_on", "mid_on", ...: the names live as long as the program.
constexpr std::string_view kPrefixes[] = {"low_", "mid_", "high_"};

struct Names {
  std::array<std::array<std::string, kBandControls>, 3> text;
  Names() {
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t c = 0; c < kBandControls; ++c) text[k][c] = std::string(kPrefixes[k]) + std::string(kBandRows[c].name);
  }
};
const Names kNames;

std::array<Control, kControlCount> build() {
  std::array<Control, kControlCount> controls{};
  for (std::uint16_t k = 0; k < 3; ++k) {
    for (std::uint16_t c = 0; c < kBandControls; ++c) {
      const BandRow& row = kBandRows[c];
      const auto id = static_cast<std::uint16_t>(k * kBandControls + c);
      Rect r = row.rect;
      r.x += kBandPitch * static_cast<float>(k);
      controls[id] = Control{.rect = r, .name = kNames.text[k][c], .skin = row.skin, .kind = row.kind, .id = id};
    }
  }
  controls[kLowXoverKnob] = {.rect = {396, 612, 64, 64}, .name = "low_xover", .skin = &skins::KNOB,
                             .kind = ControlKind::Knob, .id = kLowXoverKnob};
  controls[kHighXoverKnob] = {.rect = {512, 612, 64, 64}, .name = "high_xover", .skin = &skins::KNOB,
                              .kind = ControlKind::Knob, .id = kHighXoverKnob};
  controls[kStereoSwitch] = {.rect = {705, 621, 46, 46}, .name = "stereo", .skin = &skins::TOGGLE3,
                             .kind = ControlKind::Toggle, .id = kStereoSwitch};
  controls[kMixKnobGlobal] = {.rect = {812, 612, 64, 64}, .name = "mix", .skin = &skins::KNOB,
                              .kind = ControlKind::Knob, .id = kMixKnobGlobal};
  return controls;
}

}  // namespace

const std::array<Control, kControlCount> CONTROLS = build();
const varnel_core::Layout LAYOUT{.controls = CONTROLS, .size = {972, 700}};

}  // namespace tessik::faceplate
