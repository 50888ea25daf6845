// Skin rasters: a skin's layer images made drawable, shared between the editor's skin cache and
// the sprite widgets drawing that skin. Main thread.
#pragma once

#include "varnel_core/raster.hpp"
#include "varnel_core/shared_cell.hpp"
#include "varnel_core/skin.hpp"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace varnel_core {

// One EmbeddedRaster per layer of a skin, each transparent while its image is unavailable.
class SkinRaster {
 public:
  // `skin` must outlive the raster (skins are static data).
  explicit SkinRaster(const Skin& skin);

  const Skin& skin() const noexcept { return *skin_; }
  std::size_t layer_count() const noexcept { return layers_.size(); }
  // Stops with an internal error when the skin has no layer `index`: a skin must have the
  // layers its widget draws.
  EmbeddedRaster& layer(std::size_t index);
  // Registers every layer with the asset store at `scale`, unless that is the scale they were
  // last registered at.
  void want(float scale);
  std::optional<float> wanted_at() const noexcept { return wanted_at_; }

 private:
  const Skin* skin_;
  std::vector<EmbeddedRaster> layers_;
  std::optional<float> wanted_at_;
};

// The editor's skin rasters: one shared raster per skin, so controls with the same skin decode
// its images once.
class SkinCache {
 public:
  // The raster of `skin` (the same object, not merely the same name), made on first use.
  // `skin` must outlive the cache.
  SharedCell<SkinRaster> get(const Skin& skin);
  std::size_t size() const noexcept { return rasters_.size(); }

 private:
  std::vector<std::pair<const Skin*, SharedCell<SkinRaster>>> rasters_;
};

}  // namespace varnel_core
