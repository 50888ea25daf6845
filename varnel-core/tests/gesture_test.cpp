// Tests for GestureRecognizer: clicks and click counting, the drag threshold and deltas,
// drag targets, untracked buttons, hover and hover-hold timing, wheel, keys and focus,
// drops, focus loss, cancel and page changes. Time is passed in; nothing sleeps.
#include "varnel_core/gesture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace varnel_core {

// Readable failures: "3:Drag{dx 0, dy 4, at 30,34}".
void PrintTo(const RoutedEvent& r, std::ostream* os) {
  *os << r.control << ":";
  // The visitor is generic and branches with if constexpr, so each instantiation compiles just the
  // branch for its own event type. That lets every branch read fields which the other event types
  // lack.
  std::visit(
      [os](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        namespace ce = control_event;
        // Press and Release carry the same fields, so one branch prints both. The casts to int
        // keep a std::uint8_t from being streamed as a character.
        if constexpr (std::is_same_v<E, ce::Press> || std::is_same_v<E, ce::Release>) {
          *os << (std::is_same_v<E, ce::Press> ? "Press" : "Release") << "{button "
              << static_cast<int>(e.button) << "/" << static_cast<int>(e.other_button) << ", at " << e.x << ","
              << e.y << "}";
        } else if constexpr (std::is_same_v<E, ce::Click>) {
          *os << "Click{count " << static_cast<int>(e.count) << "}";
        } else if constexpr (std::is_same_v<E, ce::DragStart>) {
          *os << "DragStart{at " << e.x << "," << e.y << "}";
        } else if constexpr (std::is_same_v<E, ce::Drag>) {
          *os << "Drag{dx " << e.dx << ", dy " << e.dy << ", at " << e.x << "," << e.y << "}";
        } else if constexpr (std::is_same_v<E, ce::DragEnd>) {
          *os << "DragEnd{target " << (e.target ? std::to_string(*e.target) : "none") << "}";
        } else if constexpr (std::is_same_v<E, ce::Scroll>) {
          *os << "Scroll{" << e.dx << ", " << e.dy << "}";
        } else if constexpr (std::is_same_v<E, ce::HoverMove>) {
          *os << "HoverMove{" << e.x << "," << e.y << "}";
        } else if constexpr (std::is_same_v<E, ce::Key>) {
          *os << "Key{code " << static_cast<int>(e.key.code()) << (e.down ? ", down}" : ", up}");
        } else {
          // Reached by the types without a branch above: Drop, HoverEnter, HoverLeave and
          // HoverHold. The name is looked up by variant index, so this list must follow the order
          // of ControlEvent's alternatives. After adding or reordering an alternative, update it,
          // or failures print the wrong name or read past the end.
          constexpr const char* kNames[] = {"Drop",    "Press",     "Release",    "Click",      "DragStart",
                                            "Drag",    "DragEnd",   "Scroll",     "HoverEnter", "HoverMove",
                                            "HoverLeave", "HoverHold", "Key"};
          *os << kNames[ControlEvent(e).index()];
        }
      },
      r.event);
}

}  // namespace varnel_core

namespace {

using namespace varnel_core;  // NOLINT: tests name many event types
namespace ce = varnel_core::control_event;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Events = std::vector<RoutedEvent>;

// Pins the numeric value of each phase, so reordering or inserting an enumerator stops the build
// here.
static_assert(static_cast<int>(GestureRecognizer::Phase::Idle) == 0 &&
              static_cast<int>(GestureRecognizer::Phase::UntrackedPress) == 1 &&
              static_cast<int>(GestureRecognizer::Phase::Pressed) == 2 &&
              static_cast<int>(GestureRecognizer::Phase::Dragging) == 3);
// Pins the button numbers as well. PrintTo shows buttons as these integers, so "button 1/0" in a
// failure message means Secondary.
static_assert(static_cast<int>(Button::Primary) == 0 && static_cast<int>(Button::Secondary) == 1 &&
              static_cast<int>(Button::Middle) == 2 && static_cast<int>(Button::Other) == 3);

// These ids must agree with the .id fields in kControls, which also equal each entry's position in
// that array.
constexpr ControlId kKnob = 0;
constexpr ControlId kFader = 1;
constexpr ControlId kOnA = 4;  // page 0 of group 0
constexpr ControlId kOnB = 5;  // page 1 of group 0, same spot

// The overlaps are deliberate. The meter covers the knob's top strip, y 10 to 20, and the tests
// expect hits there to reach the knob. on_a and on_b share one rectangle and differ just in the
// page they are shown on, so the shown page decides which one is hit.
constexpr Control kControls[] = {
    {.rect = {10, 10, 40, 40}, .name = "knob", .kind = ControlKind::Knob, .id = 0},
    {.rect = {60, 10, 20, 80}, .name = "fader", .kind = ControlKind::Fader, .id = 1},
    {.rect = {10, 10, 40, 10}, .name = "meter", .kind = ControlKind::Meter, .id = 2},  // over the knob's top
    {.rect = {200, 100, 40, 40}, .name = "scope", .kind = ControlKind::Scope, .id = 3},
    {.rect = {100, 10, 20, 20}, .name = "on_a", .kind = ControlKind::Button, .id = 4, .shown_on = PageRef{0, 0}},
    {.rect = {100, 10, 20, 20}, .name = "on_b", .kind = ControlKind::Button, .id = 5, .shown_on = PageRef{0, 1}},
};
// There is a single group, so a list of shown pages needs one entry: {1} shows page 1 of group 0.
constexpr PageGroup kGroups[] = {{.name = "pages", .region = {100, 10, 20, 20}}};
constexpr Layout kLayout{.controls = kControls, .page_groups = kGroups, .size = {300, 200}};

struct Point {
  float x, y;
};
// Inside the knob (10 to 50 on both axes) and below the meter, whose bottom edge is at y 20.
constexpr Point kOnKnob{30, 30};
constexpr Point kOnFader{70, 50};
constexpr Point kOnMeterOverKnob{30, 15};
constexpr Point kOnScope{220, 120};
constexpr Point kOnPaged{110, 20};
// Outside every rectangle: the scope starts at x 200 and the others end at x 120 or earlier.
constexpr Point kEmpty{150, 150};

constexpr Modifiers kShift{.shift = true};

RoutedEvent ev(ControlId id, ControlEvent e) { return RoutedEvent{id, std::move(e)}; }

// googletest builds a new fixture object for each test, so every test starts with an idle
// recognizer that has no hover, focus or click history. The helpers each return just the events of
// their own call, which lets a test check one step at a time.
class GestureRecognizerTest : public ::testing::Test {
 protected:
  // The recognizer appends to the vector it is given, so a fresh one per call keeps events of
  // earlier steps out of the result.
  Events feed(RawKind kind, double t) {
    Events out;
    rec_.handle(kLayout, RawEvent{std::move(kind), t}, out);
    return out;
  }
  Events press(Point p, double t, Button b = Button::Primary, std::uint8_t other = 0, Modifiers m = {}) {
    return feed(raw::Press{m, p.x, p.y, b, other}, t);
  }
  Events release(Point p, double t, Button b = Button::Primary, std::uint8_t other = 0, Modifiers m = {}) {
    return feed(raw::Release{m, p.x, p.y, b, other}, t);
  }
  Events move(Point p, double t, Modifiers m = {}) { return feed(raw::Move{m, p.x, p.y}, t); }
  Events key(Key k, double t, bool down = true) { return feed(raw::Key{k, {}, down}, t); }
  // Time passes for the recognizer just through the timestamps given to it, so a hover-hold falls
  // due when a test calls this with a late enough time.
  Events tick(double t) {
    Events out;
    rec_.tick(t, out);
    return out;
  }
  Events cancel() {
    Events out;
    rec_.cancel(out);
    return out;
  }
  // The vector is a by-value parameter and dies when this helper returns. Later hit tests
  // therefore work only if the recognizer has copied the pages.
  void show_pages(std::vector<std::uint16_t> pages) { rec_.set_shown_pages(kLayout, pages); }
  // A press and release at one spot, returning the release's events.
  Events click(Point p, double t_press, double t_release) {
    // The press's events are dropped, but its effects on focus and click counting remain.
    press(p, t_press);
    return release(p, t_release);
  }

  // Table-driven tests assign a new GestureRecognizer here for each case, so no click count, hover
  // or focus carries over.
  GestureRecognizer rec_;
};

// --- clicks ---------------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, PressAndReleaseWithoutMovingIsAClick) {
  // Hovering the knob first means the release finds the hover unchanged, so no HoverEnter is added
  // to the exact lists below.
  move(kOnKnob, 0);
  EXPECT_THAT(press(kOnKnob, 100, Button::Primary, 0, kShift),
              ElementsAre(ev(kKnob, ce::Press{kShift, 30, 30, Button::Primary, 0})));
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Pressed);
  EXPECT_EQ(rec_.pressed(), kKnob);
  // The pointer has moved by (1, 2), about 2.24 units, which is within the drag threshold of 3, so
  // this is still a click. Release comes before Click.
  EXPECT_THAT(release({31, 32}, 150, Button::Primary, 0, kShift),
              ElementsAre(ev(kKnob, ce::Release{kShift, 31, 32, Button::Primary, 0}),
                          ev(kKnob, ce::Click{kShift, 1})));
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Idle);
  EXPECT_EQ(rec_.pressed(), std::nullopt);
}

TEST_F(GestureRecognizerTest, ReleaseHoversTheControlUnderThePointer) {
  // Nothing was hovered before the press, so the release enters the knob.
  press(kOnKnob, 0);
  // The hover is updated last, after the Release and Click have been sent.
  EXPECT_THAT(release(kOnKnob, 10), ElementsAre(ev(kKnob, ce::Release{{}, 30, 30, Button::Primary, 0}),
                                                ev(kKnob, ce::Click{{}, 1}), ev(kKnob, ce::HoverEnter{})));
  EXPECT_EQ(rec_.hovered(), kKnob);
}

// The limit is 400 ms and inclusive. With the first release at 50, a press at 450 is 400 ms later
// and counts as 2, while one at 450.5 starts again at 1.
TEST(GestureClickCountTest, SecondClickCountsWithinTheWindowFromTheFirstRelease) {
  struct Case {
    const char* what;
    double first_release;  // the first press is at 0
    double second_press;
    Point second_at;
    ControlId second_control;
    std::uint8_t count;
  };
  const Case kCases[] = {
      {"300 ms later", 50, 350, kOnKnob, kKnob, 2},
      {"exactly 400 ms later", 50, 450, kOnKnob, kKnob, 2},
      {"just over 400 ms", 50, 450.5, kOnKnob, kKnob, 1},
      {"450 ms later", 50, 500, kOnKnob, kKnob, 1},
      {"on another control", 50, 100, kOnFader, kFader, 1},
      // The window runs from the first release, not the first press (which was 650 ms ago).
      {"after a long first press", 300, 650, kOnKnob, kKnob, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own recognizer, or clicks from the previous case could raise the count.
    GestureRecognizer rec;
    Events out;
    rec.handle(kLayout, {raw::Press{{}, kOnKnob.x, kOnKnob.y}, 0}, out);
    rec.handle(kLayout, {raw::Release{{}, kOnKnob.x, kOnKnob.y}, c.first_release}, out);
    // Drops the first click's events. Without this, the cases expecting a count of 1 would be
    // satisfied by the first Click and would prove nothing about the second.
    out.clear();
    rec.handle(kLayout, {raw::Press{{}, c.second_at.x, c.second_at.y}, c.second_press}, out);
    rec.handle(kLayout, {raw::Release{{}, c.second_at.x, c.second_at.y}, c.second_press + 20}, out);
    EXPECT_THAT(out, ::testing::Contains(ev(c.second_control, ce::Click{{}, c.count})));
  }
}

// Each press comes 90 ms after the previous release (10 to 100, 110 to 200 and so on), well inside
// the 400 ms window, so all 300 clicks form one run.
TEST_F(GestureRecognizerTest, ClickCountKeepsRisingAndSaturatesAt255) {
  std::vector<int> counts;
  for (int i = 0; i < 300; ++i) {
    for (const RoutedEvent& r : click(kOnKnob, i * 100.0, i * 100.0 + 10)) {
      if (const auto* c = std::get_if<ce::Click>(&r.event)) counts.push_back(c->count);
    }
  }
  ASSERT_EQ(counts.size(), 300u);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[2], 3);
  // Index 254 is the 255th click, the first to reach the largest value of a std::uint8_t. The next
  // one must stay there instead of wrapping to 0.
  EXPECT_EQ(counts[254], 255);
  EXPECT_EQ(counts[255], 255);
  EXPECT_EQ(counts[299], 255);
}

TEST_F(GestureRecognizerTest, ADragBreaksClickCounting) {
  // This click leaves a count of 1 behind. The last click's press at 100 is just 90 ms after this
  // release, so time alone would make it a double click; the drag in between is what resets the
  // count.
  click(kOnKnob, 0, 10);
  press(kOnKnob, 50);
  move({30, 40}, 60);
  release({30, 40}, 70);
  EXPECT_THAT(click(kOnKnob, 100, 110), ::testing::Contains(ev(kKnob, ce::Click{{}, 1})));
}

// Here the drag ends through cancel() with no release, and the count must be reset all the same.
// The final press is again 90 ms after the first click's release.
TEST_F(GestureRecognizerTest, ACancelledDragAlsoBreaksClickCounting) {
  click(kOnKnob, 0, 10);
  press(kOnKnob, 50);
  move({30, 40}, 60);
  cancel();
  EXPECT_THAT(click(kOnKnob, 100, 110), ::testing::Contains(ev(kKnob, ce::Click{{}, 1})));
}

// --- drags ----------------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, DragStartsOnlyBeyondTheThreshold) {
  // The distance is the straight line from the press point and must be strictly greater than 3:
  // (3, 0) stays a click, while (2.5, 2.5) drags because its length is about 3.54.
  struct Case {
    float dx, dy;
    bool drags;
  };
  const Case kCases[] = {
      // Binary fractions, so the expected deltas are exact.
      {2.875f, 0, false}, {3, 0, false},  // exactly the threshold is not beyond it
      {0, -3.125f, true}, {2, 2, false},  // hypot 2.83
      {2.5f, 2.5f, true},               // hypot 3.54, though neither axis passes 3
      {-3.25f, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    rec_ = GestureRecognizer{};
    press(kOnKnob, 0);
    const Point to{kOnKnob.x + c.dx, kOnKnob.y + c.dy};
    if (c.drags) {
      // One move yields both events. DragStart reports the press point, and the first Drag carries
      // the whole travel since the press, so the distance used up by the threshold is not lost.
      EXPECT_THAT(move(to, 10), ElementsAre(ev(kKnob, ce::DragStart{{}, kOnKnob.x, kOnKnob.y}),
                                            ev(kKnob, ce::Drag{{}, c.dx, c.dy, to.x, to.y})));
      EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Dragging);
      // With a fresh recognizer, a click would have count 1 and no modifiers, so this is the exact
      // event that must be absent.
      EXPECT_THAT(release(to, 20), ::testing::Not(::testing::Contains(ev(kKnob, ce::Click{{}, 1}))));
    } else {
      EXPECT_THAT(move(to, 10), IsEmpty());
      EXPECT_THAT(release(to, 20), ::testing::Contains(ev(kKnob, ce::Click{{}, 1})));
    }
  }
}

TEST_F(GestureRecognizerTest, DragDeltasRunFromThePressThenFromEachMove) {
  press({30, 30}, 0);
  EXPECT_THAT(move({30, 31}, 10), IsEmpty());  // below the threshold: the press point stays
  // The delta is 34 - 30 = 4, measured from the press, and not 34 - 31 = 3 from the previous move.
  EXPECT_THAT(move({30, 34}, 20, kShift),
              ElementsAre(ev(kKnob, ce::DragStart{kShift, 30, 30}), ev(kKnob, ce::Drag{kShift, 0, 4, 30, 34})));
  // Once dragging, deltas run from the last move: 32 - 30 = 2 and 40 - 34 = 6.
  EXPECT_THAT(move({32, 40}, 30), ElementsAre(ev(kKnob, ce::Drag{{}, 2, 6, 32, 40})));
  EXPECT_THAT(move({32, 39}, 40), ElementsAre(ev(kKnob, ce::Drag{{}, 0, -1, 32, 39})));
  // A move to the same spot still produces a Drag, with zero deltas, so receivers must accept
  // those.
  EXPECT_THAT(move({32, 39}, 50), ElementsAre(ev(kKnob, ce::Drag{{}, 0, 0, 32, 39})));
}

TEST_F(GestureRecognizerTest, DragEndNamesTheShownControlUnderTheRelease) {
  struct Case {
    const char* what;
    Point at;
    std::optional<ControlId> target;
  };
  // Displays cannot be targets. The meter lets the hit through to the knob beneath it, and the
  // scope, with nothing beneath it, gives no target, just like the empty faceplate.
  const Case kCases[] = {
      {"a fader", kOnFader, kFader},
      {"empty faceplate", kEmpty, std::nullopt},
      {"the dragged knob itself", kOnKnob, kKnob},
      {"a meter over the knob", kOnMeterOverKnob, kKnob},
      {"a scope", kOnScope, std::nullopt},
      {"the shown one of two paged buttons", kOnPaged, kOnA},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    rec_ = GestureRecognizer{};
    press({20, 40}, 0);
    // Five units down is past the threshold, so the drag is already running before the pointer
    // goes to the case's point.
    move({20, 45}, 10);
    move(c.at, 20);
    const Events out = release(c.at, 30, Button::Primary, 0, kShift);
    // Stops the test before out[0] and out[1] are read from a shorter list. The size is a minimum
    // because a HoverEnter follows when there is a target.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], ev(kKnob, ce::Release{kShift, c.at.x, c.at.y, Button::Primary, 0}));
    EXPECT_EQ(out[1], ev(kKnob, ce::DragEnd{c.target, kShift}));
    EXPECT_EQ(rec_.hovered(), c.target);
  }
}

TEST_F(GestureRecognizerTest, ReleasedDragMovesTheHoverToTheTarget) {
  move(kOnKnob, 0);
  press(kOnKnob, 10);
  move(kOnFader, 20);
  // The dragged control hears the end of its gesture first. Then the old hover is left before the
  // new one is entered.
  EXPECT_THAT(release(kOnFader, 30),
              ElementsAre(ev(kKnob, ce::Release{{}, kOnFader.x, kOnFader.y, Button::Primary, 0}),
                          ev(kKnob, ce::DragEnd{kFader, {}}), ev(kKnob, ce::HoverLeave{}),
                          ev(kFader, ce::HoverEnter{})));
}

TEST_F(GestureRecognizerTest, DraggingProducesNoHoverEvents) {
  move(kOnKnob, 0);
  press(kOnKnob, 10);
  move(kOnFader, 20);
  // The pointer has crossed the fader and the empty faceplate, yet the knob gets a plain Drag of
  // (80, 100) and stays hovered. Hover is brought up to date at the release.
  EXPECT_THAT(move(kEmpty, 30), ElementsAre(ev(kKnob, ce::Drag{{}, kEmpty.x - kOnFader.x, kEmpty.y - kOnFader.y,
                                                                 kEmpty.x, kEmpty.y})));
  EXPECT_EQ(rec_.hovered(), kKnob);
}

TEST_F(GestureRecognizerTest, LeavingTheWindowDuringADragChangesNothing) {
  move(kOnKnob, 0);
  press(kOnKnob, 5);
  move({30, 40}, 10);
  EXPECT_THAT(feed(raw::Leave{}, 20), IsEmpty());
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Dragging);
  EXPECT_EQ(rec_.hovered(), kKnob);
  // The Leave did not disturb the last drag position either: the delta is 50 - 40 = 10.
  EXPECT_THAT(move({30, 50}, 30), ElementsAre(ev(kKnob, ce::Drag{{}, 0, 10, 30, 50})));
}

TEST_F(GestureRecognizerTest, NonPrimaryReleaseDuringADragIsIgnored) {
  press(kOnKnob, 0);
  move({30, 40}, 10);
  // The drag belongs to the primary button, so another button's release neither ends it nor is
  // passed on.
  EXPECT_THAT(release({30, 40}, 20, Button::Secondary), IsEmpty());
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Dragging);
}

// --- other buttons --------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, SecondaryButtonPressesAndReleasesButNeverClicksOrDrags) {
  move(kOnKnob, 0);
  EXPECT_THAT(press(kOnKnob, 10, Button::Secondary),
              ElementsAre(ev(kKnob, ce::Press{{}, 30, 30, Button::Secondary, 0})));
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::UntrackedPress);
  EXPECT_EQ(rec_.pressed(), std::nullopt);
  EXPECT_EQ(rec_.focused(), kKnob);
  EXPECT_THAT(release(kOnKnob, 20, Button::Primary), IsEmpty());  // not the tracked button
  // The move covers 15 units, far past the drag threshold, but an untracked press does not turn
  // into a drag. HoverMove is held back too while the button is down.
  EXPECT_THAT(move({30, 45}, 30), IsEmpty());
  EXPECT_THAT(release({30, 45}, 40, Button::Secondary),
              ElementsAre(ev(kKnob, ce::Release{{}, 30, 45, Button::Secondary, 0})));
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Idle);
}

TEST_F(GestureRecognizerTest, OtherButtonsMatchByTheirNumber) {
  press(kOnKnob, 0, Button::Other, 5);
  // A release with another number leaves the press in progress, which is why the matching release
  // below still gets through.
  EXPECT_THAT(release(kOnKnob, 10, Button::Other, 6), IsEmpty());
  EXPECT_THAT(release(kOnKnob, 20, Button::Other, 5),
              ElementsAre(ev(kKnob, ce::Release{{}, 30, 30, Button::Other, 5}), ev(kKnob, ce::HoverEnter{})));
}

TEST_F(GestureRecognizerTest, MiddleReleaseIgnoresTheOtherNumber) {
  press(kOnKnob, 0, Button::Middle, 1);
  // The number is compared just for Button::Other. For Middle, 1 and 9 still match, and the
  // release's own number is passed on in the event.
  EXPECT_THAT(release(kOnKnob, 10, Button::Middle, 9),
              ElementsAre(ev(kKnob, ce::Release{{}, 30, 30, Button::Middle, 9}), ev(kKnob, ce::HoverEnter{})));
}

TEST_F(GestureRecognizerTest, ASecondPressWhileOneIsDownIsIgnored) {
  press(kOnKnob, 0);
  // The ignored presses land on the fader, so the checks below also show that they do not take the
  // focus from the knob.
  EXPECT_THAT(press(kOnFader, 10, Button::Secondary), IsEmpty());
  EXPECT_THAT(press(kOnFader, 20), IsEmpty());
  EXPECT_EQ(rec_.focused(), kKnob);
  EXPECT_EQ(rec_.pressed(), kKnob);
}

TEST_F(GestureRecognizerTest, PressOnEmptyFaceplateProducesNothingAndIsTracked) {
  EXPECT_THAT(press(kEmpty, 0), IsEmpty());
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::UntrackedPress);
  // The pointer enters the knob here, but no hover event comes until the button is up.
  EXPECT_THAT(move(kOnKnob, 10), IsEmpty());
  // The release over the knob only hovers it: the press was not on it.
  EXPECT_THAT(release(kOnKnob, 20), ElementsAre(ev(kKnob, ce::HoverEnter{})));
}

TEST_F(GestureRecognizerTest, ReleaseWithoutAPressIsIgnored) {
  // A stray release does not even update the hover, unlike one that ends a press.
  EXPECT_THAT(release(kOnKnob, 0), IsEmpty());
  EXPECT_EQ(rec_.hovered(), std::nullopt);
}

// --- hover ----------------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, MovesEnterMoveAndLeaveControls) {
  EXPECT_THAT(move(kOnKnob, 0), ElementsAre(ev(kKnob, ce::HoverEnter{}), ev(kKnob, ce::HoverMove{30, 30})));
  EXPECT_THAT(move({31, 30}, 10), ElementsAre(ev(kKnob, ce::HoverMove{31, 30})));
  // The old control is left before the new one is entered, and the HoverMove goes to the new one.
  EXPECT_THAT(move(kOnFader, 20), ElementsAre(ev(kKnob, ce::HoverLeave{}), ev(kFader, ce::HoverEnter{}),
                                              ev(kFader, ce::HoverMove{kOnFader.x, kOnFader.y})));
  EXPECT_THAT(move(kEmpty, 30), ElementsAre(ev(kFader, ce::HoverLeave{})));
  // The scope is a display, so it cannot be hovered and this move has no receiver.
  EXPECT_THAT(move(kOnScope, 40), IsEmpty());
  EXPECT_EQ(rec_.hovered(), std::nullopt);
}

TEST_F(GestureRecognizerTest, LeavingTheWindowEndsTheHover) {
  move(kOnKnob, 0);
  EXPECT_THAT(feed(raw::Leave{}, 100), ElementsAre(ev(kKnob, ce::HoverLeave{})));
  EXPECT_EQ(rec_.hovered(), std::nullopt);
  EXPECT_THAT(feed(raw::Leave{}, 110), IsEmpty());
  // The move at 0 would have made a hover-hold due at 500; leaving the window disarmed it.
  EXPECT_THAT(tick(1000), IsEmpty());
}

TEST_F(GestureRecognizerTest, HoverHoldFiresOnceAfterThePointerRests) {
  // The delay is 500 ms and inclusive: a rest that begins at 1000 fires at 1500 but not at 1499.9.
  move(kOnKnob, 1000);
  EXPECT_THAT(tick(1499.9), IsEmpty());
  EXPECT_THAT(tick(1500), ElementsAre(ev(kKnob, ce::HoverHold{})));
  EXPECT_THAT(tick(2500), IsEmpty());  // exactly one per rest
  // Moving again re-arms it from the new move.
  move({31, 30}, 2600);
  EXPECT_THAT(tick(3099), IsEmpty());
  EXPECT_THAT(tick(3100), ElementsAre(ev(kKnob, ce::HoverHold{})));
}

TEST_F(GestureRecognizerTest, EachMoveRestartsTheHoverHoldDelay) {
  move(kOnKnob, 0);
  move({31, 30}, 400);
  // Counting from the first move, the hold would be due now. The move at 400 pushed it to 900.
  EXPECT_THAT(tick(500), IsEmpty());
  EXPECT_THAT(tick(900), ElementsAre(ev(kKnob, ce::HoverHold{})));
}

TEST_F(GestureRecognizerTest, EnteringAnotherControlRestartsTheHoverHold) {
  move(kOnKnob, 0);
  move(kOnFader, 300);
  EXPECT_THAT(tick(500), IsEmpty());
  EXPECT_THAT(tick(800), ElementsAre(ev(kFader, ce::HoverHold{})));
}

TEST_F(GestureRecognizerTest, PressingDisarmsTheHoverHold) {
  move(kOnKnob, 0);
  press(kOnKnob, 100);
  // The pointer is still on the knob, so this release causes no hover change. It takes another
  // move to arm the hold again, which here falls due at 1100 + 500 = 1600.
  release(kOnKnob, 150);  // the hover does not change, so nothing re-arms it
  EXPECT_THAT(tick(1000), IsEmpty());
  move({31, 30}, 1100);
  EXPECT_THAT(tick(1600), ElementsAre(ev(kKnob, ce::HoverHold{})));
}

TEST_F(GestureRecognizerTest, HoverHoldWaitsForTheIdlePhase) {
  press(kOnKnob, 0);
  Events out;
  rec_.set_hover(kFader, out, 10);  // arms the timer mid-press
  EXPECT_THAT(out, ElementsAre(ev(kFader, ce::HoverEnter{})));
  // The hold has been due since 510 but is kept back while the press lasts. This tick must not use
  // it up, since the one after the release still has to deliver it.
  EXPECT_THAT(tick(1000), IsEmpty());
  release(kOnFader, 1100);  // same hover: the armed timer stays
  EXPECT_THAT(tick(1200), ElementsAre(ev(kFader, ce::HoverHold{})));
}

TEST_F(GestureRecognizerTest, SetHoverToTheSameControlDoesNothing) {
  Events out;
  rec_.set_hover(kKnob, out, 0);
  // If this repeated call counted as a change, it would add a second HoverEnter to the list below.
  rec_.set_hover(kKnob, out, 400);
  rec_.set_hover(std::nullopt, out, 450);
  rec_.set_hover(std::nullopt, out, 460);
  EXPECT_THAT(out, ElementsAre(ev(kKnob, ce::HoverEnter{}), ev(kKnob, ce::HoverLeave{})));
  EXPECT_THAT(tick(2000), IsEmpty());  // leaving disarmed it
}

// --- wheel ----------------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, WheelScrollsTheControlUnderThePointer) {
  struct Case {
    const char* what;
    Point at;
    std::optional<ControlId> target;
  };
  const Case kCases[] = {
      {"a knob", kOnKnob, kKnob},
      {"a meter over the knob", kOnMeterOverKnob, kKnob},
      {"a scope", kOnScope, std::nullopt},
      {"empty faceplate", kEmpty, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The modifiers and both deltas must arrive unchanged, including the fraction and the sign.
    const Events out = feed(raw::Wheel{kShift, c.at.x, c.at.y, 0.5f, -2}, 0);
    if (c.target) {
      EXPECT_THAT(out, ElementsAre(ev(*c.target, ce::Scroll{kShift, 0.5f, -2})));
    } else {
      EXPECT_THAT(out, IsEmpty());
    }
  }
}

TEST_F(GestureRecognizerTest, WheelWorksDuringADragAndLeavesItRunning) {
  press(kOnKnob, 0);
  move({30, 40}, 10);
  // The scroll goes to the fader under the pointer, not to the knob being dragged.
  EXPECT_THAT(feed(raw::Wheel{{}, kOnFader.x, kOnFader.y, 0, 1}, 20), ElementsAre(ev(kFader, ce::Scroll{{}, 0, 1})));
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Dragging);
}

// --- keys and focus -------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, KeysGoToTheLastPressedControl) {
  // Keys are dropped while no control has the focus.
  EXPECT_THAT(key(Key::Enter, 0), IsEmpty());  // nothing focused yet
  click(kOnKnob, 10, 20);
  move(kEmpty, 30);  // the pointer leaves the knob; the focus stays
  // Leaving the window ends the hover but not the keyboard focus.
  feed(raw::Leave{}, 40);
  EXPECT_THAT(feed(raw::Key{Key::from_char(U'x'), kShift, true}, 50),
              ElementsAre(ev(kKnob, ce::Key{Key::from_char(U'x'), kShift, true})));
  EXPECT_THAT(key(Key::ArrowUp, 60, false), ElementsAre(ev(kKnob, ce::Key{Key::ArrowUp, {}, false})));
}

TEST_F(GestureRecognizerTest, ASecondaryPressAlsoTakesTheFocus) {
  press(kOnFader, 0, Button::Secondary);
  EXPECT_THAT(key(Key::Tab, 10), ElementsAre(ev(kFader, ce::Key{Key::Tab, {}, true})));
}

TEST_F(GestureRecognizerTest, PressOnEmptyFaceplateDropsTheFocus) {
  click(kOnKnob, 0, 10);
  click(kEmpty, 20, 30);
  EXPECT_EQ(rec_.focused(), std::nullopt);
  EXPECT_THAT(key(Key::Enter, 40), IsEmpty());
}

TEST_F(GestureRecognizerTest, PressOnADisplayOnlyDropsTheFocus) {
  click(kOnKnob, 0, 10);
  // The scope is a display and cannot take the focus, so pressing it has the same effect as
  // pressing the empty faceplate.
  click(kOnScope, 20, 30);
  EXPECT_THAT(key(Key::Enter, 40), IsEmpty());
}

TEST_F(GestureRecognizerTest, LosingTheWindowFocusMidDragEndsTheDragWithoutTarget) {
  press(kOnKnob, 0, Button::Primary, 0, kShift);
  move(kOnFader, 10, kShift);
  // No Release comes with this DragEnd, since the button did not go up, and its modifiers are
  // empty although shift was held during the drag.
  EXPECT_THAT(feed(raw::FocusLost{}, 20), ElementsAre(ev(kKnob, ce::DragEnd{std::nullopt, {}})));
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Idle);
  EXPECT_EQ(rec_.focused(), std::nullopt);
  EXPECT_THAT(release(kOnFader, 30), IsEmpty());  // the gesture is over
  EXPECT_THAT(key(Key::Enter, 40), IsEmpty());
}

TEST_F(GestureRecognizerTest, LosingTheWindowFocusMidPressEndsItWithoutAClick) {
  press(kOnKnob, 0);
  // The press had not become a drag, so there is no DragEnd to send. The knob gets neither a
  // Release nor a Click for it.
  EXPECT_THAT(feed(raw::FocusLost{}, 10), IsEmpty());
  EXPECT_THAT(release(kOnKnob, 20), IsEmpty());
}

// --- drops ----------------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, DropsGoToTheControlUnderTheDropPoint) {
  const DropPayload files = DropFiles{"/tmp/a.preset", "/tmp/b.presetbank"};
  EXPECT_THAT(feed(raw::Drop{files, kOnKnob.x, kOnKnob.y}, 0), ElementsAre(ev(kKnob, ce::Drop{files})));
  // The largest 32-bit value is included to check that payload values arrive intact.
  const DropPayload values = DropValues{1, 2, 0xFFFFFFFF};
  EXPECT_THAT(feed(raw::Drop{values, kOnMeterOverKnob.x, kOnMeterOverKnob.y}, 10),
              ElementsAre(ev(kKnob, ce::Drop{values})));
  EXPECT_THAT(feed(raw::Drop{files, kEmpty.x, kEmpty.y}, 20), IsEmpty());
  EXPECT_THAT(feed(raw::Drop{files, kOnScope.x, kOnScope.y}, 30), IsEmpty());
}

// --- cancel ---------------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, CancelEndsADragAndKeepsFocusAndHover) {
  move(kOnKnob, 0);
  press(kOnKnob, 10, Button::Primary, 0, kShift);
  move({30, 40}, 20, kShift);
  // The DragEnd has no target and no modifiers, even though the drag was made with shift held.
  EXPECT_THAT(cancel(), ElementsAre(ev(kKnob, ce::DragEnd{std::nullopt, {}})));
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Idle);
  EXPECT_EQ(rec_.hovered(), kKnob);
  EXPECT_EQ(rec_.focused(), kKnob);
  EXPECT_THAT(cancel(), IsEmpty());                 // only one DragEnd per DragStart
  EXPECT_THAT(release({30, 40}, 30), IsEmpty());    // the release that follows is ignored
}

TEST_F(GestureRecognizerTest, CancelEndsAPressOrUntrackedPressSilently) {
  press(kOnKnob, 0);
  EXPECT_THAT(cancel(), IsEmpty());
  EXPECT_THAT(release(kOnKnob, 10), IsEmpty());  // no Click
  // The same check for a press in the UntrackedPress phase, which cancel() must also return to
  // Idle.
  press(kOnFader, 20, Button::Secondary);
  EXPECT_THAT(cancel(), IsEmpty());
  EXPECT_EQ(rec_.phase(), GestureRecognizer::Phase::Idle);
  // A new gesture starts normally.
  EXPECT_THAT(press(kOnKnob, 30), ElementsAre(ev(kKnob, ce::Press{{}, 30, 30, Button::Primary, 0})));
}

// --- pages ----------------------------------------------------------------------------------

TEST_F(GestureRecognizerTest, HidingTheHoveredControlClearsHoverSilently) {
  show_pages({0});
  move(kOnPaged, 0);
  EXPECT_EQ(rec_.hovered(), kOnA);
  // set_shown_pages takes no event list, so the hidden control gets no HoverLeave. Code that
  // reacts to hover has to handle the page change itself.
  show_pages({1});
  EXPECT_EQ(rec_.hovered(), std::nullopt);
  EXPECT_THAT(tick(1000), IsEmpty());  // its hover-hold was disarmed too
  // The next move finds the control now shown there.
  EXPECT_THAT(move(kOnPaged, 1100), ElementsAre(ev(kOnB, ce::HoverEnter{}), ev(kOnB, ce::HoverMove{110, 20})));
}

TEST_F(GestureRecognizerTest, HidingTheFocusedControlDropsTheFocus) {
  // No pages have been given yet, so page 0 is shown and on_a receives this click and the focus.
  click(kOnPaged, 0, 10);
  EXPECT_EQ(rec_.focused(), kOnA);
  show_pages({0});  // still shown
  EXPECT_EQ(rec_.focused(), kOnA);
  show_pages({1});
  EXPECT_THAT(key(Key::Enter, 20), IsEmpty());
}

// The knob has no shown_on page, so it stays visible whichever page is chosen, and its hover and
// focus are left alone.
TEST_F(GestureRecognizerTest, ControlsOnNoPageKeepHoverAndFocusAcrossPageChanges) {
  move(kOnKnob, 0);
  click(kOnKnob, 10, 20);
  show_pages({1});
  EXPECT_EQ(rec_.hovered(), kKnob);
  EXPECT_EQ(rec_.focused(), kKnob);
}

TEST_F(GestureRecognizerTest, HitTestingUsesItsOwnCopyOfThePages) {
  {
    std::vector<std::uint16_t> pages{1};
    rec_.set_shown_pages(kLayout, pages);
  }  // the caller's pages are gone
  EXPECT_THAT(rec_.shown_pages(), ElementsAre(1));
  EXPECT_THAT(press(kOnPaged, 0), ElementsAre(ev(kOnB, ce::Press{{}, 110, 20, Button::Primary, 0})));
}

TEST_F(GestureRecognizerTest, ADragSurvivesAPageChangeAndEndsOnTheNewPage) {
  show_pages({0});
  press(kOnKnob, 0);
  move({30, 40}, 10);
  show_pages({1});
  // The drag goes on from its last point, (30, 40), as if the page had not changed. The knob is on
  // no page, so it remains the dragged control.
  EXPECT_THAT(move(kOnPaged, 20), ElementsAre(ev(kKnob, ce::Drag{{}, 110 - 30, 20 - 40, 110, 20})));
  // The target is looked up at release time against the pages shown then, so it is on_b and not
  // on_a, which held this spot when the drag began.
  EXPECT_THAT(release(kOnPaged, 30), ElementsAre(ev(kKnob, ce::Release{{}, 110, 20, Button::Primary, 0}),
                                                 ev(kKnob, ce::DragEnd{kOnB, {}}), ev(kOnB, ce::HoverEnter{})));
}

// A group with no entry in the shown pages falls back to page 0, so on_a can be hit before
// set_shown_pages is first called.
TEST_F(GestureRecognizerTest, WithNoPagesGivenPageZeroIsShown) {
  EXPECT_THAT(press(kOnPaged, 0), ElementsAre(ev(kOnA, ce::Press{{}, 110, 20, Button::Primary, 0})));
}

}  // namespace
