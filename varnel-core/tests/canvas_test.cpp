#include "varnel_core/canvas.hpp"

#include <gtest/gtest.h>

using namespace varnel_core;
using varnel_text::pack_premultiplied;

TEST(CanvasTest, FillsPixelAlignedRectanglesExactlyAndPremultiplies) {
  PixelBuffer buffer(4, 4);
  {
    Canvas canvas(buffer.view());
    canvas.fill_rect({1, 1, 2, 2}, Color::rgba8(255, 0, 0, 128), Transform{});
  }
  const auto v = buffer.view();
  EXPECT_EQ(v.at(0, 0), 0u);
  EXPECT_EQ(v.at(1, 1), pack_premultiplied(128, 0, 0, 128));
  EXPECT_EQ(v.at(2, 2), pack_premultiplied(128, 0, 0, 128));
  EXPECT_EQ(v.at(3, 3), 0u);
}

TEST(CanvasTest, TransformsScaleShapesAndStrokeWidths) {
  PixelBuffer buffer(8, 8);
  {
    Canvas canvas(buffer.view());
    Path p;
    p.move_to(0, 2).line_to(4, 2);
    // A 1-unit stroke at scale 2 covers two full pixel rows.
    canvas.stroke_path(p, Color::rgba8(0, 0, 255), Stroke{.width = 1.0f}, Transform::scale_translate(2, 0, 0));
  }
  const auto v = buffer.view();
  for (std::uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(v.at(x, 3), pack_premultiplied(0, 0, 255, 255)) << x;
    EXPECT_EQ(v.at(x, 4), pack_premultiplied(0, 0, 255, 255)) << x;
    EXPECT_EQ(v.at(x, 2), 0u) << x;
    EXPECT_EQ(v.at(x, 5), 0u) << x;
  }
}

TEST(CanvasTest, DrawsPixelsThroughATransformWithOpacityAndMode) {
  PixelBuffer src(2, 2);
  for (auto& w : src.words()) w = pack_premultiplied(200, 100, 50, 255);
  PixelBuffer dst(4, 4);
  for (auto& w : dst.words()) w = pack_premultiplied(0, 0, 100, 255);
  {
    Canvas canvas(dst.view());
    canvas.draw_pixels(src.view(), Transform::scale_translate(1, 2, 2), 1.0f, BlendMode::Source, Filter::Nearest);
    canvas.draw_pixels(src.view(), Transform::scale_translate(1, 0, 0), 0.5f, BlendMode::SourceOver, Filter::Nearest);
  }
  const auto v = dst.view();
  EXPECT_EQ(v.at(3, 3), pack_premultiplied(200, 100, 50, 255));
  EXPECT_EQ(v.at(1, 3), pack_premultiplied(0, 0, 100, 255));  // outside both copies
  const std::uint32_t half = v.at(0, 0);
  EXPECT_NEAR(varnel_text::red_of(half), 100, 1);
  EXPECT_NEAR(varnel_text::blue_of(half), 75, 1);
  EXPECT_EQ(varnel_text::alpha_of(half), 255);
}

TEST(CanvasTest, ClipLimitsLaterPaints) {
  PixelBuffer buffer(4, 1);
  {
    Canvas canvas(buffer.view());
    canvas.clip_pixels(1, 0, 2, 1);
    canvas.fill_rect({0, 0, 4, 1}, Color::rgba8(255, 255, 255), Transform{});
  }
  const auto v = buffer.view();
  EXPECT_EQ(v.at(0, 0), 0u);
  EXPECT_EQ(v.at(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(v.at(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(v.at(3, 0), 0u);
}

TEST(CanvasTest, CirclesAreRound) {
  PixelBuffer buffer(40, 40);
  {
    Canvas canvas(buffer.view());
    Path p;
    p.circle(20, 20, 15);
    canvas.fill_path(p, Color::rgba8(255, 255, 255), Transform{});
  }
  const auto v = buffer.view();
  EXPECT_EQ(v.at(20, 20), 0xFFFFFFFFu);
  EXPECT_EQ(v.at(20, 6), 0xFFFFFFFFu);   // just inside the top
  EXPECT_EQ(v.at(20, 3), 0u);            // outside
  EXPECT_EQ(v.at(29, 29), 0xFFFFFFFFu);  // 13.4 from the centre along the diagonal
  EXPECT_EQ(v.at(32, 32), 0u);           // 17.7 from the centre
}

TEST(CanvasTest, PaddedEdgesKeepAStretchedOpaqueImageOpaqueToItsBorder) {
  PixelBuffer src(4, 4);
  for (auto& w : src.words()) w = pack_premultiplied(200, 100, 50, 255);
  struct Case {
    Edge edge;
    bool border_opaque;
  };
  for (const Case c : {Case{Edge::Pad, true}, Case{Edge::Transparent, false}}) {
    SCOPED_TRACE(static_cast<int>(c.edge));
    PixelBuffer dst(10, 10);
    {
      Canvas canvas(dst.view());
      canvas.draw_pixels(src.view(), Transform::scale_translate(2.5f, 0, 0), 1.0f, BlendMode::Source, Filter::Bicubic,
                         c.edge);
    }
    EXPECT_EQ(dst.view().at(5, 5), pack_premultiplied(200, 100, 50, 255));
    EXPECT_EQ(dst.view().at(0, 0) == pack_premultiplied(200, 100, 50, 255), c.border_opaque);
  }
}

TEST(CanvasTest, FillsAPathWithAPlacedImage) {
  // A 2 x 1 image (red, blue) placed at (1, 0) and stretched 2x: red covers x 1..3, blue 3..5.
  PixelBuffer src(2, 1);
  src.view().at(0, 0) = pack_premultiplied(255, 0, 0, 255);
  src.view().at(1, 0) = pack_premultiplied(0, 0, 255, 255);
  PixelBuffer dst(8, 2);
  {
    Canvas canvas(dst.view());
    Path p;
    p.rect({2, 0, 4, 1});  // the path, not the image, bounds the fill
    canvas.fill_path_with_pixels(p, Transform::scale_translate(1, 0, 1), src.view(), Transform{2, 0, 0, 2, 1, 0},
                                 Filter::Nearest);
  }
  const auto v = dst.view();
  const std::uint32_t expected[] = {0, 0, pack_premultiplied(255, 0, 0, 255), pack_premultiplied(0, 0, 255, 255),
                                    pack_premultiplied(0, 0, 255, 255), 0, 0, 0};
  for (std::uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(v.at(x, 1), expected[x]) << x;
    EXPECT_EQ(v.at(x, 0), 0u) << x;
  }
}
