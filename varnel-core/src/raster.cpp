// PNG decoding through cairo, variant choice and EmbeddedRaster's two-entry cache. Main thread.
#include "varnel_core/raster.hpp"

#include "varnel_core/asset_store.hpp"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace varnel_core {

namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes.data() + reader->offset, length);
  reader->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// Cache entries are keyed by the exact bits of the scale: a scale that prints the same but
// differs in its last bit is another rendering.
bool same_scale(float a, float b) noexcept {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

template <typename Available>
std::optional<std::size_t> preferred_where(std::span<const RasterVariant> variants, float scale, Available available) {
  std::optional<std::size_t> at_least, largest;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const float s = variants[i].scale;
    if (!available(variants[i])) continue;
    // Strict comparisons, so equal scales keep the earlier variant.
    if (s >= scale && (!at_least || s < variants[*at_least].scale)) at_least = i;
    if (!largest || s > variants[*largest].scale) largest = i;
  }
  return at_least ? at_least : largest;
}

std::uint32_t side(float logical, float scale) noexcept {
  const float v = std::round(logical * scale);  // halves away from zero
  if (!(v >= 1.0f)) return 1;                   // also NaN
  if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::uint8_t unit_byte(float v) noexcept {
  const float c = v > 0.0f ? std::min(v, 1.0f) : 0.0f;  // NaN gives 0
  return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

std::uint32_t premultiplied(Color c) noexcept {
  const float a = c.a > 0.0f ? std::min(c.a, 1.0f) : 0.0f;
  return varnel_text::pack_premultiplied(unit_byte(c.r * a), unit_byte(c.g * a), unit_byte(c.b * a), unit_byte(a));
}

PixelBuffer filled(PixelSize size, std::uint32_t word) {
  PixelBuffer buffer(size.width, size.height);
  std::ranges::fill(buffer.words(), word);
  return buffer;
}

// Bicubic, replacing every target pixel. Edges are padded: sampling transparency beyond the
// image would darken and thin the outermost rows and columns of an opaque image.
PixelBuffer resampled(ConstPixelView image, PixelSize size) {
  PixelBuffer out(size.width, size.height);
  Canvas canvas(out.view());
  const float sx = static_cast<float>(size.width) / static_cast<float>(image.width);
  const float sy = static_cast<float>(size.height) / static_cast<float>(image.height);
  const Transform stretch{sx, 0.0f, 0.0f, sy, 0.0f, 0.0f};
  canvas.draw_pixels(image, stretch, 1.0f, BlendMode::Source, Filter::Bicubic, Edge::Pad);
  return out;
}

}  // namespace

Result<PixelBuffer> decode_png(std::span<const std::uint8_t> png) {
  PngReader reader{png};
  SurfacePtr surface(cairo_image_surface_create_from_png_stream(read_png, &reader));
  if (const cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
    return failure(cairo_status_to_string(status));
  }
  const int width = cairo_image_surface_get_width(surface.get());
  const int height = cairo_image_surface_get_height(surface.get());
  if (width <= 0 || height <= 0) return failure("image has no pixels");
  PixelBuffer out(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (cairo_image_surface_get_format(surface.get()) == CAIRO_FORMAT_ARGB32) {
    // Already premultiplied words in our order; only the stride may differ.
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    for (std::uint32_t y = 0; y < out.height(); ++y) {
      std::memcpy(out.view().row(y), data + stride * y, std::size_t{out.width()} * 4);
    }
  } else {
    // Opaque PNGs come back as RGB24 (alpha byte undefined): let cairo convert.
    SurfacePtr target(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out.view().data),
                                                          CAIRO_FORMAT_ARGB32, width, height, width * 4));
    cairo_t* cr = cairo_create(target.get());
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target.get());
  }
  return out;
}

std::optional<std::size_t> preferred_variant(std::span<const RasterVariant> variants, float scale) noexcept {
  return preferred_where(variants, scale, [](const RasterVariant&) { return true; });
}

PixelSize target_size(Size size, float scale) noexcept { return {side(size.width, scale), side(size.height, scale)}; }

EmbeddedRaster::EmbeddedRaster(const RasterSet& source, Color fallback) noexcept
    : source_(&source), fallback_(fallback) {}

void EmbeddedRaster::want(float scale) {
  if (source_->kind != RasterKind::Named) return;
  const std::optional<std::size_t> best = preferred_variant(source_->variants, scale);
  if (best) AssetStore::current().request(source_->variants[*best].name);
}

ConstPixelView EmbeddedRaster::faceplate(float scale) {
  const std::uint64_t generation = AssetStore::current().generation();
  const auto hit = std::ranges::find_if(cache_, [&](const Entry& e) {
    return same_scale(e.scale, scale) && (!e.provisional || e.generation == generation);
  });
  if (hit != cache_.end()) {
    std::rotate(hit, hit + 1, cache_.end());  // now the most recently used
    return cache_.back().pixels.view();
  }
  // A provisional rendering from an older generation is rebuilt, never kept beside the new one.
  std::erase_if(cache_, [&](const Entry& e) { return same_scale(e.scale, scale); });
  cache_.push_back(render(scale));
  if (cache_.size() > kCacheEntries) cache_.erase(cache_.begin());
  return cache_.back().pixels.view();
}

EmbeddedRaster::Entry EmbeddedRaster::render(float scale) {
  AssetStore& store = AssetStore::current();
  const std::span<const RasterVariant> variants = source_->variants;
  const PixelSize size = target_size(source_->size, scale);
  const bool named = source_->kind == RasterKind::Named;

  Entry entry{.pixels = {}, .scale = scale};
  const std::optional<std::size_t> chosen = preferred_where(
      variants, scale, [&](const RasterVariant& v) { return !named || store.loaded(v.name) != nullptr; });
  if (named) {
    // Shown meanwhile: the best image that is loaded, rebuilt when the generation moves.
    if (const std::optional<std::size_t> best = preferred_variant(variants, scale);
        best && store.loaded(variants[*best].name) == nullptr) {
      store.request(variants[*best].name);
      entry.provisional = true;
    }
  }

  if (!chosen) {
    entry.pixels = filled(size, premultiplied(fallback_));
    entry.provisional = true;
  } else if (named) {
    const std::shared_ptr<const PixelBuffer> image = store.loaded(variants[*chosen].name);
    entry.pixels =
        image->width() == size.width && image->height() == size.height ? *image : resampled(image->view(), size);
  } else {
    ++decode_count_;
    Result<PixelBuffer> image = decode_png(variants[*chosen].png);
    if (!image) {
      // Our images are checked when they are generated; should one still be corrupt, the
      // editor shows the fallback colour rather than stopping the host. Decoding again would
      // fail the same way, so the entry is final.
      entry.pixels = filled(size, premultiplied(fallback_));
    } else if (image->width() == size.width && image->height() == size.height) {
      entry.pixels = std::move(*image);
    } else {
      entry.pixels = resampled(image->view(), size);
    }
  }
  entry.generation = store.generation();
  return entry;
}

}  // namespace varnel_core
