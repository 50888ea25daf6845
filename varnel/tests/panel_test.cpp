/*
 * Checks how Reply::and_then merges two replies into one, and how a shared panel reports its area
 * and takes draw calls. Dummy is the smallest panel that serves both: it answers with a fixed
 * rectangle and counts its draws, so a test can tell whether a call reached it.
 */
#include "varnel/panel.hpp"

#include <gtest/gtest.h>

using varnel::Reply;

namespace {

class Dummy final : public varnel::Panel {
 public:
  explicit Dummy(varnel_core::Rect r) : r_(r) {}
  varnel_core::Rect rect() const override { return r_; }
  void draw(varnel_core::PixelView, const varnel_core::Transform&) override { ++draws; }
  varnel_model::Cursor cursor(float, float) const override { return varnel_model::Cursor::Default; }
  Reply input(const varnel_core::RawEvent&, varnel::EditorState&) override { return Reply::none(); }
  std::optional<varnel_core::Rect> opaque() const override { return r_; }
  int draws = 0;

 private:
  varnel_core::Rect r_;
};

// The variant's index picks the name, so kNames must keep the order of the alternatives in
// Reply::what: index 2 gives "damage". An alternative added or moved there needs the same change
// here.
std::string kind(const Reply& r) {
  constexpr const char* kNames[] = {"none", "redraw", "damage", "close", "open", "replace"};
  return kNames[r.what.index()];
}

}  // namespace

TEST(ReplyTest, CombinesAsTheViewExpects) {
  const varnel_core::Rect a{1, 2, 3, 4}, b{5, 6, 7, 8};
  Reply both = Reply::and_then(Reply::damage({a}), Reply::damage({b}));
  ASSERT_EQ(kind(both), "damage");
  EXPECT_EQ(std::get<Reply::Damage>(both.what).rects, (std::vector<varnel_core::Rect>{a, b}));

  struct Case {
    Reply first, second;
    const char* expected;
  };
  // Redraw absorbs damage in either order, none gives way to the other reply, and of two replies
  // that open, close or replace a panel the first wins.
  std::vector<Case> cases;
  cases.push_back({Reply::redraw(), Reply::damage({a}), "redraw"});
  cases.push_back({Reply::damage({a}), Reply::redraw(), "redraw"});
  cases.push_back({Reply::damage({a}), Reply::close(), "close"});
  cases.push_back({Reply::open(std::make_unique<Dummy>(a)), Reply::close(), "open"});
  cases.push_back({Reply::close(), Reply::replace(std::make_unique<Dummy>(a)), "close"});
  cases.push_back({Reply::none(), Reply::damage({a}), "damage"});
  cases.push_back({Reply::redraw(), Reply::none(), "redraw"});
  cases.push_back({Reply::none(), Reply::none(), "none"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(kind(Reply::and_then(std::move(c.first), std::move(c.second))), c.expected);
  }
}

TEST(PanelDrawnTest, OpaqueOnlyWhenSolidAndNeverReentered) {
  auto cell = varnel::SharedPanel::adopt(std::make_unique<Dummy>(varnel_core::Rect{10, 10, 50, 50}));
  varnel::panel::Drawn solid(cell, true), clear(cell, false);
  EXPECT_EQ(solid.opaque(), (varnel_core::Rect{10, 10, 50, 50}));
  EXPECT_EQ(clear.opaque(), std::nullopt);
  EXPECT_EQ(clear.rect(), (varnel_core::Rect{10, 10, 50, 50}));
  {
    auto busy = cell.try_borrow();  // the panel is inside a call of its own
    varnel_text::PixelBuffer b(4, 4);
    // The cell is already borrowed, so this draw must be dropped instead of entering the panel
    // again; busy has to live until the count is read.
    solid.draw(b.view(), {});
    EXPECT_EQ(busy->rect().width, 50.0f);
    EXPECT_EQ(static_cast<Dummy&>(*busy).draws, 0);
  }
}
