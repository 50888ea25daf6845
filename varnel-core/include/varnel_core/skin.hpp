// Skin: the images a skinned control is drawn from, as static data a product declares and
// its layout's controls point to. Immutable; any thread.
#pragma once

#include "varnel_core/raster_set.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace varnel_core {

struct Skin {
  std::string_view name = {};               // for messages, e.g. "knob"
  std::span<const RasterSet> layers = {};   // meaning depends on the sprite widget
  float sweep = 0.0f;  // degrees a knob's pointer turns over the whole value range
  float step = 0.0f;   // degrees after which a knurled knob body repeats; 0 when it does not

  // A switch skin has one frame per position.
  constexpr std::size_t frame_count() const noexcept { return layers.size(); }
};

}  // namespace varnel_core
