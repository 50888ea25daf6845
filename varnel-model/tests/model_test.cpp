// Tests for Model, Edit and UndoStack: bit-exact changes, gestures, undo entries, groups, the
// history limit, redo, replay and host updates.
#include "varnel_model/model.hpp"

#include "print.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using varnel_model::Edit;
using varnel_model::EditOrigin;
using varnel_model::EventKind;
using varnel_model::HostUpdate;
using varnel_model::Model;
using varnel_model::ModelEvent;
using varnel_model::ParamChange;
using varnel_model::ParamSpec;
using varnel_model::ParamValue;
using varnel_model::Taper;
using varnel_model::UndoEntry;
using varnel_model::UndoStack;

// The tests print origins as integers in their traces, so these values are pinned here. Reordering
// the enumerators or widening EditOrigin then fails at compile time instead of in some later
// comparison.
static_assert(sizeof(EditOrigin) == 1 && static_cast<int>(EditOrigin::User) == 0 &&
              static_cast<int>(EditOrigin::Host) == 1 && static_cast<int>(EditOrigin::Replay) == 2);
static_assert(static_cast<int>(EventKind::Set) == 0 && static_cast<int>(EventKind::Begin) == 1 &&
              static_cast<int>(EventKind::End) == 2);
// OnlyTheNewestHundredEntriesAreKept counts with the literal 100, so changing the limit must stop
// the build here before that test turns misleading.
static_assert(UndoStack::kLimit == 100);

namespace {

// These constants are positions in kSpecs. Inserting or moving a spec means renumbering them, and
// also the literal value list in GroupMakesOneEntryOfEveryChangeInIndexOrder.
constexpr std::uint32_t kGain = 0;   // continuous 0..20, default 0
constexpr std::uint32_t kPan = 1;    // continuous -1..1, default 0
constexpr std::uint32_t kMode = 2;   // stepped -1..3, default 0
constexpr std::uint32_t kOn = 3;     // toggle, default 1
constexpr std::uint32_t kMix = 4;    // continuous 0..100, default 100
constexpr std::uint32_t kWidth = 5;  // bipolar skewed -100..100, default 0

// The order is part of the tests: groups and host loads address parameters by index, and a group
// records its changes in ascending index order.
const ParamSpec kSpecs[] = {
    ParamSpec::continuous("Gain", 0.0f, 20.0f, 0.0f),
    ParamSpec::continuous("Pan", -1.0f, 1.0f, 0.0f),
    ParamSpec::stepped("Mode", {}, -1.0f, 3.0f, 0.0f),
    ParamSpec::toggle("On", 1.0f),
    ParamSpec::continuous("Mix", 0.0f, 100.0f, 100.0f),
    ParamSpec::continuous("Width", -100.0f, 100.0f, 0.0f).with_taper(Taper::bipolar_skewed(10.0f)),
};
// Kept by hand, so it must follow the length of kSpecs. It also serves as the first index out of
// range in the host update tests.
constexpr std::uint32_t kCount = 6;

constexpr EditOrigin kOrigins[] = {EditOrigin::User, EditOrigin::Host, EditOrigin::Replay};

// Begin carries the value at the moment the gesture opens, Set the value after limiting and
// rounding, End the value at the close. A drag of Mix from 100 to 40 therefore reads Begin 100,
// Set 40, End 40.
ModelEvent begin_event(EditOrigin o, std::uint32_t p, float v) { return {EventKind::Begin, o, p, v}; }
ModelEvent set_event(EditOrigin o, std::uint32_t p, float v) { return {EventKind::Set, o, p, v}; }
ModelEvent end_event(EditOrigin o, std::uint32_t p, float v) { return {EventKind::End, o, p, v}; }

// Float equality treats 0.0 and -0.0 as equal and a NaN as unequal to itself, so checks of exact
// storage compare the bits instead.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

class ModelTest : public ::testing::Test {
 protected:
  // Each call makes a new Edit. The tests open a gesture through one Edit and close it through
  // another, which works only because the gesture state lives in the Model.
  Edit user() { return model_.edit(EditOrigin::User); }
  Edit host() { return model_.edit(EditOrigin::Host); }

  // The events logged since the last call; compacts behind itself like an editor reader.
  std::vector<ModelEvent> new_events() {
    // read moves cursor_ past the events it returns, which is why a second call yields only what
    // was logged in between. The events are copied out before the log is compacted up to that
    // cursor.
    const varnel_model::EventRuns runs = model_.log().read(cursor_);
    std::vector<ModelEvent> out(runs.begin(), runs.end());
    model_.compact_log(std::array{cursor_});
    return out;
  }

  // One complete user gesture: one undo entry when the value moves.
  void user_gesture(std::uint32_t param, float value) {
    // Limiting can leave the value where it was, or the value can be NaN. Begin and End are logged
    // even then, but no undo entry is made.
    user().begin(param);
    user().set(param, value);
    user().end(param);
  }

  // Returns a copy, so a snapshot taken before an edit keeps the old values for comparison
  // afterwards.
  std::vector<float> current_values() const {
    return {model_.values().begin(), model_.values().end()};
  }

  std::size_t undo_count() const { return model_.history().undo_entries().size(); }
  std::size_t redo_count() const { return model_.history().redo_entries().size(); }

  // GoogleTest builds a new fixture for each test, so every test starts from the defaults with an
  // empty log and history, and cursor_ at 0 sees the log from its first event.
  Model model_{kSpecs};
  std::uint64_t cursor_ = 0;
};

}  // namespace

// Defaults go through the same limiting as edits: 150 becomes 100 and 1.6 becomes step 2. They
// count as the starting state, not as changes, so both log positions stay at 0.
TEST(ModelConstructionTest, StartsAtClampedDefaultsWithNothingElse) {
  const ParamSpec specs[] = {
      ParamSpec::continuous("Over", 0.0f, 100.0f, 150.0f),
      ParamSpec::stepped("Steps", {}, 0.0f, 4.0f, 1.6f),
      ParamSpec::toggle("Flag", 1.0f),
      ParamSpec::continuous("Neg", -1.0f, 1.0f, -0.0f),
  };
  const Model model{specs};
  ASSERT_EQ(model.param_count(), 4u);
  EXPECT_EQ(bits(model.value(0)), bits(100.0f));
  EXPECT_EQ(bits(model.value(1)), bits(2.0f));
  EXPECT_EQ(bits(model.value(2)), bits(1.0f));
  // Limiting must keep the sign of a zero. A plain float comparison would also pass if +0 had been
  // stored.
  EXPECT_EQ(bits(model.value(3)), bits(-0.0f));
  EXPECT_FALSE(model.has_open_gesture());
  for (std::uint32_t p = 0; p < 4; ++p) EXPECT_FALSE(model.gesture(p).origin().has_value());
  EXPECT_EQ(model.log().base(), 0u);
  EXPECT_EQ(model.log().end_position(), 0u);
  EXPECT_THAT(model.history().undo_entries(), IsEmpty());
  EXPECT_THAT(model.history().redo_entries(), IsEmpty());
}

TEST_F(ModelTest, SetStoresTheClampedAndRoundedValue) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case { std::uint32_t param; float value; float stored; };
  const Case kCases[] = {
      {kMode, 1.6f, 2.0f},  {kMode, 2.5f, 3.0f},   {kMode, -0.5f, -1.0f},  // halves away from zero
      {kMode, 7.0f, 3.0f},  {kMode, -1.5f, -1.0f}, {kOn, 0.4f, 0.0f},
      {kOn, -3.0f, 0.0f},   {kGain, 25.0f, 20.0f}, {kGain, inf, 20.0f},
      {kPan, -inf, -1.0f},  {kPan, 0.3f, 0.3f},    {kMix, 12.345f, 12.345f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "param " << c.param << " set to " << c.value);
    // A new model for each row, because a row must produce a real change. Gain set to 25 and then
    // to infinity both store 20, so on a shared model the second set would log nothing.
    Model model{kSpecs};
    model.edit(EditOrigin::User).set(c.param, c.value);
    EXPECT_EQ(bits(model.value(c.param)), bits(c.stored));
    std::uint64_t cursor = 0;
    const varnel_model::EventRuns runs = model.log().read(cursor);
    // The event carries the stored value and not the requested one: setting Gain to 25 logs 20. A
    // reader of the log can thus follow the model without knowing the ranges.
    EXPECT_THAT(std::vector<ModelEvent>(runs.begin(), runs.end()),
                ElementsAre(set_event(EditOrigin::User, c.param, c.stored)));
  }
}

// The comparison comes after limiting and rounding and looks at the bits. Gain at 20 set to 25 is
// no change, since 25 limits to 20, whereas 0.0 to -0.0 is a change although the two compare
// equal.
TEST_F(ModelTest, OnlyADifferentBitPatternIsAChange) {
  struct Case { const char* what; std::uint32_t param; float before; float value; bool changes; };
  const Case kCases[] = {
      {"same value", kPan, 0.25f, 0.25f, false},
      {"negative zero over zero", kPan, 0.0f, -0.0f, true},
      {"zero over negative zero", kPan, -0.0f, 0.0f, true},
      {"next float up", kMix, 50.0f, std::nextafter(50.0f, 100.0f), true},
      {"clamps to the current value", kGain, 20.0f, 25.0f, false},
      {"rounds to the current value", kMode, 2.0f, 2.4f, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Puts the starting value in place. The new_events call below then discards whatever this
    // logged, so only the user's set is left to check.
    host().set(c.param, c.before);
    ASSERT_EQ(bits(model_.value(c.param)), bits(c.before));
    (void)new_events();

    user().set(c.param, c.value);
    const std::vector<ModelEvent> events = new_events();
    if (c.changes) {
      EXPECT_EQ(bits(model_.value(c.param)), bits(c.value));
      EXPECT_THAT(events, ElementsAre(set_event(EditOrigin::User, c.param, c.value)));
    } else {
      EXPECT_EQ(bits(model_.value(c.param)), bits(c.before));
      EXPECT_THAT(events, IsEmpty());
    }
  }
}

TEST_F(ModelTest, NanChangesNothingWhateverItsBits) {
  // Covers both signs, a signalling pattern and one with extra payload bits, so a check against a
  // single NaN constant would not pass.
  const float kNans[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                         std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0xFFC00123u)};
  const std::vector<float> before = current_values();
  for (const float nan : kNans) {
    SCOPED_TRACE(bits(nan));
    user().set(kMix, nan);
    user().set_normalized(kMix, nan);
    user().set_normalized(kWidth, nan);  // its taper would otherwise turn NaN into max
    user().set_normalized(kMode, nan);
    model_.apply_host(HostUpdate::one(kPan, nan));
    // The gesture still opens and closes around the ignored set. That is why the last check looks
    // for the absence of Set events and not for an empty log.
    user_gesture(kGain, nan);
  }
  // A NaN that got stored would fail this comparison too, since NaN is unequal to everything.
  EXPECT_EQ(current_values(), before);
  EXPECT_THAT(model_.history().undo_entries(), IsEmpty());
  for (const ModelEvent& e : new_events()) EXPECT_NE(e.kind, EventKind::Set);
}

TEST_F(ModelTest, SetNormalizedGoesThroughTheTaper) {
  // `reads` is the value read back on the 0..1 scale: a stepped value reads as its position.
  struct Case { std::uint32_t param; float x; float stored; float reads; };
  // Mode spans four steps from -1, so 0.6 gives -1 + 0.6 * 4 = 1.4, stored as 1 and read back as
  // (1 + 1) / 4 = 0.5. Position 0.7 gives 1.8, stored as 2 and read back as 0.75. Width at 0.25 is
  // halfway along the negative side, where its taper puts -10.
  const Case kCases[] = {
      {kMix, 0.25f, 25.0f, 0.25f},   {kMix, 1.5f, 100.0f, 1.0f},    {kMix, -1.0f, 0.0f, 0.0f},
      {kMode, 0.5f, 1.0f, 0.5f},     {kMode, 0.6f, 1.0f, 0.5f},     {kMode, 0.7f, 2.0f, 0.75f},
      {kWidth, 0.5f, 0.0f, 0.5f},    {kWidth, 1.0f, 100.0f, 1.0f},  {kWidth, 0.25f, -10.0f, 0.25f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "param " << c.param << " at " << c.x);
    user().set_normalized(c.param, c.x);
    EXPECT_NEAR(model_.value(c.param), c.stored, 1e-4f);
    EXPECT_NEAR(model_.normalized(c.param), c.reads, 1e-6f);
  }
}

TEST_F(ModelTest, SetNeedsNoGestureAndRecordsNothing) {
  for (const EditOrigin origin : kOrigins) {
    SCOPED_TRACE(static_cast<int>(origin));
    // Taken relative to the current value so that each origin makes a real change: 90, then 80,
    // then 70.
    const float value = model_.value(kMix) - 10.0f;
    model_.edit(origin).set(kMix, value);
    EXPECT_THAT(new_events(), ElementsAre(set_event(origin, kMix, value)));
    EXPECT_FALSE(model_.has_open_gesture());
  }
  EXPECT_THAT(model_.history().undo_entries(), IsEmpty());
}

TEST_F(ModelTest, BeginKeepsTheFirstOpenerAndItsStart) {
  user().begin(kMix);
  user().set(kMix, 40.0f);
  // A gesture on Mix is already open, so this begin and the next change nothing and log nothing,
  // whichever origin they come from.
  host().begin(kMix);
  user().begin(kMix);
  EXPECT_THAT(new_events(), ElementsAre(begin_event(EditOrigin::User, kMix, 100.0f),
                                        set_event(EditOrigin::User, kMix, 40.0f)));
  EXPECT_EQ(model_.gesture(kMix).origin(), EditOrigin::User);
  // The start stays at 100 although Mix stood at 40 when the later begins arrived. Otherwise
  // undoing the drag would return to the middle of it.
  EXPECT_EQ(model_.gesture(kMix).start, 100.0f);
  EXPECT_FALSE(model_.gesture(kGain).is_open());
}

// The set before the end moves the value, but outside a gesture there is no start to compare with,
// so the end has nothing to record.
TEST_F(ModelTest, EndWithoutAGestureLogsNothing) {
  user().set(kMix, 40.0f);
  (void)new_events();
  user().end(kMix);
  host().end(kGain);
  EXPECT_THAT(new_events(), IsEmpty());
  EXPECT_THAT(model_.history().undo_entries(), IsEmpty());
}

TEST_F(ModelTest, OnlyAUserGestureThatMovedTheValueRecordsAnEntry) {
  struct Case { EditOrigin opener; float last; std::vector<UndoEntry> entries; };
  // The opener decides whether an entry is made, and then only if the last value differs from the
  // start. The first set to 70 makes sure the row ending at 100 really left its start.
  const Case kCases[] = {
      {EditOrigin::User, 40.0f, {{{kMix, 100.0f, 40.0f}}}},
      {EditOrigin::User, 100.0f, {}},  // back where it began
      {EditOrigin::Host, 40.0f, {}},
      {EditOrigin::Replay, 40.0f, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "opener " << static_cast<int>(c.opener) << ", last " << c.last);
    Model model{kSpecs};
    Edit edit = model.edit(c.opener);
    edit.begin(kMix);
    edit.set(kMix, 70.0f);
    edit.set(kMix, c.last);
    // The user closes every gesture here, including those opened by Host and Replay. These still
    // record nothing, so the origin of the closing edit does not matter.
    model.edit(EditOrigin::User).end(kMix);
    EXPECT_FALSE(model.gesture(kMix).is_open());
    EXPECT_EQ(std::vector<UndoEntry>(model.history().undo_entries().begin(),
                                     model.history().undo_entries().end()),
              c.entries);
  }
}

TEST_F(ModelTest, DragBackToItsStartLogsEveryStepButRecordsNothing) {
  // One gesture and its undo leave a single redo entry. The drag below must leave it in place,
  // because redo is emptied only when a new entry is recorded.
  user_gesture(kGain, 5.0f);
  ASSERT_TRUE(model_.undo());
  (void)new_events();

  user().begin(kMix);
  user().set(kMix, 60.0f);
  user().set(kMix, 100.0f);
  user().end(kMix);
  EXPECT_THAT(new_events(), ElementsAre(begin_event(EditOrigin::User, kMix, 100.0f),
                                        set_event(EditOrigin::User, kMix, 60.0f),
                                        set_event(EditOrigin::User, kMix, 100.0f),
                                        end_event(EditOrigin::User, kMix, 100.0f)));
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(redo_count(), 1u);
}

TEST_F(ModelTest, ResetIsACompleteGestureToTheDefault) {
  // At the default already, reset still logs Begin and End but no Set, and makes no entry. From 40
  // it logs all three and makes one.
  struct Case { float start; std::vector<ModelEvent> events; std::size_t entries; };
  const Case kCases[] = {
      {40.0f,
       {begin_event(EditOrigin::User, kMix, 40.0f), set_event(EditOrigin::User, kMix, 100.0f),
        end_event(EditOrigin::User, kMix, 100.0f)},
       1},
      {100.0f, {begin_event(EditOrigin::User, kMix, 100.0f), end_event(EditOrigin::User, kMix, 100.0f)}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.start);
    Model model{kSpecs};
    // A host set gives the starting value without touching the history, so the entries counted
    // below come from the reset alone.
    model.edit(EditOrigin::Host).set(kMix, c.start);
    // Reading from the current end of the log leaves the host's own Set out of the comparison.
    std::uint64_t cursor = model.log().end_position();
    model.edit(EditOrigin::User).reset(kMix);
    const varnel_model::EventRuns runs = model.log().read(cursor);
    EXPECT_EQ(std::vector<ModelEvent>(runs.begin(), runs.end()), c.events);
    EXPECT_EQ(model.history().undo_entries().size(), c.entries);
    EXPECT_FALSE(model.has_open_gesture());
  }
}

TEST_F(ModelTest, ResetDuringADragClosesItFromTheDragStart) {
  host().set(kMix, 30.0f);
  user().begin(kMix);
  user().set(kMix, 40.0f);
  // reset finds a gesture open and joins it: no second Begin is logged, and the drag is closed at
  // the default.
  user().reset(kMix);
  EXPECT_FALSE(model_.gesture(kMix).is_open());
  user().end(kMix);  // the drag's own end arrives afterwards and finds nothing open
  EXPECT_THAT(new_events(), ElementsAre(set_event(EditOrigin::Host, kMix, 30.0f),
                                        begin_event(EditOrigin::User, kMix, 30.0f),
                                        set_event(EditOrigin::User, kMix, 40.0f),
                                        set_event(EditOrigin::User, kMix, 100.0f),
                                        end_event(EditOrigin::User, kMix, 100.0f)));
  ASSERT_EQ(undo_count(), 1u);
  // The entry runs from the drag's start at 30 to the default 100. The value 40 reached on the way
  // appears in the log but not in the history, so a single undo restores 30.
  EXPECT_THAT(model_.history().undo_entries().back(), ElementsAre(ParamChange{kMix, 30.0f, 100.0f}));
  ASSERT_TRUE(model_.undo());
  EXPECT_EQ(model_.value(kMix), 30.0f);
}

TEST_F(ModelTest, UndoAndRedoAreRefusedWhileAnyGestureIsOpen) {
  for (const EditOrigin opener : {EditOrigin::User, EditOrigin::Host}) {
    SCOPED_TRACE(static_cast<int>(opener));
    Model model{kSpecs};
    Edit u = model.edit(EditOrigin::User);
    u.begin(kMix), u.set(kMix, 40.0f), u.end(kMix);
    u.begin(kPan), u.set(kPan, 0.5f), u.end(kPan);
    // Leaves one entry on each side, Mix to undo and Pan to redo. Both calls would succeed now, so
    // their refusal below can only come from the open gesture.
    ASSERT_TRUE(model.undo());
    model.edit(opener).begin(kGain);  // another parameter than the entries touch
    const std::vector<float> values(model.values().begin(), model.values().end());
    const std::uint64_t end = model.log().end_position();

    EXPECT_FALSE(model.undo());
    EXPECT_FALSE(model.redo());
    // A refused call must have no effect at all: no events, no changed values and no entry moved
    // between the two sides.
    EXPECT_EQ(model.log().end_position(), end);
    EXPECT_EQ(std::vector<float>(model.values().begin(), model.values().end()), values);
    EXPECT_EQ(model.history().undo_entries().size(), 1u);
    EXPECT_EQ(model.history().redo_entries().size(), 1u);

    // Closing a gesture that never moved its parameter records nothing, so the redo side is
    // untouched and the Mix entry is still the next to undo.
    model.edit(opener).end(kGain);
    EXPECT_TRUE(model.undo());
  }
}

TEST_F(ModelTest, OnlyTheNewestHundredEntriesAreKept) {
  // Entry k moves Mix to k: entry 0 from the default 100, entry k from k - 1.
  for (int k = 0; k <= 100; ++k) user_gesture(kMix, static_cast<float>(k));
  // The loop makes 101 entries. Entry 0, which moved Mix from 100 to 0, is the oldest and has been
  // dropped.
  EXPECT_EQ(undo_count(), 100u);

  // The oldest entry left is number 1, from 0 to 1, so a hundred undos end at 0 and not at the
  // default 100.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(model_.undo()) << "undo " << i;
  EXPECT_EQ(model_.value(kMix), 0.0f);  // entry 0 (back to 100) is gone
  EXPECT_FALSE(model_.undo());
  EXPECT_EQ(model_.value(kMix), 0.0f);

  // All hundred entries come back, which shows that replaying them neither records new ones nor
  // empties the redo side.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(model_.redo()) << "redo " << i;
  EXPECT_EQ(model_.value(kMix), 100.0f);
  EXPECT_FALSE(model_.redo());
  EXPECT_EQ(undo_count(), 100u);
}

TEST_F(ModelTest, RedoSurvivesEverythingButANewEntryOrALoad) {
  struct Case { const char* what; std::function<void(Model&)> act; std::size_t redo_left; };
  // Passes the steps through one Edit, so a row can describe a drag that ends where it began, such
  // as Pan to 0.5 and back to 0.
  const auto gesture = [](Model& m, EditOrigin o, std::uint32_t p, std::vector<float> steps) {
    Edit e = m.edit(o);
    e.begin(p);
    for (const float v : steps) e.set(p, v);
    e.end(p);
  };
  const Case kCases[] = {
      {"new user entry", [&](Model& m) { gesture(m, EditOrigin::User, kPan, {0.5f}); }, 0},
      {"user group with a change",
       [](Model& m) {
         // group takes one value for every parameter, so the row copies the current values and
         // alters just one of them.
         std::vector<float> v(m.values().begin(), m.values().end());
         v[kOn] = 0.0f;
         m.edit(EditOrigin::User).group(v);
       },
       0},
      {"host load", [](Model& m) { m.apply_host(HostUpdate::all({})); }, 0},
      {"host One", [](Model& m) { m.apply_host(HostUpdate::one(kGain, 7.0f)); }, 1},
      {"user gesture back to its start", [&](Model& m) { gesture(m, EditOrigin::User, kPan, {0.5f, 0.0f}); }, 1},
      {"user set outside a gesture", [](Model& m) { m.edit(EditOrigin::User).set(kPan, 0.5f); }, 1},
      {"host gesture", [&](Model& m) { gesture(m, EditOrigin::Host, kPan, {0.5f}); }, 1},
      {"user reset at the default", [](Model& m) { m.edit(EditOrigin::User).reset(kPan); }, 1},
      {"user group without a change",
       [](Model& m) { m.edit(EditOrigin::User).group(std::vector<float>(m.values().begin(), m.values().end())); },
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Model model{kSpecs};
    // After these two gestures and the undo, Mix waits on the undo side and Gain on the redo side.
    // Each action is judged by whether the Gain entry survives it.
    gesture(model, EditOrigin::User, kMix, {40.0f});
    gesture(model, EditOrigin::User, kGain, {5.0f});
    ASSERT_TRUE(model.undo());
    c.act(model);
    EXPECT_EQ(model.history().redo_entries().size(), c.redo_left);
    EXPECT_EQ(model.redo(), c.redo_left > 0);
    if (c.redo_left > 0) {
      // Redo writes the entry's stored after value whatever the parameter holds by then. In the
      // host One row Gain stands at 7 and still returns to 5.
      EXPECT_EQ(model.value(kGain), 5.0f);
    }
  }
}

TEST_F(ModelTest, UndoReplaysLastFirstWithBeforeValuesAndRedoFirstLastWithAfterValues) {
  std::vector<float> loaded = current_values();
  loaded[kGain] = 5.0f;
  loaded[kPan] = 0.5f;
  loaded[kMix] = 40.0f;
  // Three parameters change in one entry, held as Gain, Pan, Mix. The undo below must walk this
  // list backwards and the redo forwards.
  user().group(loaded);
  (void)new_events();
  constexpr EditOrigin r = EditOrigin::Replay;

  ASSERT_TRUE(model_.undo());
  // Each change is replayed as a gesture of its own, with Begin, Set and End under the Replay
  // origin. A reader sees the same event shape as for a user's drag.
  EXPECT_THAT(new_events(),
              ElementsAre(begin_event(r, kMix, 40.0f), set_event(r, kMix, 100.0f), end_event(r, kMix, 100.0f),
                          begin_event(r, kPan, 0.5f), set_event(r, kPan, 0.0f), end_event(r, kPan, 0.0f),
                          begin_event(r, kGain, 5.0f), set_event(r, kGain, 0.0f), end_event(r, kGain, 0.0f)));
  // The whole entry has moved across, and the replayed gestures made no entries of their own.
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(redo_count(), 1u);

  ASSERT_TRUE(model_.redo());
  EXPECT_THAT(new_events(),
              ElementsAre(begin_event(r, kGain, 0.0f), set_event(r, kGain, 5.0f), end_event(r, kGain, 5.0f),
                          begin_event(r, kPan, 0.0f), set_event(r, kPan, 0.5f), end_event(r, kPan, 0.5f),
                          begin_event(r, kMix, 100.0f), set_event(r, kMix, 40.0f), end_event(r, kMix, 40.0f)));
  EXPECT_EQ(current_values(), loaded);
  EXPECT_EQ(undo_count(), 1u);
  EXPECT_EQ(redo_count(), 0u);
  EXPECT_FALSE(model_.has_open_gesture());
}

TEST_F(ModelTest, ReplayOfAValueAlreadyInPlaceLogsNoSet) {
  user_gesture(kMix, 40.0f);
  // The host puts Mix back to 100, which is also the before value of the entry. The undo then has
  // nothing to set and logs only Begin and End.
  model_.apply_host(HostUpdate::one(kMix, 100.0f));
  (void)new_events();
  ASSERT_TRUE(model_.undo());
  EXPECT_THAT(new_events(), ElementsAre(begin_event(EditOrigin::Replay, kMix, 100.0f),
                                        end_event(EditOrigin::Replay, kMix, 100.0f)));
  // The undo above moved the entry to the redo side although it changed no value, so redo can
  // still bring back 40.
  ASSERT_TRUE(model_.redo());
  EXPECT_EQ(model_.value(kMix), 40.0f);
}

TEST_F(ModelTest, ReplayIsACompleteGestureThatRecordsNothing) {
  // Sets up one redo entry, which the direct replay must leave alone. If replay recorded like a
  // user gesture, it would empty the redo side.
  user_gesture(kGain, 5.0f);
  ASSERT_TRUE(model_.undo());
  (void)new_events();
  model_.replay(kMix, 20.0f);
  EXPECT_THAT(new_events(), ElementsAre(begin_event(EditOrigin::Replay, kMix, 100.0f),
                                        set_event(EditOrigin::Replay, kMix, 20.0f),
                                        end_event(EditOrigin::Replay, kMix, 20.0f)));
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(redo_count(), 1u);
}

TEST_F(ModelTest, GroupMakesOneEntryOfEveryChangeInIndexOrder) {
  std::vector<float> preset = current_values();
  preset[kMix] = 10.0f;
  preset[kGain] = 5.0f;
  preset[kMode] = 3.0f;
  preset[kPan] = -0.5f;
  // The values were filled in as Mix, Gain, Mode, Pan, but the entry lists them by index. On and
  // Width are unchanged and do not appear in it.
  user().group(preset);

  ASSERT_EQ(undo_count(), 1u);
  EXPECT_THAT(model_.history().undo_entries().front(),
              ElementsAre(ParamChange{kGain, 0.0f, 5.0f}, ParamChange{kPan, 0.0f, -0.5f},
                          ParamChange{kMode, 0.0f, 3.0f}, ParamChange{kMix, 100.0f, 10.0f}));
  const std::vector<ModelEvent> events = new_events();
  // Four changed parameters with Begin, Set and End each make 12 events.
  ASSERT_EQ(events.size(), 12u);
  EXPECT_EQ(events[0], begin_event(EditOrigin::User, kGain, 0.0f));
  EXPECT_EQ(events[1], set_event(EditOrigin::User, kGain, 5.0f));
  EXPECT_EQ(events[11], end_event(EditOrigin::User, kMix, 10.0f));
  EXPECT_EQ(current_values(), preset);

  ASSERT_TRUE(model_.undo());
  // One undo takes all four changes back to the defaults: On is 1, Mix is 100 and the rest are 0.
  EXPECT_EQ(current_values(), std::vector<float>({0.0f, 0.0f, 0.0f, 1.0f, 100.0f, 0.0f}));
}

TEST_F(ModelTest, GroupOfTheCurrentValuesChangesAndLogsNothing) {
  user_gesture(kMix, 40.0f);
  ASSERT_TRUE(model_.undo());
  (void)new_events();
  // Unchanged parameters get no gesture, so the log stays empty. The group ends without a change
  // and is dropped, which keeps the redo entry.
  user().group(current_values());
  EXPECT_THAT(new_events(), IsEmpty());
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_EQ(redo_count(), 1u);
}

TEST_F(ModelTest, GroupByHostOrReplayChangesValuesButRecordsNothing) {
  for (const EditOrigin origin : {EditOrigin::Host, EditOrigin::Replay}) {
    SCOPED_TRACE(static_cast<int>(origin));
    std::vector<float> preset = current_values();
    // Relative changes, so the second origin also has something to change: Gain goes to 1 and then
    // 2, Mix to 99 and then 98.
    preset[kGain] += 1.0f;
    preset[kMix] -= 1.0f;
    model_.edit(origin).group(preset);
    EXPECT_EQ(current_values(), preset);
    const std::vector<ModelEvent> events = new_events();
    // Two changed parameters with three events each. Begin, Set and End all carry the origin of
    // the group.
    ASSERT_EQ(events.size(), 6u);
    for (const ModelEvent& e : events) EXPECT_EQ(e.origin, origin);
    EXPECT_EQ(undo_count(), 0u);
  }
}

TEST_F(ModelTest, HostLoadIgnoresInvalidPairsAndDefaultsTheRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case { const char* what; std::vector<ParamValue> pairs; float mix; };
  // A load treats infinities as invalid, unlike a plain set, which limits them to the nearest
  // bound. The -inf row ends at the default 100, where limiting would have given 0. Invalid pairs
  // are skipped one by one, so an earlier valid pair for the same parameter still counts.
  const Case kCases[] = {
      {"empty list", {}, 100.0f},
      {"NaN", {{kMix, nan}}, 100.0f},
      {"+inf", {{kMix, inf}}, 100.0f},
      {"-inf", {{kMix, -inf}}, 100.0f},
      {"index at the count", {{kCount, 30.0f}}, 100.0f},
      {"huge index", {{0xFFFFFFFFu, 30.0f}}, 100.0f},
      {"valid", {{kMix, 30.0f}}, 30.0f},
      {"later pair wins", {{kMix, 30.0f}, {kMix, 20.0f}}, 20.0f},
      {"invalid later pair is skipped", {{kMix, 30.0f}, {kMix, nan}}, 30.0f},
      {"clamped like any set", {{kMix, 130.0f}}, 100.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Model model{kSpecs};
    // Mix is left at 40, away from its default, so the rows without a valid pair show that a load
    // resets what it does not mention. The undo also leaves an entry on each side for the load to
    // remove.
    Edit u = model.edit(EditOrigin::User);
    u.begin(kMix), u.set(kMix, 40.0f), u.end(kMix);
    u.begin(kGain), u.set(kGain, 5.0f), u.end(kGain);
    ASSERT_TRUE(model.undo());
    std::uint64_t cursor = model.log().end_position();

    model.apply_host(HostUpdate::all(c.pairs));
    EXPECT_EQ(model.value(kMix), c.mix);
    EXPECT_EQ(model.value(kGain), 0.0f);
    // A load writes bare Set events, without the Begin and End that a group logs around each
    // change.
    for (const ModelEvent& e : model.log().read(cursor)) {
      EXPECT_EQ(e.kind, EventKind::Set);
      EXPECT_EQ(e.origin, EditOrigin::Host);
    }
    EXPECT_FALSE(model.undo());
    EXPECT_FALSE(model.redo());
  }
}

TEST_F(ModelTest, HostLoadLogsOnlyTheValuesItChanges) {
  user_gesture(kMix, 40.0f);
  user_gesture(kGain, 5.0f);
  (void)new_events();
  // Mix already holds 40, so it logs nothing. Gain is not in the list and goes from 5 back to its
  // default 0, which is the only change.
  model_.apply_host(HostUpdate::all({{kMix, 40.0f}}));
  EXPECT_THAT(new_events(), ElementsAre(set_event(EditOrigin::Host, kGain, 0.0f)));
}

TEST_F(ModelTest, HostLoadEmptiesTheHistoryEvenWhenNothingChanges) {
  user_gesture(kMix, 40.0f);
  user_gesture(kGain, 5.0f);
  ASSERT_TRUE(model_.undo());
  // Lists every parameter at its current value, so no default is applied and the load leaves the
  // values as they are.
  std::vector<ParamValue> same;
  for (std::uint32_t p = 0; p < kCount; ++p) same.push_back({p, model_.value(p)});
  (void)new_events();
  model_.apply_host(HostUpdate::all(same));
  EXPECT_THAT(new_events(), IsEmpty());
  // The old entries belong to the state before the load, so they go even when the loaded state
  // happens to be equal.
  EXPECT_FALSE(model_.undo());
  EXPECT_FALSE(model_.redo());
  EXPECT_EQ(model_.value(kMix), 40.0f);
}

TEST_F(ModelTest, DragAcrossAHostLoadRecordsOnlyWhatFollowsIt) {
  struct Case { float last; std::vector<ParamChange> entry; };
  const Case kCases[] = {{70.0f, {{kMix, 30.0f, 70.0f}}}, {30.0f, {}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.last);
    Model model{kSpecs};
    Edit u = model.edit(EditOrigin::User);
    u.begin(kMix);
    u.set(kMix, 50.0f);
    // The load leaves the user's gesture open but moves its start to the loaded value. With the
    // old start, an undo would return to 100, from before the load.
    model.apply_host(HostUpdate::all({{kMix, 30.0f}}));
    EXPECT_EQ(model.value(kMix), 30.0f);
    EXPECT_EQ(model.gesture(kMix).origin(), EditOrigin::User);
    EXPECT_EQ(model.gesture(kMix).start, 30.0f);
    // Moves off the loaded value first. In the second row the drag then comes back to 30, equal to
    // the new start, and makes no entry.
    u.set(kMix, 60.0f);
    u.set(kMix, c.last);
    u.end(kMix);
    if (c.entry.empty()) {
      EXPECT_THAT(model.history().undo_entries(), IsEmpty());
    } else {
      ASSERT_EQ(model.history().undo_entries().size(), 1u);
      EXPECT_EQ(model.history().undo_entries().front(), c.entry);
      ASSERT_TRUE(model.undo());
      EXPECT_EQ(model.value(kMix), 30.0f);
    }
  }
}

TEST_F(ModelTest, HostValueDuringADragIsStoredThenOverwrittenByTheDrag) {
  user().begin(kMix);
  user().set(kMix, 50.0f);
  // Unlike a full load, a single host value does not move the start of the open gesture. The entry
  // therefore runs from 100 to 60, and the host's 20 shows up only in the log.
  model_.apply_host(HostUpdate::one(kMix, 20.0f));
  EXPECT_EQ(model_.value(kMix), 20.0f);
  EXPECT_EQ(model_.gesture(kMix).origin(), EditOrigin::User);
  user().set(kMix, 60.0f);
  user().end(kMix);
  EXPECT_THAT(new_events(), ElementsAre(begin_event(EditOrigin::User, kMix, 100.0f),
                                        set_event(EditOrigin::User, kMix, 50.0f),
                                        set_event(EditOrigin::Host, kMix, 20.0f),
                                        set_event(EditOrigin::User, kMix, 60.0f),
                                        end_event(EditOrigin::User, kMix, 60.0f)));
  ASSERT_EQ(undo_count(), 1u);
  EXPECT_THAT(model_.history().undo_entries().front(), ElementsAre(ParamChange{kMix, 100.0f, 60.0f}));
}

TEST_F(ModelTest, HostValueForAnUnknownIndexIsIgnored) {
  const std::vector<float> before = current_values();
  // kCount is the first index past the end and the next call uses the largest possible one. Both
  // are dropped before any lookup, with no event.
  model_.apply_host(HostUpdate::one(kCount, 5.0f));
  model_.apply_host(HostUpdate::one(0xFFFFFFFFu, 5.0f));
  EXPECT_EQ(current_values(), before);
  EXPECT_THAT(new_events(), IsEmpty());
}

TEST_F(ModelTest, ActionsAreTakenInOrderAndTheListEmpties) {
  user().request({1, 0, 7, 0, 0});
  user().request({9, 2, 3, kMix, 42});
  // Taking hands over the pending list and leaves it empty, so each request is delivered once and
  // in the order it was made.
  const std::vector<varnel_model::EditorAction> taken = model_.take_actions();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].kind, 1u);
  EXPECT_EQ(taken[0].control, 7u);
  EXPECT_EQ(taken[1].kind, 9u);
  EXPECT_EQ(taken[1].value, 42u);
  EXPECT_THAT(model_.take_actions(), IsEmpty());
}

TEST(UndoStackTest, GroupsDoNotNest) {
  UndoStack stack;
  stack.begin_group();
  stack.record({0, 1.0f, 2.0f});
  // A group is already open, so this call is ignored and the next record joins the same entry. The
  // first end_group closes everything and the second finds nothing to close.
  stack.begin_group();
  stack.record({1, 3.0f, 4.0f});
  stack.end_group();
  EXPECT_FALSE(stack.is_group_open());
  stack.end_group();
  // With no group open, a recorded change becomes an entry of its own.
  stack.record({2, 5.0f, 6.0f});
  ASSERT_EQ(stack.undo_entries().size(), 2u);
  EXPECT_THAT(stack.undo_entries()[0], ElementsAre(ParamChange{0, 1.0f, 2.0f}, ParamChange{1, 3.0f, 4.0f}));
  EXPECT_THAT(stack.undo_entries()[1], ElementsAre(ParamChange{2, 5.0f, 6.0f}));
}

TEST(UndoStackTest, AnEmptyGroupIsDiscardedAndKeepsRedo) {
  UndoStack stack;
  stack.push({{0, 1.0f, 2.0f}});
  // Leaves one entry on the redo side. Only pushing an entry empties that side, and a group
  // without changes is never pushed.
  ASSERT_TRUE(stack.take_undo().has_value());
  stack.begin_group();
  stack.end_group();
  EXPECT_THAT(stack.undo_entries(), IsEmpty());
  EXPECT_EQ(stack.redo_entries().size(), 1u);
}

TEST(UndoStackTest, PushEmptiesRedoAndDropsTheOldestBeyondTheLimit) {
  UndoStack stack;
  stack.push({{0, 0.0f, 1.0f}});
  ASSERT_TRUE(stack.take_undo().has_value());
  // Pushes 101 entries, each marked by its parameter number. Number 0 falls off the front, leaving
  // 1 to 100, and the first push already emptied the redo side.
  for (std::uint32_t k = 0; k <= UndoStack::kLimit; ++k) stack.push({{k, 0.0f, 1.0f}});
  EXPECT_THAT(stack.redo_entries(), IsEmpty());
  ASSERT_EQ(stack.undo_entries().size(), UndoStack::kLimit);
  EXPECT_EQ(stack.undo_entries().front().front().param, 1u);
  EXPECT_EQ(stack.undo_entries().back().front().param, UndoStack::kLimit);
}

TEST(UndoStackTest, TakingMovesEntriesBetweenTheSidesWithoutTrimming) {
  UndoStack stack;
  for (std::uint32_t k = 0; k < 3; ++k) stack.push({{k, 0.0f, 1.0f}});
  // The newest entry comes off first: 2, then 1. Redo then returns 1, the one undone last, which
  // leaves 0 and 1 to undo and 2 to redo.
  EXPECT_EQ(stack.take_undo()->front().param, 2u);
  EXPECT_EQ(stack.take_undo()->front().param, 1u);
  EXPECT_EQ(stack.take_redo()->front().param, 1u);
  EXPECT_EQ(stack.undo_entries().size(), 2u);
  ASSERT_EQ(stack.redo_entries().size(), 1u);  // redoing keeps the rest of the redo stack
  EXPECT_EQ(stack.redo_entries().back().front().param, 2u);
  EXPECT_EQ(stack.take_redo()->front().param, 2u);
  EXPECT_FALSE(stack.take_redo().has_value());
}

TEST(UndoStackTest, ClearKeepsAnOpenGroupOpen) {
  UndoStack stack;
  stack.push({{5, 0.0f, 1.0f}});
  stack.begin_group();
  stack.record({0, 1.0f, 2.0f});
  // Drops the finished entry for parameter 5 but keeps the open group and the change already
  // recorded in it. Both changes end up in the one entry made by end_group.
  stack.clear();
  EXPECT_TRUE(stack.is_group_open());
  stack.record({1, 3.0f, 4.0f});
  stack.end_group();
  ASSERT_EQ(stack.undo_entries().size(), 1u);
  EXPECT_THAT(stack.undo_entries()[0], ElementsAre(ParamChange{0, 1.0f, 2.0f}, ParamChange{1, 3.0f, 4.0f}));
}

TEST(UndoStackTest, LabelsTravelWithTheirEntriesBetweenTheSides) {
  UndoStack stack;
  stack.begin_group("Warm Lead");
  stack.record({0, 1.0f, 2.0f});
  stack.begin_group("ignored: groups do not nest");
  stack.end_group();
  stack.record({3, 0.0f, 1.0f});  // an entry without a label on top
  // The label belongs to the top entry alone. It does not fall through to the named entry below.
  EXPECT_EQ(stack.undo_label(), "");
  ASSERT_TRUE(stack.take_undo().has_value());
  EXPECT_EQ(stack.undo_label(), "Warm Lead");
  EXPECT_EQ(stack.redo_label(), "");
  ASSERT_TRUE(stack.take_undo().has_value());
  EXPECT_EQ(stack.undo_label(), "");
  EXPECT_EQ(stack.redo_label(), "Warm Lead");
  ASSERT_TRUE(stack.take_redo().has_value());
  EXPECT_EQ(stack.undo_label(), "Warm Lead");
  EXPECT_EQ(stack.redo_label(), "");  // the unlabelled entry is on top of the redo stack again
  // A push empties the redo side together with its labels, so no old name can show up beside the
  // new entry.
  stack.push({{1, 0.0f, 1.0f}}, "Init");
  EXPECT_EQ(stack.undo_label(), "Init");
  EXPECT_THAT(stack.redo_entries(), IsEmpty());
  EXPECT_EQ(stack.redo_label(), "");
  // Trimming drops the oldest label with the oldest entry.
  for (std::uint32_t k = 0; k < UndoStack::kLimit; ++k) stack.push({{k, 0.0f, 1.0f}});
  // Before the loop above the stack held Warm Lead and Init. A hundred more entries pushed both
  // out, so undoing all of them never reaches a named one.
  for (std::uint32_t k = 0; k < UndoStack::kLimit; ++k) ASSERT_TRUE(stack.take_undo().has_value());
  EXPECT_EQ(stack.undo_label(), "");
  stack.clear();
  EXPECT_EQ(stack.redo_label(), "");
}

TEST_F(ModelTest, AGroupNamesItsEntry) {
  std::vector<float> preset = current_values();
  preset[kMix] = 30.0f;
  user().group(preset, "Warm Lead");
  EXPECT_EQ(model_.history().undo_label(), "Warm Lead");
  // The name must survive the move to the redo side, so the label is read there once the entry has
  // been undone.
  ASSERT_TRUE(model_.undo());
  EXPECT_EQ(model_.history().redo_label(), "Warm Lead");
}
