// Tessik's faceplate: the 43 controls over the 972 x 700 panel and the skins they are drawn
// with. Static, immutable data; any thread.
#pragma once

#include "varnel_core/layout.hpp"
#include "varnel_core/skin.hpp"

#include <array>
#include <cstdint>

namespace tessik::faceplate {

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

namespace skins {
extern const varnel_core::Skin KNOB;     // "knob", 64 x 64: pointer layer, then six body frames
extern const varnel_core::Skin BUTTON;   // "button", 2 frames, 30 x 30
extern const varnel_core::Skin TOGGLE2;  // "toggle2", 2 frames, 46 x 46
extern const varnel_core::Skin TOGGLE3;  // "toggle3", 3 frames, 46 x 46: down, middle, up
}  // namespace skins

extern const std::array<varnel_core::Control, kControlCount> CONTROLS;
extern const varnel_core::Layout LAYOUT;

}  // namespace tessik::faceplate
