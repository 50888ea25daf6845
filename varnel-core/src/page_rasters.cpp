// Page backgrounds for the compositor. Main thread.
#include "varnel_core/page_rasters.hpp"

#include "varnel_core/asset_store.hpp"

namespace varnel_core {

std::uint64_t PageRasters::generation() const { return AssetStore::current().generation(); }

void PageRasters::want(const RasterSet& page, float scale) { raster_of(page).want(scale); }

PageImage PageRasters::image(const RasterSet& page, float scale) {
  return PageImage{.pixels = raster_of(page).faceplate(scale), .from_store = page.kind == RasterKind::Named};
}

EmbeddedRaster& PageRasters::raster_of(const RasterSet& page) {
  for (const auto& [set, raster] : rasters_) {
    if (set == &page) return *raster;
  }
  // Owned through a pointer so the pixels handed out stay put while the list grows.
  return *rasters_.emplace_back(&page, std::make_unique<EmbeddedRaster>(page, kFaceplateFallback)).second;
}

}  // namespace varnel_core
