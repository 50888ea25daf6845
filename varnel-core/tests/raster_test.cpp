/*
 * Pins down how one raster set becomes pixels: PNG decoding, the choice of variant, the target
 * size, resampling, caching and the fallback colour. EmbeddedRaster ties these together:
 * faceplate(scale) returns the cached entry for that scale or builds one from the preferred
 * variant, and entries() and decode_count() show which of the two happened. Named sets take their
 * images from the AssetStore instead. An entry built without its preferred image is provisional,
 * and is rebuilt once the store's generation has moved.
 */
#include "varnel_core/raster.hpp"

#include "png_fixture.hpp"
#include "varnel_core/asset_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace varnel_core;
using varnel_text::pack_premultiplied;

namespace {

constexpr std::uint32_t kRed = pack_premultiplied(200, 30, 20, 255);
constexpr std::uint32_t kGreen = pack_premultiplied(20, 190, 40, 255);
constexpr std::uint32_t kBlue = pack_premultiplied(10, 40, 210, 255);
// The same grey as kGreyWord, once as the colour handed to a raster and once as the pixel expected
// from it; change both together.
constexpr Color kGrey = Color::rgba8(32, 32, 36);
constexpr std::uint32_t kGreyWord = pack_premultiplied(32, 32, 36, 255);

// Every pixel of `view` equals `word`.
bool all_pixels(ConstPixelView view, std::uint32_t word) {
  return std::all_of(view.data, view.data + view.size(), [&](std::uint32_t p) { return p == word; });
}

// Keeps the order of entries(), least recently used first, so a comparison checks the eviction
// order as well as the contents.
std::vector<float> cached_scales(const EmbeddedRaster& raster) {
  std::vector<float> scales;
  for (const auto& e : raster.entries()) scales.push_back(e.scale);
  return scales;
}

// A raster set of one logical size with solid 1x, 1.5x and 2x variants in distinct colours.
struct ThreeVariants {
  // The 1.5x size uses integer division, so `w` and `h` must be even for an exact fit: 972 x 700
  // gives 1458 x 1050, and 8 x 6 gives 12 x 9.
  ThreeVariants(std::uint32_t w, std::uint32_t h)
      : png1(png_fixture::solid_png(w, h, kRed)),
        png15(png_fixture::solid_png(w * 3 / 2, h * 3 / 2, kGreen)),
        png2(png_fixture::solid_png(w * 2, h * 2, kBlue)),
        variants{RasterVariant{.scale = 1.0f, .png = png1}, RasterVariant{.scale = 1.5f, .png = png15},
                 RasterVariant{.scale = 2.0f, .png = png2}},
        set{.kind = RasterKind::Embedded,
            .variants = variants,
            .size = {static_cast<float>(w), static_cast<float>(h)}} {}

  // Members are initialised in this order: the PNG bytes must exist before `variants` refers to
  // them, and `variants` before `set` does. A copy would still refer to the original's members, so
  // use the object in place.
  std::vector<std::uint8_t> png1, png15, png2;
  RasterVariant variants[3];
  RasterSet set;
};

}  // namespace

// PNG stores straight alpha, so translucent pixels make a round trip: premultiplied (64, 32, 0) at
// alpha 128 is written as (128, 64, 0) and must be multiplied back to (64, 32, 0). A fully
// transparent pixel must come back as 0.
TEST(RasterTest, DecodesPngsToPremultipliedWordsWhateverTheColourType) {
  struct Case {
    const char* name;
    cairo_format_t format;
    std::vector<std::uint32_t> in;
    std::vector<std::uint32_t> expected;
  };
  const Case kCases[] = {
      {"opaque with alpha channel", CAIRO_FORMAT_ARGB32, {kRed, kGreen, kBlue}, {kRed, kGreen, kBlue}},
      {"translucent", CAIRO_FORMAT_ARGB32,
       {pack_premultiplied(64, 32, 0, 128), 0u, pack_premultiplied(255, 255, 255, 255)},
       {pack_premultiplied(64, 32, 0, 128), 0u, pack_premultiplied(255, 255, 255, 255)}},
      // No alpha channel in the file: the words still come out opaque.
      {"rgb without alpha", CAIRO_FORMAT_RGB24, {0x00C81E14u, 0x0014BE28u, 0x000A28D2u}, {kRed, kGreen, kBlue}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto png = png_fixture::encode(ConstPixelView(c.in.data(), 3, 1), c.format);
    const Result<PixelBuffer> decoded = decode_png(png);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width(), 3u);
    ASSERT_EQ(decoded->height(), 1u);
    EXPECT_EQ(std::vector<std::uint32_t>(decoded->words().begin(), decoded->words().end()), c.expected);
  }
}

TEST(RasterTest, CorruptPngsFailWithTheDecodersMessage) {
  const std::vector<std::uint8_t> good = png_fixture::solid_png(16, 16, kRed);
  std::vector<std::uint8_t> damaged = good;
  // The PNG signature and the IHDR chunk take the first 33 bytes, and the closing IEND chunk the
  // last 12, so the flipped bytes lie between them.
  for (std::size_t i = 40; i < damaged.size() - 20; ++i) damaged[i] ^= 0x5A;  // header intact, data not
  const std::vector<std::uint8_t> kCases[] = {
      {},
      {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'},
      std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
      damaged,
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    const Result<PixelBuffer> decoded = decode_png(kCases[i]);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().empty());
  }
}

TEST(RasterTest, PrefersTheSmallestVariantAtLeastTheScaleElseTheLargest) {
  constexpr RasterVariant kOrdered[] = {{.scale = 1.0f}, {.scale = 1.5f}, {.scale = 2.0f}};
  constexpr RasterVariant kShuffled[] = {{.scale = 2.0f}, {.scale = 1.0f}, {.scale = 1.5f}};
  constexpr RasterVariant kTwins[] = {{.scale = 1.0f}, {.scale = 2.0f}, {.scale = 2.0f}, {.scale = 1.0f}};
  struct Case {
    std::span<const RasterVariant> variants;
    float scale;
    std::optional<std::size_t> expected;
  };
  // The expected value is an index into the list as given, not a rank by scale: at 1.25 the
  // shuffled list answers 2, where 1.5 stands. Among equal scales the first wins, so the twins
  // give 1 for both 1.5 and 4.0. No scale compares as at least NaN, which leaves the largest. An
  // empty list has no answer.
  const Case kCases[] = {
      {kOrdered, 1.0f, 0},    {kOrdered, 1.25f, 1},   {kOrdered, 2.0f, 2},  {kOrdered, 3.0f, 2},
      {kOrdered, 0.75f, 0},   {kOrdered, 1.5f, 1},    {kOrdered, 1.75f, 2}, {kOrdered, NAN, 2},
      {kShuffled, 1.25f, 2},  {kShuffled, 3.0f, 0},   {kShuffled, 0.5f, 1},
      {kTwins, 1.5f, 1},      {kTwins, 0.5f, 0},      {kTwins, 4.0f, 1},
      {{}, 1.0f, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.variants.size() << " variants at " << c.scale);
    EXPECT_EQ(preferred_variant(c.variants, c.scale), c.expected);
  }
}

TEST(RasterTest, TargetSizeRoundsHalfAwayFromZeroAndIsNeverEmpty) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    Size size;
    float scale;
    PixelSize expected;
  };
  // 3 x 5 at 0.5 is 1.5 x 2.5 and must become 2 x 3; rounding halves to even would give 2 x 2.
  // Zero, negative and NaN scales end at one pixel a side, and a product too large for 32 bits
  // stops at the maximum instead of wrapping.
  const Case kCases[] = {
      {{972, 700}, 1.25f, {1215, 875}}, {{972, 700}, 3.0f, {2916, 2100}}, {{3, 5}, 0.5f, {2, 3}},
      {{64, 64}, 0.75f, {48, 48}},      {{10, 10}, 0.0f, {1, 1}},          {{10, 10}, -2.0f, {1, 1}},
      {{10, 10}, NAN, {1, 1}},          {{10, 10}, 1e30f, {kMax, kMax}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " at " << c.scale);
    EXPECT_EQ(target_size(c.size, c.scale), c.expected);
  }
}

TEST(RasterTest, RendersThePreferredVariantResampledToTheTargetSize) {
  const ThreeVariants faceplate(972, 700);
  struct Case {
    float scale;
    PixelSize size;
    std::uint32_t color;  // which variant was drawn
  };
  const Case kCases[] = {
      {1.0f, {972, 700}, kRed},      // 1x as decoded
      {1.25f, {1215, 875}, kGreen},  // 1.5x down
      {2.0f, {1944, 1400}, kBlue},   // 2x as decoded
      {3.0f, {2916, 2100}, kBlue},   // the largest, up
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scale);
    // A fresh raster for each case, so a decode count of 1 shows that the other two variants were
    // left undecoded.
    EmbeddedRaster raster(faceplate.set, kGrey);
    const ConstPixelView image = raster.faceplate(c.scale);
    EXPECT_EQ((PixelSize{image.width, image.height}), c.size);
    // Edges included: resampling must neither darken nor thin the outermost pixels.
    EXPECT_TRUE(all_pixels(image, c.color));
    EXPECT_EQ(raster.decode_count(), 1u);
    EXPECT_EQ(raster.size(), (Size{972, 700}));
  }
}

TEST(RasterTest, ResamplingStretchesTheWholeImage) {
  // Left half red, right half blue: a crop or a misplaced stretch would lose one colour at
  // an edge.
  PixelBuffer halves(4, 2);
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) halves.view().at(x, y) = x < 2 ? kRed : kBlue;
  const auto png = png_fixture::encode(halves.view());
  const RasterVariant variants[] = {{.scale = 1.0f, .png = png}};
  const RasterSet set{.variants = variants, .size = {4, 2}};
  EmbeddedRaster raster(set, kGrey);
  // 4 x 2 becomes 12 x 6. Only the outermost columns are compared, because resampling may blend
  // the two colours where they meet.
  const ConstPixelView up = raster.faceplate(3.0f);
  ASSERT_EQ(up.width, 12u);
  ASSERT_EQ(up.height, 6u);
  for (std::uint32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(up.at(0, y), kRed) << y;
    EXPECT_EQ(up.at(11, y), kBlue) << y;
  }
}

TEST(RasterTest, KeepsTheTwoMostRecentScalesAndEvictsTheOldest) {
  const ThreeVariants set(8, 6);
  EmbeddedRaster raster(set.set, kGrey);
  const float kAfterOne = std::nextafter(1.0f, 2.0f);  // prints as 1, is another scale
  struct Step {
    float scale;
    std::uint64_t decodes;        // total so far
    std::vector<float> cached;    // least recently used first
  };
  // The steps share one raster and build on each other. The third asks for 1 again: the total
  // stays at 2, but 1 moves to the back. The fourth does the same for 2, which leaves 1 as the
  // oldest, so 1.5 pushes it out and the next request for 1 has to decode again, making 4. The
  // last step shows that scales are matched exactly, not within a tolerance.
  const Step kSteps[] = {
      {1.0f, 1, {1.0f}},
      {2.0f, 2, {1.0f, 2.0f}},
      {1.0f, 2, {2.0f, 1.0f}},
      {2.0f, 2, {1.0f, 2.0f}},
      {1.5f, 3, {2.0f, 1.5f}},  // evicts scale 1
      {1.0f, 4, {1.5f, 1.0f}},
      {kAfterOne, 5, {1.0f, kAfterOne}},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.scale);
    const ConstPixelView image = raster.faceplate(s.scale);
    EXPECT_EQ(raster.decode_count(), s.decodes);
    EXPECT_EQ(cached_scales(raster), s.cached);
    // The returned view points at the pixels of the entry just used, which is last in the list
    // whether it was found or newly built.
    EXPECT_EQ(image.data, raster.entries().back().pixels.view().data);
    for (const auto& e : raster.entries()) EXPECT_FALSE(e.provisional);
  }
}

TEST(RasterTest, WithoutAnImageShowsTheFallbackColourProvisionally) {
  struct Case {
    Color fallback;
    std::uint32_t expected;
  };
  // A fallback is given with straight alpha and drawn premultiplied: red 255 at alpha 128 becomes
  // 255 * 128 / 255 = 128.
  const Case kCases[] = {
      {kGrey, kGreyWord},
      {Color{0.0f, 0.0f, 0.0f, 0.0f}, 0u},
      {Color::rgba8(255, 0, 0, 128), pack_premultiplied(128, 0, 0, 128)},
  };
  // No variants at all, so there is nothing to decode and the fallback fills the whole target: 10
  // x 4 at 1.5 is 15 x 6.
  const RasterSet empty{.size = {10, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EmbeddedRaster raster(empty, c.fallback);
    const ConstPixelView image = raster.faceplate(1.5f);
    EXPECT_EQ((PixelSize{image.width, image.height}), (PixelSize{15, 6}));
    EXPECT_TRUE(all_pixels(image, c.expected));
    ASSERT_EQ(raster.entries().size(), 1u);
    EXPECT_TRUE(raster.entries()[0].provisional);
    // Same generation: the provisional entry is reused, not rebuilt.
    EXPECT_EQ(raster.faceplate(1.5f).data, image.data);
    EXPECT_EQ(raster.decode_count(), 0u);
  }
}

TEST(RasterTest, ACorruptEmbeddedImageShowsTheFallbackColourOnce) {
  // Starts like a PNG signature but breaks off into other bytes, so the decoder has to reject it.
  const std::vector<std::uint8_t> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const RasterVariant variants[] = {{.scale = 1.0f, .png = garbage}};
  const RasterSet set{.variants = variants, .size = {5, 5}};
  EmbeddedRaster raster(set, kGrey);
  EXPECT_TRUE(all_pixels(raster.faceplate(2.0f), kGreyWord));
  EXPECT_TRUE(all_pixels(raster.faceplate(2.0f), kGreyWord));
  EXPECT_EQ(raster.decode_count(), 1u);  // decoding again would fail the same way
  // Final, unlike the entry of a set without variants: a failed decode is not waiting for anything
  // to arrive.
  EXPECT_FALSE(raster.entries()[0].provisional);
}

TEST(RasterTest, EmbeddedSetsAskTheAssetStoreForNothing) {
  const ThreeVariants set(8, 6);
  EmbeddedRaster raster(set.set, kGrey);
  // Earlier tests on this thread may have left requests in the queue, so its length is compared
  // with the length before, not with 0.
  const std::size_t queued = AssetStore::current().queue().size();
  raster.want(2.0f);
  raster.faceplate(2.0f);
  EXPECT_EQ(AssetStore::current().queue().size(), queued);
}

// Named images: the test thread's store is shared with other tests, so names are unique to
// each test and the checks compare generations only with each other.
class RasterNamedTest : public ::testing::Test {
 protected:
  static std::shared_ptr<const PixelBuffer> image(std::uint32_t w, std::uint32_t h, std::uint32_t word) {
    return std::make_shared<const PixelBuffer>(png_fixture::solid(w, h, word));
  }
  AssetStore& store = AssetStore::current();
};

TEST_F(RasterNamedTest, WantRequestsOnlyThePreferredUnloadedName) {
  const RasterVariant variants[] = {{.scale = 1.0f, .name = "want/1x"}, {.scale = 2.0f, .name = "want/2x"}};
  const RasterSet set{.kind = RasterKind::Named, .variants = variants, .size = {4, 4}};
  EmbeddedRaster raster(set, kGrey);
  // No variant has scale 1.5, so the smallest one above it, 2x, is preferred and is the only name
  // asked for.
  raster.want(1.5f);
  EXPECT_TRUE(store.is_requested("want/2x"));
  EXPECT_FALSE(store.is_requested("want/1x"));
  // An image may be loaded without having been requested; that makes 1x available before it is
  // first wanted.
  store.load("want/1x", image(4, 4, kRed));
  raster.want(1.0f);
  EXPECT_FALSE(store.is_requested("want/1x"));  // loaded already
}

TEST_F(RasterNamedTest, ProvisionalEntriesAreRebuiltWhenTheGenerationMoves) {
  const RasterVariant variants[] = {{.scale = 1.0f, .name = "prov/1x"}, {.scale = 2.0f, .name = "prov/2x"}};
  // Logical 4 x 4, so at scale 2 the target is 8 x 8: the 1x image below has to be stretched,
  // while the 2x image fits exactly.
  const RasterSet set{.kind = RasterKind::Named, .variants = variants, .size = {4, 4}};
  EmbeddedRaster raster(set, kGrey);

  // Nothing loaded: the fallback colour, and the preferred image is asked for.
  ConstPixelView shown = raster.faceplate(2.0f);
  EXPECT_TRUE(all_pixels(shown, kGreyWord));
  EXPECT_EQ(shown.width, 8u);
  EXPECT_TRUE(raster.entries().back().provisional);
  EXPECT_EQ(raster.entries().back().generation, store.generation());
  ASSERT_FALSE(store.queue().empty());
  // Only the newest request is checked, because the shared queue may hold names from other tests.
  EXPECT_EQ(store.queue().back(), "prov/2x");
  EXPECT_EQ(raster.faceplate(2.0f).data, shown.data);  // unchanged generation: kept

  // Only the 1x image arrives: it is stretched, still provisional.
  store.load("prov/1x", image(4, 4, kRed));
  shown = raster.faceplate(2.0f);
  EXPECT_TRUE(all_pixels(shown, kRed));
  EXPECT_EQ(shown.width, 8u);
  EXPECT_TRUE(raster.entries().back().provisional);
  EXPECT_EQ(raster.entries().size(), 1u);  // the stale entry was replaced, not kept beside

  // The preferred image arrives: taken as it is and final.
  store.load("prov/2x", image(8, 8, kBlue));
  shown = raster.faceplate(2.0f);
  EXPECT_TRUE(all_pixels(shown, kBlue));
  EXPECT_FALSE(raster.entries().back().provisional);

  // A final entry survives later generations.
  store.load("prov/2x", image(8, 8, kGreen));
  // Loading green under the same name does not reach the finished entry: the view keeps its
  // address and stays blue.
  EXPECT_EQ(raster.faceplate(2.0f).data, shown.data);
  EXPECT_TRUE(all_pixels(shown, kBlue));
  // Images from the store arrive as pixels, so none of these rebuilds counts as a decode.
  EXPECT_EQ(raster.decode_count(), 0u);
}
