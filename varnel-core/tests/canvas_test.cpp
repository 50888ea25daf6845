#include "varnel_core/canvas.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// A turned image is clipped to the whole-pixel box its non-transparent texels can reach when
// its transparent rim is deep enough, instead of to its own (turned) rectangle; the pixels must
// be those of the clipped drawing. Padding the edge keeps the clip to the rectangle (a padded
// image would cover everything), and with a rim of at least one transparent pixel it samples the
// same texels, so it is the clipped reference. Opaque texels filling all but a rim, a thin bar
// off the centre like a knob's pointer, a small square, and none.
TEST(CanvasTest, TurnedImagesGiveTheClippedPixelsWhateverTheirRim) {
  constexpr std::uint32_t kSize = 24;
  // Texels in [x0, x1) x [y0, y1) opaque or translucent, the rest transparent.
  const auto image_with = [](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    PixelBuffer b(kSize, kSize);
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) {
        const auto a = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 255 : 60 + 8 * x);
        b.view().at(x, y) = pack_premultiplied(static_cast<std::uint8_t>(a * x / kSize), static_cast<std::uint8_t>(a / 2),
                                               static_cast<std::uint8_t>(a * y / kSize), a);
      }
    return b;
  };
  const auto underlay = [] {
    PixelBuffer b(64, 64);
    for (std::uint32_t y = 0; y < 64; ++y)
      for (std::uint32_t x = 0; x < 64; ++x)
        b.view().at(x, y) = pack_premultiplied(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                                               90, 255);
    return b;
  };
  // Turned by `degrees` about the image's centre, scaled, and centred in the target.
  const auto turned = [](float degrees, float scale) {
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a) * scale, s = std::sin(a) * scale;
    return Transform{c, s, -s, c, 32.0f - 12.0f * c + 12.0f * s, 32.0f - 12.0f * s - 12.0f * c};
  };
  struct Turn { float degrees, scale; };
  const Turn kTurns[] = {{10, 1}, {45, 1}, {133, 1}, {-71, 1}, {30, 2}, {30, 0.5f}, {200, 1.5f}};
  struct Content { std::uint32_t x0, y0, x1, y1; };
  std::vector<Content> contents;
  for (const std::uint32_t rim : {1u, 2u, 3u, 4u, 6u}) contents.push_back({rim, rim, kSize - rim, kSize - rim});
  contents.push_back({11, 7, 13, 17});  // a bar below the centre
  contents.push_back({13, 8, 16, 11});  // a small square
  contents.push_back({0, 0, 0, 0});     // none: nothing to draw
  for (const Content& c : contents) {
    const PixelBuffer image = image_with(c.x0, c.y0, c.x1, c.y1);
    for (const Turn& t : kTurns) {
      SCOPED_TRACE(::testing::Message() << "texels " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << ", "
                                        << t.degrees << " degrees, scale " << t.scale);
      for (const Filter filter : {Filter::Bilinear, Filter::Nearest}) {
        PixelBuffer drawn = underlay(), clipped = underlay();
        Canvas(drawn.view()).draw_pixels(image.view(), turned(t.degrees, t.scale), 1.0f, BlendMode::SourceOver, filter);
        Canvas(clipped.view())
            .draw_pixels(image.view(), turned(t.degrees, t.scale), 1.0f, BlendMode::SourceOver, filter, Edge::Pad);
        if (c.x0 == c.x1) {
          EXPECT_EQ(drawn, underlay());
        } else {
          ASSERT_NE(drawn, underlay());
        }
        EXPECT_EQ(drawn, clipped) << "filter " << static_cast<int>(filter);
      }
    }
  }
}

// A knob's pointer: a thin bar on a large transparent square, turned to many angles at the
// zooms the editor uses, in the target and half off its left edge, is drawn clipped to the box
// its texels can reach; the pixels must be
// those cairo paints with no clip at all, but for rounding: cairo fits its fixed-point map to
// pixman's at the centre of the area it composites, which can move a bilinear weight by a step
// (two levels at most on this pointer's edges, over every whole degree). A box that cut the
// pointer would miss whole pixels of it.
TEST(CanvasTest, TurnedPointersStayWithinRoundingOfTheUnclippedPaint) {
  constexpr std::uint32_t kSize = 96;
  PixelBuffer pointer(kSize, kSize);
  for (std::uint32_t y = 10; y < 44; ++y)
    for (std::uint32_t x = 45; x < 51; ++x)
      pointer.view().at(x, y) = pack_premultiplied(static_cast<std::uint8_t>(200 + x), static_cast<std::uint8_t>(4 * y),
                                                   30, static_cast<std::uint8_t>(x == 45 || x == 50 ? 90 : 255));
  const auto underlay = [] {
    PixelBuffer b(240, 240);
    for (std::uint32_t y = 0; y < 240; ++y)
      for (std::uint32_t x = 0; x < 240; ++x)
        b.view().at(x, y) = pack_premultiplied(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90, 255);
    return b;
  };
  const auto surface_over = [](PixelView v) {
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(v.data), CAIRO_FORMAT_ARGB32,
                                               static_cast<int>(v.width), static_cast<int>(v.height),
                                               static_cast<int>(v.width * 4));
  };
  for (const float centre_x : {117.3f, 6.2f}) {
    for (const float scale : {1.0f, 2.0f}) {
      for (int degrees = -150; degrees <= 150; degrees += 7) {
        SCOPED_TRACE(::testing::Message() << degrees << " degrees, scale " << scale << ", centre at x " << centre_x);
        const float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
        const float c = std::cos(a) * scale, s = std::sin(a) * scale;
        const float half = kSize / 2.0f;
        const Transform t{c, s, -s, c, centre_x - half * c + half * s, 119.6f - half * s - half * c};
        PixelBuffer drawn = underlay(), painted = underlay();
        Canvas(drawn.view()).draw_pixels(pointer.view(), t, 1.0f, BlendMode::SourceOver, Filter::Bilinear);

        cairo_surface_t* target = surface_over(painted.view());
        cairo_surface_t* image = surface_over(pointer.view());
        cairo_t* cr = cairo_create(target);
        cairo_matrix_t m;
        cairo_matrix_init(&m, double{t.sx}, double{t.ky}, double{t.kx}, double{t.sy}, double{t.tx}, double{t.ty});
        cairo_set_matrix(cr, &m);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);  // the canvas's bilinear
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
        cairo_surface_destroy(target);

        // Half off the target, the pointer can miss it altogether.
        if (painted != underlay()) {
          ASSERT_NE(drawn, underlay());
        }
        int worst = 0;
        for (std::uint32_t y = 0; y < 240; ++y)
          for (std::uint32_t x = 0; x < 240; ++x)
            for (const int shift : {0, 8, 16, 24}) {
              const int d = static_cast<int>((drawn.view().at(x, y) >> shift) & 0xffu) -
                            static_cast<int>((painted.view().at(x, y) >> shift) & 0xffu);
              worst = std::max(worst, d < 0 ? -d : d);
            }
        EXPECT_LE(worst, 2);
      }
    }
  }
}
