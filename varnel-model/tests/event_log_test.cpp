// Tests for EventLog: absolute positions, per-consumer cursors, compaction and the ring's runs.
#include "varnel_model/event_log.hpp"

#include "print.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using varnel_model::EditOrigin;
using varnel_model::EventKind;
using varnel_model::EventLog;
using varnel_model::EventRuns;
using varnel_model::ModelEvent;

namespace {

// The event appended at position p carries p as its parameter, so a read shows which
// positions it returned.
ModelEvent event_at(std::uint64_t position) {
  return ModelEvent{EventKind::Set, EditOrigin::User, static_cast<std::uint32_t>(position),
                    static_cast<float>(position)};
}

void append_positions(EventLog& log, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) log.append(event_at(log.end_position()));
}

std::vector<std::uint32_t> params_of(std::span<const ModelEvent> run) {
  std::vector<std::uint32_t> out;
  for (const ModelEvent& e : run) out.push_back(e.param);
  return out;
}

std::vector<std::uint32_t> params_of(const EventRuns& runs) {
  std::vector<std::uint32_t> out;
  for (const ModelEvent& e : runs) out.push_back(e.param);
  return out;
}

std::vector<std::uint32_t> positions_from(std::uint64_t first, std::uint64_t end) {
  std::vector<std::uint32_t> out;
  for (std::uint64_t p = first; p < end; ++p) out.push_back(static_cast<std::uint32_t>(p));
  return out;
}

void compact_to(EventLog& log, std::uint64_t cursor) { log.compact(std::array{cursor}); }

}  // namespace

TEST(EventLogTest, CursorAtTheEndReadsNothing) {
  struct Case { const char* what; std::uint64_t appended; std::uint64_t discarded; };
  const Case kCases[] = {{"empty log", 0, 0}, {"three events", 3, 0}, {"after compaction", 5, 2},
                         {"everything discarded", 4, 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EventLog log;
    append_positions(log, c.appended);
    compact_to(log, c.discarded);
    std::uint64_t cursor = log.end_position();
    EXPECT_TRUE(log.read(cursor).empty());
    EXPECT_EQ(cursor, c.appended);
  }
}

TEST(EventLogTest, ReadReturnsNewEventsInOrderOnce) {
  // Once on a fresh log, once after earlier events were read and discarded (base > 0).
  for (const std::uint64_t earlier : {0u, 5u}) {
    SCOPED_TRACE(earlier);
    EventLog log;
    append_positions(log, earlier);
    std::uint64_t cursor = 0;
    (void)log.read(cursor);
    compact_to(log, cursor);
    ASSERT_EQ(log.base(), earlier);

    const ModelEvent added[] = {{EventKind::Begin, EditOrigin::User, 7, 0.5f},
                                {EventKind::Set, EditOrigin::Host, 7, -0.0f},
                                {EventKind::End, EditOrigin::Replay, 2, 1.0f}};
    for (const ModelEvent& e : added) log.append(e);

    const EventRuns runs = log.read(cursor);
    EXPECT_THAT(std::vector<ModelEvent>(runs.begin(), runs.end()), ElementsAreArray(added));
    EXPECT_EQ(cursor, log.base() + 3);
    EXPECT_TRUE(log.read(cursor).empty());
    EXPECT_EQ(cursor, log.base() + 3);
  }
}

TEST(EventLogTest, CompactDiscardsWhatTheSlowestReaderHasRead) {
  EventLog log;
  append_positions(log, 5);
  std::uint64_t fast = 5;
  std::uint64_t slow = 3;
  log.compact(std::array{fast, slow});
  EXPECT_EQ(log.base(), 3u);
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(log.end_position(), 5u);
  EXPECT_THAT(params_of(log.read(slow)), ElementsAre(3u, 4u));
  EXPECT_EQ(slow, 5u);
  EXPECT_TRUE(log.read(fast).empty());
}

TEST(EventLogTest, CompactNeverDiscardsBelowBaseOrBeyondTheEnd) {
  struct Case { const char* what; std::vector<std::uint64_t> cursors; std::uint64_t base; };
  // Starts with positions 2..5 retained (base 2, end 6).
  const Case kCases[] = {
      {"no cursors", {}, 2},          {"cursor below base", {1}, 2},
      {"cursor at base", {2}, 2},     {"one cursor", {4}, 4},
      {"smallest wins", {6, 4}, 4},   {"one reader behind base", {5, 1}, 2},
      {"past the end", {9}, 6},       {"all past the end", {9, 12}, 6},
      {"max cursor", {std::numeric_limits<std::uint64_t>::max()}, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EventLog log;
    append_positions(log, 6);
    compact_to(log, 2);
    log.compact(c.cursors);
    EXPECT_EQ(log.base(), c.base);
    EXPECT_EQ(log.end_position(), 6u);
    EXPECT_EQ(log.size(), 6u - c.base);
    std::uint64_t cursor = 0;
    EXPECT_EQ(params_of(log.read(cursor)), positions_from(c.base, 6));
    // Positions are never reused: the next event still lands at 6.
    log.append(event_at(6));
    EXPECT_THAT(params_of(log.read(cursor)), ElementsAre(6u));
  }
}

TEST(EventLogTest, CursorBelowBaseReadsFromTheOldestRetainedEvent) {
  EventLog log;
  append_positions(log, 5);
  compact_to(log, 3);
  std::uint64_t stale = 1;
  EXPECT_THAT(params_of(log.read(stale)), ElementsAre(3u, 4u));
  EXPECT_EQ(stale, 5u);
}

TEST(EventLogTest, CursorPastTheEndIsMovedBackToTheEnd) {
  EventLog log;
  append_positions(log, 5);
  std::uint64_t cursor = 100;
  EXPECT_TRUE(log.read(cursor).empty());
  EXPECT_EQ(cursor, 5u);
  // The next event is not skipped.
  append_positions(log, 1);
  EXPECT_THAT(params_of(log.read(cursor)), ElementsAre(5u));
}

class WrappedEventLogTest : public ::testing::Test {
 protected:
  // A ring of four slots holding positions 3..6, with 3 in the last slot and 4..6 wrapped
  // round to the front.
  void SetUp() override {
    append_positions(log_, 4);
    compact_to(log_, 3);
    append_positions(log_, 3);
    ASSERT_EQ(log_.capacity(), 4u);
    ASSERT_EQ(log_.size(), 4u);
  }

  EventLog log_{4};
};

TEST_F(WrappedEventLogTest, WrappedEventsComeBackAsTwoRunsInOrder) {
  struct Case {
    std::uint64_t cursor;
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
  };
  const Case kCases[] = {
      {0, {3}, {4, 5, 6}},  // below base
      {3, {3}, {4, 5, 6}},
      {4, {4, 5, 6}, {}},   // starts past the wrap: one run
      {6, {6}, {}},
      {7, {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cursor);
    std::uint64_t cursor = c.cursor;
    const EventRuns runs = log_.read(cursor);
    EXPECT_EQ(params_of(runs.first()), c.first);
    EXPECT_EQ(params_of(runs.second()), c.second);
    EXPECT_EQ(cursor, 7u);
  }
  EXPECT_EQ(log_.capacity(), 4u);  // appends into free slots did not grow the ring
}

TEST_F(WrappedEventLogTest, GrowingAWrappedRingKeepsOrderAndPositions) {
  append_positions(log_, 1);
  EXPECT_GT(log_.capacity(), 4u);
  EXPECT_EQ(log_.base(), 3u);
  std::uint64_t from_base = 0;
  EXPECT_THAT(params_of(log_.read(from_base)), ElementsAre(3u, 4u, 5u, 6u, 7u));
  std::uint64_t late = 6;
  EXPECT_THAT(params_of(log_.read(late)), ElementsAre(6u, 7u));
}

TEST(EventLogTest, TwoReadersEachSeeEveryEventOnceAndTheLogStaysShort) {
  // The editor's pattern: both readers compact after each read; the view reads half as often.
  EventLog log{4};
  std::uint64_t engine = log.end_position();
  std::uint64_t view = log.end_position();
  std::vector<std::uint32_t> engine_seen;
  std::vector<std::uint32_t> view_seen;
  for (int step = 0; step < 1000; ++step) {
    append_positions(log, static_cast<std::uint64_t>(step % 4));
    for (const ModelEvent& e : log.read(engine)) engine_seen.push_back(e.param);
    log.compact(std::array{engine, view});
    if (step % 2 == 1) {
      for (const ModelEvent& e : log.read(view)) view_seen.push_back(e.param);
      log.compact(std::array{engine, view});
      EXPECT_EQ(log.size(), 0u);
    }
  }
  const std::vector<std::uint32_t> all = positions_from(0, log.end_position());
  EXPECT_EQ(engine_seen, all);
  EXPECT_EQ(view_seen, all);
  EXPECT_LE(log.capacity(), 8u);  // never more than two steps' events retained
}

TEST(EventLogTest, TrimGivesBackWhatABurstGrewAndKeepsPositions) {
  struct Case {
    std::uint64_t burst;
    std::uint64_t kept;        // retained events when trimming
    std::size_t capacity;      // after the trim
  };
  const Case kCases[] = {
      {100'000, 0, 64},    // all read: back to the initial ring
      {100'000, 10, 64},   // a few left: still the initial ring
      {100'000, 100, 512}, // the smallest doubling holding four times them
      {100, 100, 128},     // nearly full after a small burst: left alone
      {40, 0, 64},         // never grew: nothing to give back
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.burst);
    SCOPED_TRACE(c.kept);
    EventLog log;
    append_positions(log, c.burst);
    compact_to(log, c.burst - c.kept);
    log.trim();
    EXPECT_EQ(log.capacity(), c.capacity);
    std::uint64_t cursor = 0;
    EXPECT_EQ(params_of(log.read(cursor)), positions_from(c.burst - c.kept, c.burst));
    append_positions(log, 3);  // the ring still works after the trim
    EXPECT_EQ(log.end_position(), c.burst + 3);
  }
}

TEST(ModelEventTest, EqualityComparesValuesBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float other_nan = std::bit_cast<float>(0x7FC00123u);
  const ModelEvent base{EventKind::Set, EditOrigin::User, 1, 0.0f};
  struct Case { const char* what; ModelEvent other; bool equal; };
  const Case kCases[] = {
      {"same", base, true},
      {"negative zero", {EventKind::Set, EditOrigin::User, 1, -0.0f}, false},
      {"kind", {EventKind::Begin, EditOrigin::User, 1, 0.0f}, false},
      {"origin", {EventKind::Set, EditOrigin::Host, 1, 0.0f}, false},
      {"param", {EventKind::Set, EditOrigin::User, 2, 0.0f}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(base == c.other, c.equal);
  }
  const ModelEvent with_nan{EventKind::Set, EditOrigin::User, 1, nan};
  EXPECT_TRUE(with_nan == with_nan);
  EXPECT_FALSE(with_nan == (ModelEvent{EventKind::Set, EditOrigin::User, 1, other_nan}));
}
