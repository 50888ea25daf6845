#include "varnel/drop_down_field.hpp"

#include "varnel/theme.hpp"
#include "varnel_core/widgets.hpp"

#include <gtest/gtest.h>

using namespace varnel;
using varnel_core::ControlState;
using varnel_core::PixelBuffer;
using varnel_core::Rect;
using varnel_core::Transform;
using varnel_text::pack_premultiplied;

namespace {

const Rect kRect{2, 2, 76, 18};
const Transform kScale2 = Transform::scale_translate(2.0f, 0.0f, 0.0f);

class DropDownFieldTest : public ::testing::Test {
 protected:
  PixelBuffer render(const std::vector<std::string>& labels, ControlState state, const Rect& rect = kRect) const {
    PixelBuffer target(160, 48);
    DropDownField field(labels, lettering);
    field.draw(target.view(), rect, kScale2, state);
    return target;
  }
  // The field box alone, in the theme's colours.
  PixelBuffer empty_box(ControlState state, const Rect& rect = kRect) const {
    return render({}, state, rect);
  }
  Lettering lettering = Lettering::shared();
};

ControlState at(float value, std::uint16_t positions, bool hovered = false) {
  ControlState s;
  s.value = value;
  s.positions = positions;
  s.hovered = hovered;
  return s;
}

}  // namespace

TEST_F(DropDownFieldTest, BoxTakesThemeColoursAndAnOpaqueHoverBlend) {
  // Inside the box, left of the label: colour 0, or colour 5 over colour 0 made opaque:
  // (255 x 18 + 24 x 237 + 127) / 255 = 40, and 43 for blue.
  EXPECT_EQ(render({"Low"}, at(0, 1)).view().at(8, 20), pack_premultiplied(24, 24, 27, 255));
  EXPECT_EQ(render({"Low"}, at(0, 1, true)).view().at(8, 20), pack_premultiplied(40, 40, 43, 255));
  Theme custom;
  custom.colours[0] = {0, 100, 200, 255};
  custom.colours[5] = {255, 0, 0, 128};
  theme::with(custom, [&] {
    EXPECT_EQ(render({"Low"}, at(0, 1)).view().at(8, 20), pack_premultiplied(0, 100, 200, 255));
    // (255 x 128 + 0 + 127) / 255 = 128; (100 x 127 + 127) / 255 = 50; (200 x 127 + 127) / 255 = 100
    EXPECT_EQ(render({"Low"}, at(0, 1, true)).view().at(8, 20), pack_premultiplied(128, 50, 100, 255));
  });
}

TEST_F(DropDownFieldTest, LabelIsTheNearestPosition) {
  const std::vector<std::string> labels = {"Off", "Low", "High"};
  const PixelBuffer off = render(labels, at(0, 3)), low = render(labels, at(0.5f, 3)), high = render(labels, at(1, 3));
  EXPECT_FALSE(off == low);
  EXPECT_FALSE(low == high);
  struct Case { float value; std::uint16_t positions; const PixelBuffer* shows; };
  const Case kCases[] = {
      {0.24f, 3, &off}, {0.25f, 3, &low},  // 0.5 of a step rounds away from zero
      {0.74f, 3, &low}, {0.75f, 3, &high}, {1.7f, 3, &high}, {-1.0f, 3, &off},
      {1.0f, 0, &off},  {1.0f, 1, &off},   // 0 positions count as 1
      {0.5f, 5, &high}, {0.3f, 5, &low},   // 5 positions: 0.5 is position 2, 0.3 is 1
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.value << " of " << c.positions);
    EXPECT_TRUE(render(labels, at(c.value, c.positions)) == *c.shows);
  }
}

TEST_F(DropDownFieldTest, ValueBeyondItsLabelsShowsAnEmptyBox) {
  const std::vector<std::string> labels = {"Off", "Low", "High"};
  EXPECT_TRUE(render(labels, at(1.0f, 5)) == empty_box(at(1.0f, 5)));
  EXPECT_FALSE(render(labels, at(0.5f, 5)) == empty_box(at(0.5f, 5)));
}

// The label is the field box plus the text at x + 6 on the vertically centred baseline,
// clipped at the chevron's box (16 units here).
TEST_F(DropDownFieldTest, LabelSitsCentredAndStopsBeforeTheChevron) {
  const std::string label = "Separate stereo with range";
  const PixelBuffer drawn = render({label}, at(0, 1));
  PixelBuffer expected = empty_box(at(0, 1));
  const varnel_text::LineMetrics m = lettering.line_metrics(11.0f);
  lettering.draw_clipped(expected.view(), label, varnel_text::Rgba{237 / 255.0f, 237 / 255.0f, 237 / 255.0f, 1.0f}, 11.0f,
                         kScale2, kRect.x + 6, kRect.y + 9 + (m.ascent + m.descent) / 2,
                         varnel_text::ClipEdges{2, 2, 2 + 76 - 16, 20});
  EXPECT_TRUE(drawn == expected);
  // From the chevron's box on, the field looks as if it had no label.
  const PixelBuffer box = empty_box(at(0, 1));
  std::uint32_t text_pixels_before_chevron = 0;
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 160; ++x) {
      if (x >= (2 + 76 - 16) * 2) {
        ASSERT_EQ(drawn.view().at(x, y), box.view().at(x, y)) << x << "," << y;
      } else {
        text_pixels_before_chevron += drawn.view().at(x, y) != box.view().at(x, y);
      }
    }
  }
  EXPECT_GT(text_pixels_before_chevron, 100u);
}
