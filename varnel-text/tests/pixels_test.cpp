#include "varnel_text/pixels.hpp"

#include <gtest/gtest.h>

#include <cstring>

using namespace varnel_text;

// The word order must be the rasteriser's: bytes B, G, R, A in memory on this machine.
TEST(PixelsTest, PackedWordsLayOutBytesAsTheRasteriserExpects) {
  const std::uint32_t px = pack_premultiplied(0x11, 0x22, 0x33, 0x44);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &px, 4);
  EXPECT_EQ(bytes[0], 0x33);
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_EQ(bytes[2], 0x11);
  EXPECT_EQ(bytes[3], 0x44);
  EXPECT_EQ(red_of(px), 0x11);
  EXPECT_EQ(alpha_of(px), 0x44);
}

TEST(PixelsTest, ReshapeNeverShrinksStorage) {
  PixelBuffer b(10, 10);
  b.view().at(9, 9) = 7;
  b.reshape(2, 3);
  EXPECT_EQ(b.view().size(), 6u);
  EXPECT_GE(b.words().size(), 100u);
  b.reshape(10, 10);
  EXPECT_EQ(b.view().at(9, 9), 7u);
}
