// Raster sets: one image in several scale variants (1x, 1.5x, 2x), as static data a product
// declares (`constexpr RasterSet kFaceplate{...}`). Immutable; any thread.
#pragma once

#include "varnel_core/geometry.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace varnel_core {

enum class RasterKind : std::uint32_t {
  Embedded = 0,  // variants carry PNG bytes
  Named = 1,     // variants carry a name looked up in the asset store
};

// One scale variant: `png` for an embedded set, `name` for a named one.
struct RasterVariant {
  float scale = 1.0f;
  std::span<const std::uint8_t> png = {};
  std::string_view name = {};
};

struct RasterSet {
  RasterKind kind = RasterKind::Embedded;
  std::span<const RasterVariant> variants = {};
  Size size = {};  // logical size: the pixel size of the 1x variant
};

}  // namespace varnel_core
