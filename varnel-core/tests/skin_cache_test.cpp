/*
 * Checks SkinRaster, which holds one raster for each layer of a skin, and SkinCache, which shares
 * one SkinRaster among all who ask for the same skin object. Requests and drawing go through the
 * skin's rasters to the single layers, so the tests watch the asset store's queue and the layers'
 * decode counts. Holders borrow the shared raster before they use it.
 */
#include "varnel_core/skin_cache.hpp"

#include "png_fixture.hpp"
#include "varnel_core/asset_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

using namespace varnel_core;
using png_fixture::TestSkin;
using varnel_text::pack_premultiplied;

namespace {

constexpr std::uint32_t kRed = pack_premultiplied(200, 30, 20, 255);

}  // namespace

TEST(SkinRasterTest, HasOneTransparentRasterPerLayer) {
  // Layers without images: each shows its fallback, which must be transparent so a missing
  // image never paints over the faceplate.
  static constexpr RasterSet kBlank[] = {RasterSet{.size = {6, 4}}, RasterSet{.size = {3, 3}}};
  // A constexpr skin that refers to `kBlank` needs that array in static storage, since the address
  // of a local one is not a constant.
  static constexpr Skin kSkin{.name = "blank", .layers = kBlank};
  SkinRaster raster(kSkin);
  EXPECT_EQ(&raster.skin(), &kSkin);
  ASSERT_EQ(raster.layer_count(), 2u);
  EXPECT_EQ(raster.wanted_at(), std::nullopt);
  for (std::size_t i = 0; i < 2; ++i) {
    const ConstPixelView image = raster.layer(i).faceplate(2.0f);
    EXPECT_EQ(image.width, i == 0 ? 12u : 6u);
    EXPECT_TRUE(std::all_of(image.data, image.data + image.size(), [](std::uint32_t p) { return p == 0u; }));
  }
}

TEST(SkinRasterTest, WantRegistersEveryLayerAtANewScale) {
  // A new thread has its own store with an empty queue, so the whole queue can be compared.
  std::thread([] {
    AssetStore& store = AssetStore::current();
    const RasterVariant a[] = {{.scale = 1.0f, .name = "a1"}, {.scale = 2.0f, .name = "a2"}};
    const RasterVariant b[] = {{.scale = 1.0f, .name = "b1"}, {.scale = 2.0f, .name = "b2"}};
    const RasterSet layers[] = {{.kind = RasterKind::Named, .variants = a, .size = {4, 4}},
                                {.kind = RasterKind::Named, .variants = b, .size = {4, 4}}};
    const Skin skin{.name = "named", .layers = layers};
    SkinRaster raster(skin);
    raster.want(2.0f);
    EXPECT_EQ(raster.wanted_at(), 2.0f);
    EXPECT_EQ(store.queue(), (std::vector<std::string>{"a2", "b2"}));
    raster.want(1.0f);
    EXPECT_EQ(raster.wanted_at(), 1.0f);
    // The new scale adds its names behind the earlier ones, in layer order; requests for the old
    // scale are not withdrawn.
    EXPECT_EQ(store.queue(), (std::vector<std::string>{"a2", "b2", "a1", "b1"}));
  }).join();
}

TEST(SkinRasterTest, ALayerTheSkinLacksIsAnInternalError) {
  const TestSkin skin("knob", {TestSkin::one(png_fixture::solid(2, 2, kRed))});
  SkinRaster raster(skin.skin());
  // The skin has one layer, so 1 is the first index out of range.
  EXPECT_DEATH(raster.layer(1), "skin \"knob\" has no layer 1");
}

TEST(SkinCacheTest, HandsOutOneSharedRasterPerSkinObject) {
  const TestSkin knob("knob", {TestSkin::one(png_fixture::solid(4, 4, kRed))});
  const TestSkin same_name("knob", {TestSkin::one(png_fixture::solid(4, 4, kRed))});
  // Declared after the skins and so destroyed before them: its rasters refer to the skin objects
  // themselves.
  SkinCache cache;
  const SharedCell<SkinRaster> first = cache.get(knob.skin());
  const SharedCell<SkinRaster> again = cache.get(knob.skin());
  const SharedCell<SkinRaster> other = cache.get(same_name.skin());
  EXPECT_EQ(cache.size(), 2u);  // skins are told apart by identity, not by name
  {
    // The inner scope ends this borrow before `again` borrows the same raster below.
    auto borrowed = first.try_borrow();
    ASSERT_TRUE(borrowed);
    EXPECT_EQ(&borrowed->skin(), &knob.skin());
    EXPECT_TRUE(again.is_borrowed());  // the same raster
    EXPECT_FALSE(other.is_borrowed());
    // A decode through one holder serves every holder.
    borrowed->layer(0).faceplate(1.0f);
  }
  auto through_again = again.try_borrow();
  EXPECT_EQ(through_again->layer(0).decode_count(), 1u);
  through_again->layer(0).faceplate(1.0f);
  EXPECT_EQ(through_again->layer(0).decode_count(), 1u);
}
