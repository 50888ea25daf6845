/*
 * Drives an EditorWindow through its timer, draw, resize, key, pointer and drop entry points, with
 * fakes in place of the view, the frame sink and the shell. The fakes write what they are asked
 * into plain logs owned by the test, and the tests change flags in those logs to steer the next
 * answer. The window reaches its inner state through a cell that can be borrowed once at a time,
 * so a test holds a borrow to play a busy moment. Time comes from a variable in milliseconds that
 * the tests move by hand, and X events are built in memory.
 */
#include <gtest/gtest.h>  // first: Xlib defines macros (None, Bool) that clash with gtest

#include "varnel_host_native/x11/editor_window.hpp"

#include "varnel_host_native/edit_menu.hpp"

#include <X11/keysym.h>

#include <cmath>

namespace x11 = varnel_host_native::x11;
using varnel_core::PixelRect;
using ViewCursor = varnel_model::Cursor;
using x11::PresentState;

namespace {

// Stands in for the editor view and its state; `state_busy` makes it skip as the real one does.
struct ViewLog {
  int ticks = 0;
  std::vector<varnel_core::RawEvent> handled;
  std::vector<float> scales;
  int undos = 0, redos = 0, cancels = 0, renders = 0;
  bool state_busy = false;
  bool damage = false;
  bool keys = false;  // the view wants the keyboard
  ViewCursor cursor = ViewCursor::Default;
  // Starts non-empty, so a test that expects a whole-frame present can tell it from one that
  // passes on the view's rectangles.
  std::vector<PixelRect> drawn{{1, 2, 3, 4}};
  const std::uint32_t* target = nullptr;  // where the last render drew
};

class FakeView final : public x11::ViewPort {
 public:
  explicit FakeView(ViewLog& log) : log_(log) {}
  void tick(double) override {
    if (!log_.state_busy) ++log_.ticks;
  }
  void handle(const varnel_core::RawEvent& e) override {
    if (!log_.state_busy) log_.handled.push_back(e);
  }
  std::optional<std::vector<PixelRect>> render(varnel_text::PixelView target) override {
    // Two answers differ here: nullopt means the view could not draw at all, while an empty list
    // means it drew and nothing changed.
    if (log_.state_busy) return std::nullopt;
    ++log_.renders;
    log_.target = target.data;
    log_.damage = false;
    return log_.drawn;
  }
  ViewCursor cursor() override { return log_.cursor; }
  bool wants_keyboard() override { return log_.keys; }
  void cancel() override { ++log_.cancels; }
  varnel_core::FrameSize set_scale(float scale) override {
    log_.scales.push_back(scale);
    log_.damage = true;
    // The logical size is 972 × 700, rounded to whole pixels: scale 2.5 gives 2430 × 1750 and
    // scale 1.5 gives 1458 × 1050.
    return {static_cast<std::uint32_t>(std::lround(972.0 * double{scale})), static_cast<std::uint32_t>(std::lround(700.0 * double{scale}))};
  }
  void set_badge(std::optional<std::string_view>) override {}
  bool has_damage() const override { return log_.damage; }
  // The busy check comes first, so a refused undo returns false and leaves the count alone;
  // otherwise the increment makes the result true.
  bool undo() override { return !log_.state_busy && ++log_.undos > 0; }
  bool redo() override { return !log_.state_busy && ++log_.redos > 0; }

 private:
  // Held by reference because tests read the log after the window has taken, or even destroyed,
  // the view. The log must outlive it.
  ViewLog& log_;
};

struct Presented {
  std::uint32_t width, height;
  std::vector<PixelRect> rects;
};

class FakeSink final : public x11::FrameSink {
 public:
  explicit FakeSink(std::vector<Presented>& log, bool& fail) : log_(log), fail_(fail) {}
  varnel_core::Result<void> present(varnel_text::ConstPixelView frame, std::span<const PixelRect> rects) override {
    // Fails before logging, so a lost present leaves no entry. The flag is a reference, which lets
    // a test switch failure on and off once the window owns the sink.
    if (fail_) return varnel_core::failure("lost");
    log_.push_back({frame.width, frame.height, {rects.begin(), rects.end()}});
    return {};
  }

 private:
  std::vector<Presented>& log_;
  bool& fail_;
};

// A sink holding the frame buffer itself (as the shared image does) until told to give it up.
class HoldingSink final : public x11::FrameSink {
 public:
  HoldingSink(std::vector<Presented>& log, bool& holds) : log_(log), holds_(holds) {}
  std::optional<varnel_text::PixelView> own_frame(varnel_core::FrameSize size) override {
    if (!holds_) return std::nullopt;
    // Reallocates only when the size changes. The address then stays the same from frame to frame,
    // which the pointer comparisons in the last test rely on.
    if (buffer_.width() != size.width || buffer_.height() != size.height) buffer_ = varnel_text::PixelBuffer(size.width, size.height);
    return buffer_.view();
  }
  varnel_core::Result<void> present(varnel_text::ConstPixelView frame, std::span<const PixelRect> rects) override {
    log_.push_back({frame.width, frame.height, {rects.begin(), rects.end()}});
    from.push_back(frame.data);
    return {};
  }
  const std::uint32_t* held() const { return buffer_.words().data(); }
  std::vector<const std::uint32_t*> from;  // the frame each present showed

 private:
  std::vector<Presented>& log_;
  bool& holds_;
  varnel_text::PixelBuffer buffer_{1, 1};
};

// Logs repeated requests as separate entries, so a test can show that an unchanged cursor or
// keyboard wish was not sent again.
struct FakeShell final : x11::ShellRequests {
  int redraws = 0;
  std::vector<ViewCursor> cursors;
  std::vector<bool> keyboard;
  void request_redraw() override { ++redraws; }
  void set_cursor(ViewCursor c) override { cursors.push_back(c); }
  void want_keyboard(bool want) override { keyboard.push_back(want); }
};

class EditorWindowTest : public ::testing::Test {
 protected:
  EditorWindowTest() {
    // The edit command queue is not part of the window, so commands left by an earlier test would
    // otherwise run on this one's first timer call.
    static_cast<void>(varnel_host_native::edit_menu::take_all());
    auto inner = x11::InnerCell::make(std::make_unique<FakeView>(view), std::make_unique<FakeSink>(presented, fail),
                                      varnel_core::Size{972, 700}, 1.0f, 1.0);
    // Gives the frame its size and leaves a full present wanted. It also puts the first entry in
    // view.scales, which later counts include.
    inner.try_borrow()->apply_scale(1.0);
    window = std::make_unique<x11::EditorWindow>(inner, shell, [this] { return now; });
  }
  // The borrow ends as this returns, so the cell is free again for the next window call. Don't
  // call it while a test holds its own borrow, since try_borrow then has nothing to give.
  x11::Inner& inner() { return *window->inner().try_borrow(); }

  ViewLog view;
  std::vector<Presented> presented;
  bool fail = false;
  FakeShell shell;
  double now = 100.0;
  // Declared last so that it is destroyed first, while the logs, the shell and the clock it refers
  // to still exist.
  std::unique_ptr<x11::EditorWindow> window;
};

XEvent press_at(int x, int y) {
  XEvent e{};
  e.type = ButtonPress;
  e.xbutton.button = 1;
  e.xbutton.x = x;
  e.xbutton.y = y;
  return e;
}

}  // namespace

TEST_F(EditorWindowTest, ApplyingAScaleResizesTheFrameAndWantsAFullPresent) {
  auto in = window->inner().try_borrow();
  in->zoom = 1.25f;
  // The view gets zoom times the shell's scale: 1.25 × 2.0 = 2.5, hence a frame of 972 × 2.5 =
  // 2430 by 700 × 2.5 = 1750.
  in->apply_scale(2.0);
  EXPECT_EQ(view.scales.back(), 2.5f);
  EXPECT_EQ(in->pixels.width(), 2430u);
  EXPECT_EQ(in->pixels.height(), 1750u);
  EXPECT_EQ(in->translator.frame_scale(), 2.5);
  EXPECT_EQ(in->present_state, PresentState::Full);
}

TEST_F(EditorWindowTest, TicksAreThrottledToOnePerEightMillisecondsAcrossBothTimers) {
  window->on_timer();  // the view timer
  EXPECT_EQ(view.ticks, 1);
  now += 5.0;
  // At 105 this is refused, and the refusal must not restart the wait: the call at 108 is 8 ms
  // after the accepted tick but just 3 ms after this one.
  inner().tick(now);  // the host timer, too soon
  window->on_timer();
  EXPECT_EQ(view.ticks, 1);
  now += 3.0;  // 8 ms after the first
  inner().tick(now);
  EXPECT_EQ(view.ticks, 2);
  // 115.9 is 7.9 ms after the tick accepted at 108. Measured from the first tick at 100 it would
  // pass.
  now += 7.9;
  window->on_timer();
  EXPECT_EQ(view.ticks, 2);
}

TEST_F(EditorWindowTest, DrawPresentsTheWholeFrameAfterAScaleThenOnlyTheDrawnRectangles) {
  window->on_draw();
  ASSERT_EQ(presented.size(), 1u);
  // An empty list stands for the whole frame. The view did report a rectangle, but the full
  // present wanted since the fixture's apply_scale overrides it.
  EXPECT_TRUE(presented[0].rects.empty());  // whole frame
  EXPECT_EQ(presented[0].width, 972u);
  EXPECT_EQ(inner().present_state, PresentState::Idle);

  view.damage = true;
  view.drawn = {{10, 20, 30, 40}, {50, 60, 7, 8}};
  window->on_draw();
  ASSERT_EQ(presented.size(), 2u);
  EXPECT_EQ(presented[1].rects, view.drawn);

  // Nothing drawn, nothing to present.
  view.drawn.clear();
  window->on_draw();
  EXPECT_EQ(presented.size(), 2u);
}

TEST_F(EditorWindowTest, ShellDamageRepresentsTheWholeFrameOnlyFromIdle) {
  window->on_draw();
  window->on_damage();
  EXPECT_EQ(inner().present_state, PresentState::ShellDamage);
  // With nothing drawn by the view, the second present can come only from the shell's damage.
  view.drawn.clear();
  window->on_draw();
  ASSERT_EQ(presented.size(), 2u);
  EXPECT_TRUE(presented[1].rects.empty());

  inner().apply_scale(1.0);
  // Full must not be lowered to ShellDamage, or the request made by the new scale would be lost.
  window->on_damage();  // a full present is already wanted
  EXPECT_EQ(inner().present_state, PresentState::Full);
}

TEST_F(EditorWindowTest, FailedPresentKeepsWantingTheFrame) {
  fail = true;
  window->on_draw();
  // The wish is cleared by a successful present, not by the attempt; otherwise the lost frame
  // would not be shown again.
  EXPECT_EQ(inner().present_state, PresentState::Full);
  EXPECT_TRUE(inner().redraw_needed());
  fail = false;
  window->on_draw();
  EXPECT_EQ(inner().present_state, PresentState::Idle);
}

TEST_F(EditorWindowTest, DrawWhileInnerIsBusyIsMadeUpOnTheNextTimerTick) {
  window->on_draw();
  ASSERT_EQ(presented.size(), 1u);
  {
    // Holding this borrow makes the window's own try_borrow fail until the block ends.
    auto busy = window->inner().try_borrow();
    window->on_draw();
    EXPECT_TRUE(window->draw_missed());
    window->on_timer();  // skipped entirely while busy
    EXPECT_TRUE(window->draw_missed());
  }
  EXPECT_EQ(presented.size(), 1u);
  const int redraws = shell.redraws;
  window->on_timer();
  EXPECT_FALSE(window->draw_missed());
  // The timer does not present by itself: it asks the shell for a redraw, and the on_draw that
  // follows does the work.
  EXPECT_EQ(shell.redraws, redraws + 1);
  window->on_draw();
  ASSERT_EQ(presented.size(), 2u);
  // The made-up draw covers the whole frame, although view.drawn still holds one rectangle.
  EXPECT_TRUE(presented[1].rects.empty());
}

TEST_F(EditorWindowTest, DrawWithTheStateBusyStillPresentsAWantedFrame) {
  view.state_busy = true;
  window->on_draw();
  EXPECT_EQ(view.renders, 0);
  // The fixture left a full present wanted, so the pixels already in the frame are shown without a
  // new render.
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(inner().present_state, PresentState::Idle);
}

TEST_F(EditorWindowTest, ResizeWhileInnerIsBusyIsAppliedOnTheNextTimerTick) {
  {
    auto busy = window->inner().try_borrow();
    busy->zoom = 1.5f;
    // Only the shell's scale is remembered here. When the timer applies it, 1.0 × the zoom of 1.5
    // gives a 1458 × 1050 frame.
    window->on_resized(1.0);
  }
  EXPECT_TRUE(window->resize_pending());
  // The single entry is from the fixture's own apply_scale.
  EXPECT_EQ(view.scales.size(), 1u);
  window->on_timer();
  EXPECT_FALSE(window->resize_pending());
  ASSERT_EQ(view.scales.size(), 2u);
  EXPECT_EQ(view.scales[1], 1.5f);
  EXPECT_EQ(inner().pixels.width(), 1458u);
  EXPECT_EQ(inner().pixels.height(), 1050u);
}

TEST_F(EditorWindowTest, KeysReachTheViewOnlyWhileItWantsTheKeyboard) {
  struct Case {
    int type;
    KeySym keysym;
    const char* text;
    std::optional<varnel_core::Key> key;  // none: nothing reaches the view
    bool down;
  };
  const Case kCases[] = {
      {KeyPress, XK_space, " ", varnel_core::Key::from_char(U' '), true},
      {KeyRelease, XK_a, "a", varnel_core::Key::from_char(U'a'), false},
      {KeyPress, XK_Down, "", varnel_core::Key::ArrowDown, true},  // a menu's arrows
      {KeyPress, XK_Escape, "\x1b", varnel_core::Key::Escape, true},
      {KeyPress, XK_Shift_L, "", std::nullopt, true},  // a modifier alone names no key
  };
  for (bool wanted : {false, true}) {
    view.keys = wanted;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(wanted ? "wanted " : "not wanted ") + XKeysymToString(c.keysym));
      view.handled.clear();
      XEvent key{};
      key.type = c.type;
      // The keysym and text are handed in ready-made, so the event itself needs no more than its
      // type.
      const x11::KeyLookup lookup{c.keysym, c.text};
      const x11::EventReply reply = window->on_event(key, &lookup);
      if (!wanted) {
        // The host keeps every key: its shortcuts work.
        EXPECT_EQ(reply, x11::EventReply::Ignored);
        EXPECT_TRUE(view.handled.empty());
        continue;
      }
      // Holds for Shift alone too: the key is kept from the host even though the view receives
      // nothing.
      EXPECT_EQ(reply, x11::EventReply::Captured);
      if (!c.key) {
        EXPECT_TRUE(view.handled.empty());
        continue;
      }
      ASSERT_EQ(view.handled.size(), 1u);
      const auto& k = std::get<varnel_core::raw::Key>(view.handled[0].kind);
      EXPECT_EQ(k.key, *c.key);
      EXPECT_EQ(k.down, c.down);
    }
  }
}

TEST_F(EditorWindowTest, TheShellIsToldOnceWhenTheViewStartsAndStopsWantingTheKeyboard) {
  window->on_timer();
  EXPECT_TRUE(shell.keyboard.empty());  // not wanted from the start: nothing to say
  // A click opens a panel that takes keys: the shell hears of it right after that input.
  view.keys = true;
  static_cast<void>(window->on_event(press_at(5, 5)));
  EXPECT_EQ(shell.keyboard, std::vector<bool>{true});
  // Moves past the 8 ms throttle, so the timer call really ticks the view.
  now += 16.0;
  window->on_timer();
  static_cast<void>(window->on_event(press_at(6, 5)));
  // Neither the tick nor the second press changed the wish, so no second entry appears.
  EXPECT_EQ(shell.keyboard, std::vector<bool>{true});
  // The panel closes on a tick (a poll's reply): the tick tells the shell.
  view.keys = false;
  now += 16.0;
  window->on_timer();
  EXPECT_EQ(shell.keyboard, (std::vector<bool>{true, false}));
  // And after a resize.
  view.keys = true;
  window->on_resized(1.0);
  EXPECT_EQ(shell.keyboard, (std::vector<bool>{true, false, true}));
}

TEST_F(EditorWindowTest, PointerEventsAreTimedAndTheCursorIsSetOnlyWhenItChanges) {
  now = 250.5;
  view.cursor = ViewCursor::ResizeVertical;
  EXPECT_EQ(window->on_event(press_at(30, 40)), x11::EventReply::Captured);
  ASSERT_EQ(view.handled.size(), 1u);
  // The time is read from the window's clock; the event built by press_at carries a zero time.
  EXPECT_EQ(view.handled[0].time, 250.5);
  const auto& p = std::get<varnel_core::raw::Press>(view.handled[0].kind);
  EXPECT_EQ(p.x, 30.0f);
  EXPECT_EQ(p.y, 40.0f);
  static_cast<void>(window->on_event(press_at(31, 40)));
  // Two presses with the same cursor give one request.
  EXPECT_EQ(shell.cursors, std::vector<ViewCursor>{ViewCursor::ResizeVertical});
  view.cursor = ViewCursor::Grabbing;
  static_cast<void>(window->on_event(press_at(32, 40)));
  EXPECT_EQ(shell.cursors, (std::vector<ViewCursor>{ViewCursor::ResizeVertical, ViewCursor::Grabbing}));
}

TEST_F(EditorWindowTest, EventsWhileInnerIsBusyAreIgnored) {
  auto busy = window->inner().try_borrow();
  EXPECT_EQ(window->on_event(press_at(1, 1)), x11::EventReply::Ignored);
  EXPECT_EQ(window->on_drop({"/x"}, 0, 0), x11::EventReply::Ignored);
  EXPECT_TRUE(view.handled.empty());
}

TEST_F(EditorWindowTest, DropsArriveInFaceplateUnits) {
  inner().zoom = 2.0f;
  inner().apply_scale(1.0);
  EXPECT_EQ(window->on_drop({"/tmp/p.preset"}, 200, 100), x11::EventReply::Captured);
  ASSERT_EQ(view.handled.size(), 1u);
  const auto& d = std::get<varnel_core::raw::Drop>(view.handled[0].kind);
  // Window pixels are divided by the frame scale, here zoom 2 × shell scale 1: 200 becomes 100 and
  // 100 becomes 50.
  EXPECT_EQ(d.x, 100.0f);
  EXPECT_EQ(d.y, 50.0f);
  EXPECT_EQ(window->on_drag_over(), x11::EventReply::AcceptCopy);
}

TEST_F(EditorWindowTest, QueuedEditCommandsRunInOrderOnTheTimer) {
  namespace edit_menu = varnel_host_native::edit_menu;
  edit_menu::push(edit_menu::Command::Undo);
  edit_menu::push(edit_menu::Command::Undo);
  edit_menu::push(edit_menu::Command::Redo);
  window->on_timer();
  EXPECT_EQ(view.undos, 2);
  EXPECT_EQ(view.redos, 1);
  EXPECT_TRUE(edit_menu::take_all().empty());
}

TEST_F(EditorWindowTest, DroppingTheLastInnerCancelsTheViewsInteraction) {
  EXPECT_EQ(view.cancels, 0);
  // The fixture's constructor kept no handle to the cell, so the window holds the last one and
  // destroying it ends the view.
  window.reset();
  EXPECT_EQ(view.cancels, 1);
}

TEST_F(EditorWindowTest, FramesAreDrawnIntoTheSinksOwnBufferAndWhollyAgainWhenItGivesItUp) {
  std::vector<Presented> shown;
  bool holds = true;
  auto sink = std::make_unique<HoldingSink>(shown, holds);
  // Moving the unique_ptr leaves the sink where it is, so this reference stays good as long as the
  // cell lives.
  HoldingSink& held = *sink;
  auto cell = x11::InnerCell::make(std::make_unique<FakeView>(view), std::move(sink), varnel_core::Size{972, 700}, 1.0f, 1.0);
  auto in = cell.try_borrow();
  in->apply_scale(1.0);
  EXPECT_EQ(in->pixels.width(), 1u);  // no frame of its own beside the sink's
  EXPECT_EQ(in->frame_size, (varnel_core::FrameSize{972, 700}));
  ASSERT_TRUE(in->draw().has_value());
  view.damage = true;
  view.drawn = {{10, 20, 30, 40}};
  ASSERT_TRUE(in->draw().has_value());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(view.target, held.held());
  EXPECT_EQ(held.from, (std::vector<const std::uint32_t*>{held.held(), held.held()}));
  EXPECT_EQ(shown[1].rects, view.drawn);

  // The buffer it drew into is gone: everything is drawn again into a frame of the window's own,
  // and presented whole.
  holds = false;
  // Counted relative to now because this view shares its log with the one in the fixture's window.
  const std::size_t scales = view.scales.size();
  ASSERT_TRUE(in->draw().has_value());
  // Losing the sink's buffer makes draw apply the scale again. That damages the whole view and
  // gives the window a 972-pixel-wide frame in place of the 1-pixel placeholder.
  EXPECT_EQ(view.scales.size(), scales + 1);
  EXPECT_EQ(in->pixels.width(), 972u);
  EXPECT_EQ(view.target, in->pixels.words().data());
  ASSERT_EQ(shown.size(), 3u);
  // Presented whole even though the view still reports a single rectangle, since the new buffer
  // has none of the earlier frame's pixels.
  EXPECT_TRUE(shown[2].rects.empty());
}
