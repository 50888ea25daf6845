// The faceplate table and its images. Band sections repeat at a 300-pixel pitch; the globals
// run along the bottom strip. The images are drawn by tools/asset-gen from the same geometry.
#include "tessik/faceplate.hpp"

#include "tessik/art.hpp"  // generated from tools/asset-gen's drawings

#include <array>
#include <string>
#include <string_view>

namespace tessik::faceplate {

namespace {

using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_core::RasterKind;
using varnel_core::RasterSet;
using varnel_core::RasterVariant;
using varnel_core::Rect;
using varnel_core::Skin;

// The art drawn by tools/asset-gen at build time, one PNG per scale variant.
template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<RasterVariant, 3> variants(const std::uint8_t (&x1)[A], const std::uint8_t (&x15)[B],
                                                const std::uint8_t (&x2)[C]) {
  // The three arrays may differ in length, so each size is deduced separately. Swapped arguments
  // would still compile and label an image with the wrong scale; callers pass the _100, _150 and
  // _200 art in that order.
  return {{{.scale = 1.0f, .png = x1}, {.scale = 1.5f, .png = x15}, {.scale = 2.0f, .png = x2}}};
}
constexpr auto kFaceplateArt = variants(art::faceplate_100, art::faceplate_150, art::faceplate_200);
constexpr auto kPointerArt = variants(art::knob_pointer_100, art::knob_pointer_150, art::knob_pointer_200);
constexpr auto kBody0Art = variants(art::knob_body_0_100, art::knob_body_0_150, art::knob_body_0_200);
constexpr auto kBody1Art = variants(art::knob_body_1_100, art::knob_body_1_150, art::knob_body_1_200);
constexpr auto kBody2Art = variants(art::knob_body_2_100, art::knob_body_2_150, art::knob_body_2_200);
constexpr auto kBody3Art = variants(art::knob_body_3_100, art::knob_body_3_150, art::knob_body_3_200);
constexpr auto kBody4Art = variants(art::knob_body_4_100, art::knob_body_4_150, art::knob_body_4_200);
constexpr auto kBody5Art = variants(art::knob_body_5_100, art::knob_body_5_150, art::knob_body_5_200);
constexpr auto kUnlitArt = variants(art::button_unlit_100, art::button_unlit_150, art::button_unlit_200);
constexpr auto kLitArt = variants(art::button_lit_100, art::button_lit_150, art::button_lit_200);
constexpr auto kDownArt = variants(art::toggle_down_100, art::toggle_down_150, art::toggle_down_200);
constexpr auto kMiddleArt = variants(art::toggle_middle_100, art::toggle_middle_150, art::toggle_middle_200);
constexpr auto kUpArt = variants(art::toggle_up_100, art::toggle_up_150, art::toggle_up_200);

// side is the logical size, the same for all three scales: a knob layer is 64 x 64 whichever
// variant is drawn.
constexpr RasterSet embedded(const std::array<RasterVariant, 3>& art, float side) {
  return RasterSet{.kind = RasterKind::Embedded, .variants = art, .size = {side, side}};
}
// The pointer must come first and the bodies in turning order. Six bodies share the 15 degree
// repeat, 2.5 degrees apart: body 5 stands at 12.5, and the next step looks like body 0 again.
constexpr RasterSet kKnobLayers[] = {
    embedded(kPointerArt, kKnobSize), embedded(kBody0Art, kKnobSize), embedded(kBody1Art, kKnobSize),
    embedded(kBody2Art, kKnobSize),   embedded(kBody3Art, kKnobSize), embedded(kBody4Art, kKnobSize),
    embedded(kBody5Art, kKnobSize)};
// Stops the build if a body frame is added or dropped without changing the count in the shared
// geometry.
static_assert(std::size(kKnobLayers) == 1 + kKnobBodyFrames);
// Unlit comes before lit, matching the 0 and 1 that a solo button's binding reports.
constexpr RasterSet kButtonFrames[] = {embedded(kUnlitArt, kButtonSize), embedded(kLitArt, kButtonSize)};
// Both switches share the lever images: the two-way one simply has no middle position.
constexpr RasterSet kToggle2Frames[] = {embedded(kDownArt, kToggleSize), embedded(kUpArt, kToggleSize)};
// Three frames for the three values of Stereo, the control that uses this skin.
constexpr RasterSet kToggle3Frames[] = {embedded(kDownArt, kToggleSize), embedded(kMiddleArt, kToggleSize),
                                        embedded(kUpArt, kToggleSize)};

}  // namespace

// The extern declaration in the header gives this const external linkage; without it, a const at
// namespace scope would be private to this source file.
const RasterSet FACEPLATE{.kind = RasterKind::Embedded, .variants = kFaceplateArt, .size = {kWidth, kHeight}};

namespace skins {
// The knob body's knurl repeats every 15 degrees; the pointer sweeps 270 degrees.
const Skin KNOB{.name = "knob", .layers = kKnobLayers, .sweep = kKnobSweep, .step = kKnobStep};
const Skin BUTTON{.name = "button", .layers = kButtonFrames};
const Skin TOGGLE2{.name = "toggle2", .layers = kToggle2Frames};
const Skin TOGGLE3{.name = "toggle3", .layers = kToggle3Frames};
}  // namespace skins

namespace {

// Kind and skin of each band control; the rectangles come from the geometry table.
struct BandRow {
  std::string_view name;  // without the band prefix
  ControlKind kind;
  // Null for the display, which is a canvas and has no skin images.
  const Skin* skin;
};

// Rows must follow BandControl order, because build() pairs row c with rectangle c of the geometry
// table. A missing row would still compile, leaving an empty last entry.
const BandRow kBandRows[kBandControls] = {
    {"on", ControlKind::Button, &skins::BUTTON},
    {"solo", ControlKind::Button, &skins::BUTTON},
    {"display", ControlKind::Canvas, nullptr},
    {"gain", ControlKind::Knob, &skins::KNOB},
    {"auto_gain", ControlKind::Button, &skins::BUTTON},
    {"detect", ControlKind::Toggle, &skins::TOGGLE2},
    {"decay", ControlKind::Knob, &skins::KNOB},
    {"gamma", ControlKind::Knob, &skins::KNOB},
    {"bit_depth", ControlKind::Knob, &skins::KNOB},
    {"smoothing", ControlKind::Knob, &skins::KNOB},
    {"crush_mode", ControlKind::Toggle, &skins::TOGGLE2},
    {"level", ControlKind::Knob, &skins::KNOB},
    {"mix", ControlKind::Knob, &skins::KNOB},
};

// Converts at this boundary so that the geometry header needs no varnel_core type and the art
// generator can include it alone.
constexpr Rect rect_of(const Box& b) { return Rect{b.x, b.y, b.width, b.height}; }

// "low_on", "mid_on", ...: the names live as long as the program.
constexpr std::string_view kPrefixes[] = {"low_", "mid_", "high_"};

// Owns the 39 joined band names, since a prefix and a row name exist only as separate literals.
struct Names {
  std::array<std::array<std::string, kBandControls>, 3> text;
  Names() {
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t c = 0; c < kBandControls; ++c) text[k][c] = std::string(kPrefixes[k]) + std::string(kBandRows[c].name);
  }
};
// Has to be defined above CONTROLS: objects in one source file that need run-time initialization
// are set up in order of definition, and build() reads these strings.
const Names kNames;

// Keeps each control's id equal to its position in the array. The editor places its bindings by
// the same ids, so the two must agree.
std::array<Control, kControlCount> build() {
  std::array<Control, kControlCount> controls{};
  for (std::uint16_t k = 0; k < 3; ++k) {
    for (std::uint16_t c = 0; c < kBandControls; ++c) {
      const BandRow& row = kBandRows[c];
      // For k = 1 and c = 5 the id is 18: the control is "mid_detect", with its left edge at 189 +
      // 300 = 489.
      const auto id = static_cast<std::uint16_t>(k * kBandControls + c);
      controls[id] = Control{.rect = rect_of(band_box(k, c)), .name = kNames.text[k][c], .skin = row.skin,
                             .kind = row.kind, .id = id};
    }
  }
  // The globals have no row table. control_box takes the id itself and subtracts the 39 band
  // controls, so id 39 reads the first global rectangle, at x = 396.
  controls[kLowXoverKnob] = {.rect = rect_of(control_box(kLowXoverKnob)), .name = "low_xover",
                             .skin = &skins::KNOB, .kind = ControlKind::Knob, .id = kLowXoverKnob};
  controls[kHighXoverKnob] = {.rect = rect_of(control_box(kHighXoverKnob)), .name = "high_xover",
                              .skin = &skins::KNOB, .kind = ControlKind::Knob, .id = kHighXoverKnob};
  controls[kStereoSwitch] = {.rect = rect_of(control_box(kStereoSwitch)), .name = "stereo",
                             .skin = &skins::TOGGLE3, .kind = ControlKind::Toggle, .id = kStereoSwitch};
  // Plain "mix" doesn't clash with the band knobs, whose names carry a prefix, as in "low_mix".
  controls[kMixKnobGlobal] = {.rect = rect_of(control_box(kMixKnobGlobal)), .name = "mix",
                              .skin = &skins::KNOB, .kind = ControlKind::Knob, .id = kMixKnobGlobal};
  return controls;
}

}  // namespace

// Filled at program start. C++ fixes no order between source files here, so an initializer of a
// global elsewhere must not read this table or LAYOUT.
const std::array<Control, kControlCount> CONTROLS = build();
// Stays below CONTROLS, from which it is built. Its size is the faceplate's logical size, the same
// units as the rectangles.
const varnel_core::Layout LAYOUT{.controls = CONTROLS, .size = {kWidth, kHeight}};

}  // namespace tessik::faceplate
