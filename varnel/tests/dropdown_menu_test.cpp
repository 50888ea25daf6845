/*
 * Checks where a parameter's drop-down menu opens, which rows it shows and what choosing one does
 * to the editor. Each test builds a List from the fixture's state with varnel::dropdown::menu. The
 * layout tests then read its items, rectangle, selected row and scroll offset. The last two feed
 * it input together with the same state, so that the choice can change the parameter. Heights come
 * from 18 units a row plus 6 for the list.
 */
#include "varnel/dropdown_menu.hpp"

#include "panel_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace panel_test;
using testing::ElementsAre;
using varnel::List;
using varnel_bridge::Message;
using varnel_core::Rect;

namespace {

class DropdownMenuTest : public ::testing::Test {
 protected:
  Editor editor;
};

}  // namespace

TEST_F(DropdownMenuTest, OpensBelowAControlWithRoomUnderIt) {
  const List menu = varnel::dropdown::menu(*editor.state, 0, kMode, 1.0f);
  EXPECT_THAT(menu.items(), ElementsAre("Clean", "Warm", "Hot"));
  // Narrow labels: the control's width. Three rows fit below: 3 x 18 + 6 high, 2 below it.
  EXPECT_EQ(menu.rect(), (Rect{20, 40, 100, 60}));
  EXPECT_EQ(menu.selected(), 1u);  // the default, Warm
  EXPECT_EQ(menu.scroll(), 0.0f);
}

TEST_F(DropdownMenuTest, OpensAboveAControlNearTheBottom) {
  // 28 units below: one row would fit; 248 above.
  const List menu = varnel::dropdown::menu(*editor.state, 1, kMode, 1.0f);
  // The control's top is at 250. The menu ends 2 above it and is 60 high, so it starts at 188.
  EXPECT_EQ(menu.rect(), (Rect{20, 250 - 2 - 60, 100, 60}));
}

TEST_F(DropdownMenuTest, ShowsAtMostTwelveRowsCentredOnTheCurrentValue) {
  const List menu = varnel::dropdown::menu(*editor.state, 2, kShape, 1.0f);
  ASSERT_EQ(menu.items().size(), 20u);
  EXPECT_EQ(menu.rect().height, 12 * 18 + 6);
  EXPECT_EQ(menu.rect().y, 40);
  EXPECT_EQ(menu.selected(), 10u);
  // Row 10's middle sits in the middle of the 216-unit view.
  const float inner_h = menu.rect().height - 6;
  // 180 - scroll + 9 = 108, which gives a scroll of 81.
  EXPECT_FLOAT_EQ(18.0f * 10 - menu.scroll() + 9.0f, inner_h / 2.0f);
}

TEST_F(DropdownMenuTest, CentringStopsAtTheEndsOfTheList) {
  struct Case {
    float value;
    float scroll;
  };
  // Centring would ask for 18 * value + 9 - 108: that is -45 for row 3, held at 0, and 207 for row
  // 17, held at 144, the furthest 20 rows can scroll in a 216-unit view.
  const Case kCases[] = {{0, 0}, {3, 0}, {19, 360 - 216}, {17, 360 - 216}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    editor.state->edit(varnel_model::EditOrigin::User).set(kShape, c.value);
    const List menu = varnel::dropdown::menu(*editor.state, 2, kShape, 1.0f);
    EXPECT_EQ(menu.selected(), static_cast<std::size_t>(c.value));
    EXPECT_FLOAT_EQ(menu.scroll(), c.scroll);
  }
}

TEST_F(DropdownMenuTest, StaysInsideTheFrameNearTheRightEdge) {
  // A toggle's default labels; the menu is wider than the 24-unit control and pushed left.
  const List menu = varnel::dropdown::menu(*editor.state, 3, kBypass, 2.0f);
  EXPECT_THAT(menu.items(), ElementsAre("Off", "On"));
  const float w = menu.rect().width;
  EXPECT_GT(w, 24.0f);
  // The label Off, measured at scale 2, sets the width. The right edge then stops 2 short of the
  // frame's 400.
  EXPECT_FLOAT_EQ(w, 26.0f + varnel::Lettering::shared().width("Off", 11.0f, 2.0f));
  EXPECT_FLOAT_EQ(menu.rect().x, 400.0f - 2.0f - w);
}

TEST_F(DropdownMenuTest, AContinuousParameterGivesAnEmptyMenu) {
  const List menu = varnel::dropdown::menu(*editor.state, 0, kGain, 1.0f);
  EXPECT_TRUE(menu.items().empty());
  EXPECT_EQ(menu.rect(), (Rect{20, 40, 100, 24}));  // one row's height, the control's width
  EXPECT_EQ(menu.selected(), std::nullopt);
}

TEST_F(DropdownMenuTest, ChoosingARowIsOneUndoEntrySentToTheEngineAndClosesTheMenu) {
  List menu = varnel::dropdown::menu(*editor.state, 0, kMode, 1.0f);
  const std::size_t before = editor.state->model().history().undo_entries().size();
  // 3 skips the upper edge, 2 * 18 the first two rows, and 9 reaches the middle of row 2, Hot: 40
  // + 48 = 88.
  const float y = menu.rect().y + 3 + 2 * 18 + 9;
  menu.input(press(40, y), *editor.state);
  EXPECT_TRUE(is_close(menu.input(release(40, y), *editor.state)));
  EXPECT_EQ(editor.state->model().value(kMode), 2.0f);
  EXPECT_EQ(editor.state->model().history().undo_entries().size(), before + 1);
  EXPECT_THAT(editor.link->sent,
              ElementsAre(Message::gesture_begin(kMode), Message::value_of(kMode, 2.0f), Message::gesture_end(kMode)));
  EXPECT_TRUE(editor.state->undo());
  EXPECT_EQ(editor.state->model().value(kMode), 1.0f);
  EXPECT_FALSE(editor.state->undo());  // one entry, not one per message
}

TEST_F(DropdownMenuTest, ChoosingTheCurrentValueMakesNoUndoEntry) {
  List menu = varnel::dropdown::menu(*editor.state, 0, kMode, 1.0f);
  // Enter takes the row that was selected on opening, so the menu closes without a change to the
  // parameter.
  EXPECT_TRUE(is_close(menu.input(key(varnel_core::Key::Enter), *editor.state)));  // Warm, already current
  EXPECT_TRUE(editor.state->model().history().undo_entries().empty());
}
