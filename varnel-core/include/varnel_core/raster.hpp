// Embedded rasters: PNG decoding, the choice of a raster set's scale variant, and
// EmbeddedRaster, which renders a raster set at any scale and keeps the two most recent
// renderings. Main thread (named images come from that thread's AssetStore).
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/geometry.hpp"
#include "varnel_core/overlay.hpp"
#include "varnel_core/raster_set.hpp"
#include "varnel_core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnel_core {

// What the faceplate and page images show while their image is unavailable.
inline constexpr Color kFaceplateFallback = Color::rgba8(32, 32, 36);

// Decodes PNG bytes into premultiplied pixels in our word order, whatever the PNG's colour
// type. A failure carries the decoder's own message.
Result<PixelBuffer> decode_png(std::span<const std::uint8_t> png);

// The variant to render at `scale`: the one with the smallest scale at least `scale`, else
// the one with the largest scale; ties keep the earlier variant. None without variants.
std::optional<std::size_t> preferred_variant(std::span<const RasterVariant> variants, float scale) noexcept;

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The pixel size of an image of logical `size` at `scale`: each side max(1, round(side x
// scale)), halves away from zero; NaN gives 1 and sizes beyond u32 saturate.
PixelSize target_size(Size size, float scale) noexcept;

// One raster set made drawable at any scale. Keeps the renderings of the two most recently
// used scales, so zooming back and forth between two scales never decodes again.
class EmbeddedRaster final : public RasterSource {
 public:
  struct Entry {
    PixelBuffer pixels;            // premultiplied, the target size for `scale`
    float scale = 0.0f;            // what it was made for, compared bit for bit
    bool provisional = false;      // made while the preferred named image was not loaded
    std::uint64_t generation = 0;  // the asset store's generation when it was made
  };
  static constexpr std::size_t kCacheEntries = 2;

  // `source` must outlive the raster (raster sets are static data). `fallback` (straight
  // RGBA) fills the image while no variant is available or when its PNG cannot be decoded.
  EmbeddedRaster(const RasterSet& source, Color fallback) noexcept;

  Size size() const override { return source_->size; }
  // Asks the asset store for the named image preferred at `scale` unless it is loaded; does
  // nothing for embedded images.
  void want(float scale);
  // The image at `scale`, decoded and resampled on a cache miss. Valid until the next call.
  ConstPixelView faceplate(float scale) override;

  const RasterSet& source() const noexcept { return *source_; }
  // The cache, least recently used first.
  std::span<const Entry> entries() const noexcept { return cache_; }
  // How many PNG images this raster has decoded: one per cache miss on an embedded set.
  std::uint64_t decode_count() const noexcept { return decode_count_; }

 private:
  Entry render(float scale);

  const RasterSet* source_;
  Color fallback_;
  std::vector<Entry> cache_;
  std::uint64_t decode_count_ = 0;
};

}  // namespace varnel_core
