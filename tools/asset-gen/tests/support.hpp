// Pixel access and the font for the art generator's tests.
#pragma once

#include "art.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace asset_gen::test_support {

struct Rgba {
  int r, g, b, a;
};

// Pixel (x, y) of a painter's image, premultiplied, in physical pixels.
inline Rgba pixel(const Painter& p, int x, int y) {
  cairo_surface_flush(p.surface());
  const unsigned char* data = cairo_image_surface_get_data(p.surface());
  const int stride = cairo_image_surface_get_stride(p.surface());
  const std::uint32_t w = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
  return {static_cast<int>(w >> 16 & 0xff), static_cast<int>(w >> 8 & 0xff), static_cast<int>(w & 0xff),
          static_cast<int>(w >> 24)};
}

inline int luminance(const Rgba& c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }

// The largest channel difference between two images of the same size.
inline int max_difference(const Painter& a, const Painter& b) {
  int worst = 0;
  for (int y = 0; y < a.pixel_height(); ++y)
    for (int x = 0; x < a.pixel_width(); ++x) {
      const Rgba p = pixel(a, x, y), q = pixel(b, x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
    }
  return worst;
}

// The vendored Jost face, loaded once.
inline const Font& jost() {
  static const Font font(ASSET_GEN_FONT);
  return font;
}

}  // namespace asset_gen::test_support
