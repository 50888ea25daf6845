// Page backgrounds for the compositor: each page's raster set made drawable by its own
// EmbeddedRaster, in the faceplate's fallback colour while unavailable. Main thread.
#pragma once

#include "varnel_core/compositor.hpp"
#include "varnel_core/raster.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace varnel_core {

class PageRasters final : public PageImages {
 public:
  // This thread's asset store's generation.
  std::uint64_t generation() const override;
  void want(const RasterSet& page, float scale) override;
  // From the asset store when `page` is a named set (its pixels go stale with the store).
  PageImage image(const RasterSet& page, float scale) override;

 private:
  // The raster of `page` (by identity; page sets are static data), made on first use.
  EmbeddedRaster& raster_of(const RasterSet& page);

  std::vector<std::pair<const RasterSet*, std::unique_ptr<EmbeddedRaster>>> rasters_;
};

}  // namespace varnel_core
