/*
 * Checks a scrolling list widget by feeding it raw events and reading back its state, its replies
 * and the pixels it draws. The fixture builds lists whose activation callback records the row
 * index and answers with a close reply, so a test can tell an activation from a mere selection.
 * The expected numbers follow from rows 18 units high in an inner area inset by 1 unit at the
 * sides and 3 at top and bottom. Steps within a test build on each other, because scroll,
 * selection and pressed row persist between events.
 */
#include "varnel/list.hpp"

#include "panel_fixture.hpp"

#include <gtest/gtest.h>

using namespace panel_test;
using varnel::List;
using varnel::Reply;
using varnel_core::Key;
using varnel_core::PixelBuffer;
using varnel_core::Rect;
using varnel_core::Transform;

namespace {

const Rect kRect{10, 20, 120, 100};  // inner area (11, 23, 118, 94)

std::vector<std::string> rows(std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("Row " + std::to_string(i));
  return out;
}

class ListTest : public ::testing::Test {
 protected:
  // The callback captures the fixture, not the list, so the returned list may be moved but must
  // not outlive the test. Its close reply is what lets is_close in the tests mean that the
  // callback ran.
  List list(std::size_t n, const Rect& rect = kRect) {
    return List(rect, rows(n), [this](std::size_t k, varnel::EditorState&) {
      activated.push_back(k);
      return Reply::close();
    });
  }
  // The middle of row k's band on screen, left of any scrollbar.
  static float row_y(const List& l, std::size_t k) {
    // Uses the scroll of this moment, so call it again after anything that scrolls instead of
    // keeping the result.
    return l.geometry().inner.y + 18.0f * static_cast<float>(k) - l.scroll() + 9.0f;
  }

  Editor editor;
  // Activated rows in order. Nothing clears it, so later expectations in a test include the
  // earlier activations.
  std::vector<std::size_t> activated;
};

}  // namespace

TEST_F(ListTest, ShortListsHaveNoScrollbarAndRowsStartThreeUnitsDown) {
  List l = list(3);
  const List::Geometry g = l.geometry();
  EXPECT_FALSE(g.scrollbar);
  EXPECT_EQ(g.inner, (Rect{11, 23, 118, 94}));
  // Row edges are half open: row k covers 23 + 18k up to, but not including, 23 + 18(k + 1). So
  // 40.9 is still row 0, 41.0 is already row 1, and the third row ends at 77.
  EXPECT_EQ(l.item_at(20, 22.9f), std::nullopt);
  EXPECT_EQ(l.item_at(20, 23.0f), 0u);
  EXPECT_EQ(l.item_at(20, 40.9f), 0u);
  EXPECT_EQ(l.item_at(20, 41.0f), 1u);
  EXPECT_EQ(l.item_at(20, 76.9f), 2u);
  EXPECT_EQ(l.item_at(20, 77.0f), std::nullopt);  // below the last item
  EXPECT_EQ(l.item_at(125, 30), 0u);             // without a scrollbar the whole width is rows
  // The opaque area is the inner area less 2 units on each side: 11 + 2 = 13 and 118 - 4 = 114.
  EXPECT_EQ(l.opaque(), (Rect{13, 23, 114, 94}));
}

TEST_F(ListTest, TheThumbHasAMinimumSizeAndDraggingItAcrossTheFreeTrackScrollsEnd_to_end) {
  List l = list(40);
  const List::Geometry g = l.geometry();
  ASSERT_TRUE(g.scrollbar);
  // 40 rows make 720 units of content in a view of 94. The thumb's track is that view less 2 units
  // at each end, 90 in all, so the thumb starts at 23 + 2 = 25.
  EXPECT_FLOAT_EQ(g.overflow, 720.0f - 94.0f);
  EXPECT_FLOAT_EQ(g.thumb_height, 16.0f);  // 94 x 90 / 720 = 11.75 is below the minimum
  EXPECT_EQ(g.bar_x, 122.0f);
  EXPECT_EQ(g.thumb_top, 25.0f);
  EXPECT_EQ(g.thumb_bottom, 41.0f);

  // y 30 is inside the thumb (25 to 41), so this starts a drag rather than paging. Later moves
  // count from the pressed point: going 37 units down shifts the thumb by 37, wherever it was
  // grabbed.
  EXPECT_TRUE(is_redraw(l.input(press(124, 30), *editor.state)));
  EXPECT_TRUE(l.bar_dragging());
  EXPECT_TRUE(is_redraw(l.input(move(124, 30 + 37), *editor.state)));
  EXPECT_FLOAT_EQ(l.scroll(), 626.0f / 2.0f);  // half the free track (90 - 16 = 74) is half the way
  l.input(move(124, 30 + 74), *editor.state);
  EXPECT_FLOAT_EQ(l.scroll(), 626.0f);
  EXPECT_EQ(l.geometry().thumb_bottom, 23.0f + 2.0f + 90.0f);
  // A drag goes on when the pointer leaves the list, with the scroll held between 0 and 626.
  l.input(move(124, 500), *editor.state);
  EXPECT_FLOAT_EQ(l.scroll(), 626.0f);  // clamped
  l.input(move(124, -500), *editor.state);
  EXPECT_FLOAT_EQ(l.scroll(), 0.0f);
  EXPECT_TRUE(is_redraw(l.input(release(124, 30), *editor.state)));
  EXPECT_FALSE(l.bar_dragging());
  EXPECT_TRUE(activated.empty());
}

TEST_F(ListTest, PressingTheTrackPagesByAViewLessOneRow) {
  List l = list(40);
  // A page is one row short of the view, 94 - 18 = 76, so a row of the old view stays visible
  // after the jump.
  EXPECT_TRUE(is_redraw(l.input(press(121.5f, 100), *editor.state)));  // below the thumb, in the 8-unit zone
  EXPECT_FLOAT_EQ(l.scroll(), 94.0f - 18.0f);
  l.input(press(128, 100), *editor.state);
  EXPECT_FLOAT_EQ(l.scroll(), 2.0f * 76.0f);
  // At scroll 152 the thumb's top is at 25 + 74 x 152 / 626, about 43, so y 24 is above it and
  // pages back.
  l.input(press(124, 24), *editor.state);  // above the thumb
  EXPECT_FLOAT_EQ(l.scroll(), 76.0f);
  // At full scroll the thumb covers 99 to 115, so y 116 still counts as below it. Eight presses
  // take the scroll from 76 to the limit; the others check that it stays there.
  for (int i = 0; i < 20; ++i) l.input(press(124, 116), *editor.state);
  EXPECT_FLOAT_EQ(l.scroll(), 626.0f);
  EXPECT_EQ(l.selected(), std::nullopt);  // the scrollbar zone never selects
}

TEST_F(ListTest, OnlyAReleaseOnThePressedRowActivatesIt) {
  List l = list(5);
  EXPECT_TRUE(is_redraw(l.input(press(30, row_y(l, 2)), *editor.state)));
  EXPECT_EQ(l.selected(), 2u);
  EXPECT_EQ(l.pressed(), 2u);
  // A release clears the pressed row even when it lands on another one, so a later release can't
  // complete this press.
  EXPECT_TRUE(l.input(release(30, row_y(l, 3)), *editor.state).is_none());
  EXPECT_EQ(l.pressed(), std::nullopt);
  EXPECT_TRUE(activated.empty());

  l.input(press(30, row_y(l, 2)), *editor.state);
  // Leaving the row with the button down does not cancel the press: what counts is the row under
  // the release.
  l.input(move(30, row_y(l, 3)), *editor.state);
  EXPECT_TRUE(is_close(l.input(release(30, row_y(l, 2)), *editor.state)));
  EXPECT_EQ(activated, std::vector<std::size_t>{2});

  // A release with no press before it, or outside the list, activates nothing.
  EXPECT_TRUE(l.input(release(30, row_y(l, 2)), *editor.state).is_none());
  l.input(press(30, row_y(l, 1)), *editor.state);
  EXPECT_TRUE(l.input(release(500, row_y(l, 1)), *editor.state).is_none());
  EXPECT_EQ(activated.size(), 1u);
}

TEST_F(ListTest, PressBelowTheItemsOrOutsideSelectsNothing) {
  List l = list(2);
  l.set_selected(1);
  // Row 3 would lie at y 77 to 95, inside the inner area but past the two rows, which end at 59.
  // Such a press keeps the earlier selection.
  EXPECT_TRUE(l.input(press(30, row_y(l, 3)), *editor.state).is_none());
  EXPECT_EQ(l.selected(), 1u);
  EXPECT_TRUE(l.input(press(5, 5), *editor.state).is_none());
  EXPECT_EQ(l.pressed(), std::nullopt);
  EXPECT_TRUE(l.input(release(30, row_y(l, 3)), *editor.state).is_none());
  EXPECT_TRUE(activated.empty());
}

TEST_F(ListTest, KeysMoveTheSelectionAndKeepItInView) {
  List l = list(40);
  // The cases run in order on one list, each starting from the selection and scroll the last one
  // left. The scroll moves just enough to show the whole row: row 5 ends at 108, so 108 - 94 = 14,
  // while going up to row 34 puts its top, 34 x 18 = 612, at the top of the view. With nothing
  // selected, the first ArrowDown picks row 0.
  struct Case {
    Key key;
    std::size_t selected;
    float scroll;
  };
  // Page = floor(94 / 18) = 5 rows; the view shows 94 units.
  const Case kCases[] = {
      {Key::ArrowDown, 0, 0.0f},   {Key::ArrowUp, 0, 0.0f},      {Key::PageDown, 5, 14.0f},
      {Key::ArrowDown, 6, 32.0f},  {Key::End, 39, 626.0f},       {Key::ArrowDown, 39, 626.0f},
      {Key::PageUp, 34, 612.0f},   {Key::ArrowUp, 33, 594.0f},   {Key::Home, 0, 0.0f},
      {Key::PageUp, 0, 0.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.key.code()));
    // These keys answer with a redraw even at an end of the list, where neither selection nor
    // scroll moves.
    EXPECT_TRUE(is_redraw(l.input(key(c.key), *editor.state)));
    EXPECT_EQ(l.selected(), c.selected);
    EXPECT_FLOAT_EQ(l.scroll(), c.scroll);
  }
  EXPECT_TRUE(l.input(key(Key::Tab), *editor.state).is_none());
  EXPECT_TRUE(l.input(key(Key::ArrowDown, {}, false), *editor.state).is_none());
  EXPECT_EQ(l.selected(), 0u);
  EXPECT_TRUE(is_close(l.input(key(Key::Enter), *editor.state)));
  EXPECT_EQ(activated, std::vector<std::size_t>{0});
}

TEST_F(ListTest, KeysOnAnEmptyListOrEnterWithoutSelectionDoNothing) {
  List empty = list(0);
  for (Key k : {Key::ArrowDown, Key::End, Key::Enter}) EXPECT_TRUE(empty.input(key(k), *editor.state).is_none());
  EXPECT_EQ(empty.selected(), std::nullopt);
  List l = list(3);
  EXPECT_TRUE(l.input(key(Key::Enter), *editor.state).is_none());
  EXPECT_TRUE(activated.empty());
}

TEST_F(ListTest, TheWheelScrollsARowPerLineAndStopsAtBothEnds) {
  List l = list(10);  // overflow 180 - 94 = 86
  // A wheel step that can't move the list answers none, not a redraw. The same holds at the bottom
  // and for three rows, whose 54 units fit the view.
  EXPECT_TRUE(l.input(wheel(1), *editor.state).is_none());
  EXPECT_TRUE(is_redraw(l.input(wheel(-1), *editor.state)));
  EXPECT_FLOAT_EQ(l.scroll(), 18.0f);
  // Fractions of a line count: 18 + 2.5 x 18 = 63.
  l.input(wheel(-2.5f), *editor.state);
  EXPECT_FLOAT_EQ(l.scroll(), 63.0f);
  l.input(wheel(-10), *editor.state);
  EXPECT_FLOAT_EQ(l.scroll(), 86.0f);
  EXPECT_TRUE(l.input(wheel(-1), *editor.state).is_none());
  List short_list = list(3);
  EXPECT_TRUE(short_list.input(wheel(-1), *editor.state).is_none());
  EXPECT_EQ(short_list.scroll(), 0.0f);
}

TEST_F(ListTest, HoverDamagesOnlyTheRowsItLeavesAndEnters) {
  List l = list(5);
  const Reply enter = l.input(move(30, row_y(l, 1)), *editor.state);
  EXPECT_EQ(damaged(enter), std::vector<Rect>{l.row_band(1)});
  EXPECT_EQ(l.row_band(1), (Rect{11, 41, 118, 18}));
  EXPECT_TRUE(l.input(move(60, row_y(l, 1) + 3), *editor.state).is_none());
  // Crossing into another row damages both bands, the row left behind first; the comparison
  // depends on that order.
  EXPECT_EQ(damaged(l.input(move(30, row_y(l, 2)), *editor.state)), (std::vector<Rect>{l.row_band(1), l.row_band(2)}));
  EXPECT_EQ(damaged(l.input(move(500, 500), *editor.state)), std::vector<Rect>{l.row_band(2)});
  EXPECT_EQ(l.hovered(), std::nullopt);
}

TEST_F(ListTest, RowBandsAreClippedToTheInnerArea) {
  List l = list(40);
  l.set_scroll(9);
  EXPECT_EQ(l.row_band(0), (Rect{11, 23, 110, 9}));  // half scrolled out; clear of the scrollbar (w - 10)
  EXPECT_EQ(l.item_at(20, 23), 0u);
  EXPECT_EQ(l.item_at(121, 50), std::nullopt);  // the 8 units from bx - 1 belong to the scrollbar
  // 120.9 is just left of the scrollbar zone, and (50 - 23 + 9) / 18 = 2 is the exact start of row
  // 2.
  EXPECT_EQ(l.item_at(120.9f, 50), 2u);
}

TEST_F(ListTest, CursorIsAPointingHandOverRowsOnly) {
  List l = list(40);
  EXPECT_EQ(l.cursor(30, 30), varnel_model::Cursor::Pointer);
  EXPECT_EQ(l.cursor(124, 30), varnel_model::Cursor::Default);
  // y 21 is in the 3-unit border above the first row.
  EXPECT_EQ(l.cursor(30, 21), varnel_model::Cursor::Default);
}

TEST_F(ListTest, IconsGetTheirRectAndTheRowStyleColour) {
  List l = list(40);
  l.set_scroll(9);  // row 0's icon (top + 3 = 17) lies above the inner area: not drawn
  // One style byte per row from row 0; rows 4 and up get none here.
  l.set_styles({0, 1, 0, 2});
  struct Call {
    Rect rect;
    std::size_t row;
    varnel::Rgba8 colour;
  };
  std::vector<Call> calls;
  l.set_icon([&](varnel_core::PixelView, const Rect& r, std::size_t row, varnel::Rgba8 c, const Transform&) {
    calls.push_back({r, row, c});
  });
  PixelBuffer target(200, 200);
  l.draw(target.view(), Transform{});
  // Rows 1 to 4 have icons wholly inside the inner area, row 4's at y 89 to 101. Row 5's would
  // span 107 to 119 and cross the lower edge at 117.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].row, 1u);
  EXPECT_EQ(calls[0].rect, (Rect{19, 23 + 18 - 9 + 3, 18, 12}));
  const auto& theme = varnel::theme::current().colours;
  EXPECT_EQ(calls[0].colour, theme[3]);  // dimmed row
  EXPECT_EQ(calls[1].colour, theme[2]);
  EXPECT_EQ(calls[2].colour, theme[4]);  // 2 + style byte
  for (const Call& c : calls) {
    EXPECT_GE(c.rect.y, 23.0f);
    EXPECT_LE(c.rect.y + c.rect.height, 117.0f);
  }
}

TEST_F(ListTest, DimmedRowsDrawFainterThanNormalRows) {
  // Returns the highest red value in the box that holds row 0's text. The maximum is taken because
  // the edges of glyphs are blended and darker than their strokes.
  const auto brightest = [&](std::vector<std::uint8_t> styles) {
    List l(Rect{0, 0, 120, 30}, {"Mmmm"}, nullptr);
    l.set_styles(std::move(styles));
    PixelBuffer target(120, 30);
    l.draw(target.view(), Transform{});
    std::uint8_t top = 0;
    for (std::uint32_t y = 4; y < 20; ++y)
      for (std::uint32_t x = 9; x < 60; ++x) top = std::max(top, varnel_text::red_of(target.view().at(x, y)));
    return top;
  };
  EXPECT_GT(brightest({0}), 200);
  EXPECT_LT(brightest({1}), 140);
}

TEST_F(ListTest, TheSelectedRowIsFilledWithTheSelectionColour) {
  // Empty labels keep text out of the sampled pixels. The rows cover y 3 to 21, 21 to 39 and 39 to
  // 57, so y 30 is the middle of the selected row and y 12 that of a plain one.
  List l(Rect{0, 0, 120, 60}, {"", "", ""}, nullptr);
  l.set_selected(1);
  PixelBuffer target(120, 60);
  l.draw(target.view(), Transform{});
  const auto v = target.view();
  // (226, 38, 46) at alpha 150 over (24, 24, 27): red about 143.
  EXPECT_GT(varnel_text::red_of(v.at(50, 30)), 130);
  EXPECT_LT(varnel_text::green_of(v.at(50, 30)), 40);
  EXPECT_EQ(v.at(50, 12), varnel_text::pack_premultiplied(24, 24, 27, 255));
}

TEST_F(ListTest, ARectTooSmallForItsBordersHasNoRowsToScroll) {
  // Content less view is 0 - (-2) = 2 here, so a bare subtraction would claim 2 units to scroll;
  // the list has to report none.
  List l = list(0, Rect{0, 0, 50, 4});  // inner height -2
  EXPECT_FALSE(l.geometry().scrollbar);
  EXPECT_TRUE(l.input(wheel(-3), *editor.state).is_none());
  EXPECT_EQ(l.scroll(), 0.0f);
  EXPECT_EQ(l.opaque(), std::nullopt);
}

TEST_F(ListTest, ADividerIsAHairlineAboveItsRowOnly) {
  // Rows start at y 23 (inner area); the line between rows 1 and 2 lies at y 59, one pixel.
  const auto drawn = [&](std::vector<std::size_t> dividers) {
    List l = list(4);
    l.set_dividers(std::move(dividers));
    PixelBuffer target(200, 200);
    l.draw(target.view(), Transform{});
    return target;
  };
  const PixelBuffer plain = drawn({}), divided = drawn({2, 0});
  // Collects the pixels of one screen line y, from x 20 to 119, clear of the list's sides.
  const auto column = [](const PixelBuffer& p, std::uint32_t y) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t x = 20; x < 120; ++x) out.push_back(p.view().at(x, y));
    return out;
  };
  for (std::uint32_t y = 20; y < 120; ++y) {
    SCOPED_TRACE(y);
    if (y == 58 || y == 59) continue;  // the half-pixel hairline may touch either side of the edge
    EXPECT_EQ(column(plain, y), column(divided, y));  // row 0's divider draws nothing: no edge above it
  }
  EXPECT_NE(column(plain, 58), column(divided, 58));
}
