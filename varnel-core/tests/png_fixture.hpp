// Test images: pixel buffers encoded as PNG bytes with cairo, the way the art generator makes
// the embedded images, so decoding is exercised on real PNG files; and skins made of them.
#pragma once

#include "varnel_core/canvas.hpp"
#include "varnel_core/skin.hpp"

#include <cairo.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace varnel_core::png_fixture {

// Encodes `pixels`; with CAIRO_FORMAT_RGB24 the PNG has no alpha channel.
inline std::vector<std::uint8_t> encode(ConstPixelView pixels, cairo_format_t format = CAIRO_FORMAT_ARGB32) {
  std::vector<std::uint32_t> words(pixels.data, pixels.data + pixels.size());
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()), format,
                                          static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                                          static_cast<int>(pixels.width * 4));
  std::vector<std::uint8_t> png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

inline PixelBuffer solid(std::uint32_t width, std::uint32_t height, std::uint32_t word) {
  PixelBuffer buffer(width, height);
  for (std::uint32_t& w : buffer.words()) w = word;
  return buffer;
}

inline std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint32_t word) {
  return encode(solid(width, height, word).view());
}

// A skin whose layers are embedded raster sets made from the given images. Owns everything
// the Skin's spans point to, so it is neither copied nor moved.
class TestSkin {
 public:
  // One layer: its logical size and (scale, image) variants.
  struct Layer {
    Size size;
    std::vector<std::pair<float, PixelBuffer>> variants;
  };
  // A layer with only a 1x variant, logical size = the image's size.
  static Layer one(PixelBuffer image) {
    const Size size{static_cast<float>(image.width()), static_cast<float>(image.height())};
    Layer layer{size, {}};
    layer.variants.emplace_back(1.0f, std::move(image));
    return layer;
  }

  TestSkin(std::string name, std::vector<Layer> layers, float sweep = 0.0f, float step = 0.0f)
      : name_(std::move(name)) {
    std::size_t count = 0;
    for (const Layer& l : layers) count += l.variants.size();
    pngs_.reserve(count);
    variants_.reserve(count);
    sets_.reserve(layers.size());
    for (const Layer& l : layers) {
      const std::size_t first = variants_.size();
      for (const auto& [scale, image] : l.variants) {
        pngs_.push_back(encode(image.view()));
        variants_.push_back(RasterVariant{.scale = scale, .png = pngs_.back()});
      }
      sets_.push_back(RasterSet{.kind = RasterKind::Embedded,
                                .variants = std::span<const RasterVariant>(variants_).subspan(first, l.variants.size()),
                                .size = l.size});
    }
    skin_ = Skin{.name = name_, .layers = sets_, .sweep = sweep, .step = step};
  }
  TestSkin(const TestSkin&) = delete;
  TestSkin& operator=(const TestSkin&) = delete;

  const Skin& skin() const noexcept { return skin_; }

 private:
  std::string name_;
  std::vector<std::vector<std::uint8_t>> pngs_;
  std::vector<RasterVariant> variants_;
  std::vector<RasterSet> sets_;
  Skin skin_;
};

}  // namespace varnel_core::png_fixture
