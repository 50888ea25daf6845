/*
 * Checks that PageRasters hands out the same pixels when a page is asked for again at the same
 * scale, and that named pages go from grey to the real image once the asset store has it. The
 * first test decodes a PNG held in memory. The second requests, draws, loads and draws again, so
 * its steps depend on their order.
 */
#include "varnel_core/page_rasters.hpp"

#include "png_fixture.hpp"
#include "varnel_core/asset_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace varnel_core;
using varnel_text::pack_premultiplied;

namespace {

constexpr std::uint32_t kRed = pack_premultiplied(200, 30, 20, 255);
constexpr std::uint32_t kGrey = pack_premultiplied(32, 32, 36, 255);

bool all_pixels(ConstPixelView view, std::uint32_t word) {
  return std::all_of(view.data, view.data + view.size(), [&](std::uint32_t p) { return p == word; });
}

}  // namespace

TEST(PageRastersTest, EmbeddedPagesAreDecodedOncePerScaleAndNeverStale) {
  const auto png = png_fixture::solid_png(6, 4, kRed);
  const RasterVariant variants[] = {{.scale = 1.0f, .png = png}};
  const RasterSet page{.variants = variants, .size = {6, 4}};
  PageRasters pages;
  const PageImage first = pages.image(page, 2.0f);
  EXPECT_FALSE(first.from_store);
  // 6 logical units at scale 2 give 12 pixels.
  EXPECT_EQ(first.pixels.width, 12u);
  EXPECT_TRUE(all_pixels(first.pixels, kRed));
  EXPECT_EQ(pages.image(page, 2.0f).pixels.data, first.pixels.data);  // the same rendering
}

TEST(PageRastersTest, NamedPagesShowTheFaceplateFallbackAndFollowTheStore) {
  // The store belongs to the thread, so a new thread starts with an empty queue and generation 0,
  // which the exact comparisons below need.
  std::thread([] {
    AssetStore& store = AssetStore::current();
    const RasterVariant variants[] = {{.scale = 1.0f, .name = "page/1x"}};
    const RasterSet page{.kind = RasterKind::Named, .variants = variants, .size = {6, 4}};
    const RasterSet other{.kind = RasterKind::Named, .variants = variants, .size = {6, 4}};
    PageRasters pages;
    pages.want(page, 1.0f);
    EXPECT_EQ(store.queue(), (std::vector<std::string>{"page/1x"}));
    const PageImage waiting = pages.image(page, 1.0f);
    EXPECT_TRUE(waiting.from_store);
    EXPECT_TRUE(all_pixels(waiting.pixels, kGrey));
    EXPECT_EQ(pages.generation(), 0u);

    store.load("page/1x", std::make_shared<const PixelBuffer>(png_fixture::solid(6, 4, kRed)));
    // Read before image() is called again: the pages report the store's new generation without
    // having to draw first.
    EXPECT_EQ(pages.generation(), store.generation());
    EXPECT_TRUE(all_pixels(pages.image(page, 1.0f).pixels, kRed));
    EXPECT_TRUE(all_pixels(pages.image(other, 1.0f).pixels, kRed));  // another set, its own raster
  }).join();
}
