// What a product's editor is drawn over: its faceplate image set as the compositor's raster
// source. Main thread.
#pragma once

#include "varnel_core/overlay.hpp"
#include "varnel_core/raster_set.hpp"

#include <memory>

namespace varnel {

struct PluginUi {
  // The faceplate source over `faceplate` (static data that outlives the source), filled with
  // (32, 32, 36) while no image variant is available.
  static std::unique_ptr<varnel_core::RasterSource> raster(const varnel_core::RasterSet& faceplate);
};

}  // namespace varnel
