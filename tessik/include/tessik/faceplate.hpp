// Tessik's faceplate: the 43 controls over the 972 x 700 panel and the skins they are drawn
// with. Static, immutable data; any thread.
#pragma once

#include "tessik/faceplate_geometry.hpp"
#include "varnel_core/layout.hpp"
#include "varnel_core/raster_set.hpp"
#include "varnel_core/skin.hpp"

#include <array>
#include <cstdint>

namespace tessik::faceplate {

// The control rectangles, ids and skin sizes live in faceplate_geometry.hpp, which the art
// generator shares.

// The whole faceplate image, 972 x 700 logical, at 1x, 1.5x and 2x.
extern const varnel_core::RasterSet FACEPLATE;

namespace skins {
extern const varnel_core::Skin KNOB;     // "knob", 64 x 64: the pointer, then six body frames each
                                         // with the knurl turned 2.5 degrees further
extern const varnel_core::Skin BUTTON;   // "button", 2 frames, 30 x 30
extern const varnel_core::Skin TOGGLE2;  // "toggle2", 2 frames, 46 x 46
extern const varnel_core::Skin TOGGLE3;  // "toggle3", 3 frames, 46 x 46: down, middle, up
}  // namespace skins

extern const std::array<varnel_core::Control, kControlCount> CONTROLS;
extern const varnel_core::Layout LAYOUT;

}  // namespace tessik::faceplate
