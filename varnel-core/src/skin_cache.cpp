// Skin rasters and the per-editor skin cache. Main thread.
#include "varnel_core/skin_cache.hpp"

#include "varnel_core/internal_error.hpp"

#include <bit>
#include <cstdint>
#include <string>

namespace varnel_core {

SkinRaster::SkinRaster(const Skin& skin) : skin_(&skin) {
  layers_.reserve(skin.layers.size());
  for (const RasterSet& set : skin.layers) layers_.emplace_back(set, Color{0.0f, 0.0f, 0.0f, 0.0f});
}

EmbeddedRaster& SkinRaster::layer(std::size_t index) {
  if (index >= layers_.size()) {
    internal_error("skin \"" + std::string(skin_->name) + "\" has no layer " + std::to_string(index));
  }
  return layers_[index];
}

void SkinRaster::want(float scale) {
  // The same bits as the cache's keys: a scale is "the same" only when it is the same float.
  if (wanted_at_ && std::bit_cast<std::uint32_t>(*wanted_at_) == std::bit_cast<std::uint32_t>(scale)) return;
  for (EmbeddedRaster& layer : layers_) layer.want(scale);
  wanted_at_ = scale;
}

SharedCell<SkinRaster> SkinCache::get(const Skin& skin) {
  for (const auto& [key, raster] : rasters_) {
    if (key == &skin) return raster;
  }
  return rasters_.emplace_back(&skin, SharedCell<SkinRaster>::make(skin)).second;
}

}  // namespace varnel_core
