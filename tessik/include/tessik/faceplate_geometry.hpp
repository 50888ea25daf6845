// Where Tessik's controls sit on the faceplate, and the sizes of the skins drawn there. Plain
// constexpr data with no dependencies, so the art generator (tools/asset-gen) draws around the
// very rectangles the editor hit-tests and the two can never drift apart. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessik::faceplate {

// A rectangle in logical faceplate units (origin top left, y down).
struct Box {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr float centre_x() const noexcept { return x + width / 2.0f; }
  constexpr float centre_y() const noexcept { return y + height / 2.0f; }
  constexpr float right() const noexcept { return x + width; }
  constexpr float bottom() const noexcept { return y + height; }
};

inline constexpr float kWidth = 972.0f;  // the faceplate, logical units
inline constexpr float kHeight = 700.0f;

inline constexpr std::uint16_t kBands = 3;
inline constexpr std::uint16_t kBandControls = 13;  // controls per band section
inline constexpr float kBandPitch = 300.0f;          // band k's controls sit 300k further right

// Band control offsets within a band's 13 ids.
enum BandControl : std::uint16_t {
  kOnButton = 0, kSoloButton = 1, kDisplay = 2, kGainKnob = 3, kAutoGainButton = 4, kDetectSwitch = 5,
  kDecayKnob = 6, kGammaKnob = 7, kBitDepthKnob = 8, kSmoothingKnob = 9, kCrushModeSwitch = 10,
  kLevelKnob = 11, kMixKnob = 12,
};
inline constexpr std::uint16_t kLowXoverKnob = 39, kHighXoverKnob = 40, kStereoSwitch = 41, kMixKnobGlobal = 42;
inline constexpr std::uint16_t kControlCount = 43;

// The skins' logical image sizes (square) and frame counts.
inline constexpr float kKnobSize = 64.0f;
inline constexpr float kButtonSize = 30.0f;
inline constexpr float kToggleSize = 46.0f;
inline constexpr std::size_t kKnobBodyFrames = 6;  // after the pointer layer
inline constexpr float kKnobSweep = 270.0f;        // degrees the pointer turns over the range
inline constexpr float kKnobStep = 15.0f;          // degrees after which the knurl repeats

// The rectangles of band 0's controls, in BandControl order.
inline constexpr Box kBandBoxes[kBandControls] = {
    {67, 19, 30, 30},     // on
    {275, 19, 30, 30},    // solo
    {111, 81, 150, 74},   // display
    {60, 220, 64, 64},    // gain
    {143, 237, 30, 30},   // auto gain
    {189, 229, 46, 46},   // detect
    {250, 220, 64, 64},   // decay
    {58, 350, 64, 64},    // gamma
    {154, 350, 64, 64},   // bit depth
    {250, 350, 64, 64},   // smoothing
    {67, 489, 46, 46},    // crush mode
    {154, 480, 64, 64},   // level
    {250, 480, 64, 64},   // mix
};

// The global strip, ids 39 to 42.
inline constexpr Box kGlobalBoxes[kControlCount - kBands * kBandControls] = {
    {396, 612, 64, 64},  // low xover
    {512, 612, 64, 64},  // high xover
    {705, 621, 46, 46},  // stereo
    {812, 612, 64, 64},  // mix
};

// Control `c` (a BandControl) of band `band`.
constexpr Box band_box(std::uint16_t band, std::uint16_t c) noexcept {
  Box b = kBandBoxes[c];
  b.x += kBandPitch * static_cast<float>(band);
  return b;
}

// The rectangle of control `id` (0 to 42).
constexpr Box control_box(std::uint16_t id) noexcept {
  if (id < kBands * kBandControls)
    return band_box(static_cast<std::uint16_t>(id / kBandControls), static_cast<std::uint16_t>(id % kBandControls));
  return kGlobalBoxes[id - kBands * kBandControls];
}

static_assert(control_box(13).x == 367.0f && control_box(kStereoSwitch).x == 705.0f);

}  // namespace tessik::faceplate
