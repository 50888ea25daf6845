// The faceplate's embedded art: every raster set carries the PNG files asset-gen drew, at the
// three scales and the right pixel sizes, and each skin frame shows what its widget expects.
#include "tessik/faceplate.hpp"

#include "varnel_core/raster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fp = tessik::faceplate;
using varnel_core::RasterSet;

namespace {

// Each embedded raster set with the stem of the files it was made from.
struct Art {
  const RasterSet* set;
  const char* stem;
};
const Art kArt[] = {
    {&fp::FACEPLATE, "faceplate"},
    {&fp::skins::KNOB.layers[0], "knob_pointer"},
    {&fp::skins::KNOB.layers[1], "knob_body_0"},
    {&fp::skins::KNOB.layers[2], "knob_body_1"},
    {&fp::skins::KNOB.layers[3], "knob_body_2"},
    {&fp::skins::KNOB.layers[4], "knob_body_3"},
    {&fp::skins::KNOB.layers[5], "knob_body_4"},
    {&fp::skins::KNOB.layers[6], "knob_body_5"},
    {&fp::skins::BUTTON.layers[0], "button_unlit"},
    {&fp::skins::BUTTON.layers[1], "button_lit"},
    {&fp::skins::TOGGLE2.layers[0], "toggle_down"},
    {&fp::skins::TOGGLE2.layers[1], "toggle_up"},
    {&fp::skins::TOGGLE3.layers[0], "toggle_down"},
    {&fp::skins::TOGGLE3.layers[1], "toggle_middle"},
    {&fp::skins::TOGGLE3.layers[2], "toggle_up"},
};
constexpr float kScales[] = {1.0f, 1.5f, 2.0f};
constexpr const char* kSuffixes[] = {"100", "150", "200"};

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t big_endian(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The decoded image of `set` at its 1x variant.
varnel_core::PixelBuffer decoded(const RasterSet& set) {
  auto image = varnel_core::decode_png(set.variants[0].png);
  EXPECT_TRUE(image) << image.error();
  return image ? std::move(*image) : varnel_core::PixelBuffer();
}

std::uint8_t alpha(const varnel_core::PixelBuffer& image, std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint8_t>(image.view().at(x, y) >> 24);
}

}  // namespace

TEST(TessikArtTest, SkinsHaveTheFramesTheirWidgetsNeed) {
  EXPECT_EQ(fp::skins::KNOB.name, "knob");
  EXPECT_EQ(fp::skins::KNOB.layers.size(), 7u);
  EXPECT_EQ(fp::skins::KNOB.sweep, 270.0f);
  EXPECT_EQ(fp::skins::KNOB.step, 15.0f);
  EXPECT_EQ(fp::skins::BUTTON.layers.size(), 2u);
  EXPECT_EQ(fp::skins::TOGGLE2.layers.size(), 2u);
  EXPECT_EQ(fp::skins::TOGGLE3.layers.size(), 3u);
  // The three-way switch's end positions are the two-way switch's images, not copies.
  EXPECT_EQ(fp::skins::TOGGLE3.layers[0].variants[0].png.data(), fp::skins::TOGGLE2.layers[0].variants[0].png.data());
  EXPECT_EQ(fp::skins::TOGGLE3.layers[2].variants[0].png.data(), fp::skins::TOGGLE2.layers[1].variants[0].png.data());
}

TEST(TessikArtTest, EveryImageIsAnEmbeddedPngAtThreeScalesOfItsSize) {
  constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const Art& art : kArt) {
    SCOPED_TRACE(art.stem);
    EXPECT_EQ(art.set->kind, varnel_core::RasterKind::Embedded);
    ASSERT_EQ(art.set->variants.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& v = art.set->variants[i];
      EXPECT_EQ(v.scale, kScales[i]);
      ASSERT_GT(v.png.size(), 33u);
      EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), v.png.begin()));
      // IHDR: width and height, then 8 bits per channel, colour type 6 (RGBA).
      EXPECT_EQ(big_endian(v.png, 16), static_cast<std::uint32_t>(std::lround(art.set->size.width * kScales[i])));
      EXPECT_EQ(big_endian(v.png, 20), static_cast<std::uint32_t>(std::lround(art.set->size.height * kScales[i])));
      EXPECT_EQ(v.png[24], 8);
      EXPECT_EQ(v.png[25], 6);
    }
  }
  EXPECT_EQ(fp::FACEPLATE.size, (varnel_core::Size{972, 700}));
  EXPECT_EQ(fp::skins::KNOB.layers[3].size, (varnel_core::Size{64, 64}));
  EXPECT_EQ(fp::skins::BUTTON.layers[1].size, (varnel_core::Size{30, 30}));
  EXPECT_EQ(fp::skins::TOGGLE3.layers[1].size, (varnel_core::Size{46, 46}));
}

TEST(TessikArtTest, EmbeddedBytesAreTheDrawnFiles) {
  for (const Art& art : kArt) {
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string path = std::string(TESSIK_ART_DIR) + "/" + art.stem + "_" + kSuffixes[i] + ".png";
      SCOPED_TRACE(path);
      const std::vector<std::uint8_t> file = read_file(path);
      ASSERT_FALSE(file.empty());
      const auto png = art.set->variants[i].png;
      EXPECT_TRUE(std::equal(png.begin(), png.end(), file.begin(), file.end()));
    }
  }
}

TEST(TessikArtTest, EveryVariantDecodes) {
  for (const Art& art : kArt) {
    for (const auto& v : art.set->variants) {
      SCOPED_TRACE(std::string(art.stem) + " at " + std::to_string(v.scale));
      auto image = varnel_core::decode_png(v.png);
      ASSERT_TRUE(image) << image.error();
      EXPECT_EQ(image->width(), static_cast<std::uint32_t>(std::lround(art.set->size.width * v.scale)));
    }
  }
}

TEST(TessikArtTest, FramesShowTheirRoles) {
  // The pointer points straight up from the centre, on a transparent layer.
  const auto pointer = decoded(fp::skins::KNOB.layers[0]);
  EXPECT_GT(alpha(pointer, 32, 22), 200);
  EXPECT_EQ(alpha(pointer, 32, 42), 0);
  EXPECT_EQ(alpha(pointer, 10, 32), 0);
  // Knob bodies are opaque in the middle, transparent in the corners, and no two alike.
  std::vector<varnel_core::PixelBuffer> bodies;
  for (std::size_t i = 1; i < 7; ++i) {
    bodies.push_back(decoded(fp::skins::KNOB.layers[i]));
    EXPECT_EQ(alpha(bodies.back(), 32, 32), 255);
    EXPECT_EQ(alpha(bodies.back(), 1, 1), 0);
  }
  for (std::size_t i = 0; i < bodies.size(); ++i)
    for (std::size_t j = i + 1; j < bodies.size(); ++j) EXPECT_FALSE(bodies[i] == bodies[j]) << i << " " << j;
  // The lit key's lamp is orange-bright; the unlit one is dark.
  const auto red = [](const varnel_core::PixelBuffer& b) { return (b.view().at(15, 15) >> 16) & 0xff; };
  EXPECT_GT(red(decoded(fp::skins::BUTTON.layers[1])), 200u);
  EXPECT_LT(red(decoded(fp::skins::BUTTON.layers[0])), 120u);
  // Switch frames: the lever's ball is below the centre, at it, above it.
  const auto down = decoded(fp::skins::TOGGLE3.layers[0]);
  const auto middle = decoded(fp::skins::TOGGLE3.layers[1]);
  const auto up = decoded(fp::skins::TOGGLE3.layers[2]);
  EXPECT_EQ(alpha(down, 23, 41), 255);
  EXPECT_EQ(alpha(down, 23, 5), 0);
  EXPECT_EQ(alpha(up, 23, 5), 255);
  EXPECT_EQ(alpha(up, 23, 41), 0);
  EXPECT_EQ(alpha(middle, 23, 23), 255);
  EXPECT_EQ(alpha(middle, 23, 5), 0);
  EXPECT_EQ(alpha(middle, 23, 41), 0);
  // The faceplate is opaque everywhere.
  const auto plate = decoded(fp::FACEPLATE);
  for (const std::uint32_t word : plate.words()) ASSERT_EQ(word >> 24, 0xffu);
}
