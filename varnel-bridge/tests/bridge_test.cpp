/*
 * Exercises the editor and engine ends of the bridge against each other, mostly on one thread so
 * that each step's effect is exact. The editor's values travel through a queue backed by a word
 * per parameter, and the tests check that overflow and loads fall back on those words. Host values
 * go the other way through words and dirty bits. A final two-second test runs both ends on
 * separate threads with telemetry switching on and off, then compares the last values.
 */
#include "varnel_bridge/bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using testing::ElementsAre;
using varnel_bridge::bridge_with_frame;
using varnel_bridge::Message;
using varnel_bridge::MessageKind;

namespace {

// Four parameters whose initial value equals their index, so an untouched one is easy to
// recognise, with a queue of 1024 messages and empty telemetry frames.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : parts_(bridge_with_frame(std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}, 1024, 0)) {}
  varnel_bridge::UiLink& ui() { return parts_.first; }
  varnel_bridge::EngineEnd& engine() { return parts_.second; }

  // Collects what the handler is given, replayed values included, and passes on drain's result
  // when the caller asks for it.
  std::vector<Message> drain(bool* resynced = nullptr) {
    std::vector<Message> seen;
    const bool r = engine().drain([&](const Message& m) { seen.push_back(m); });
    if (resynced != nullptr) *resynced = r;
    return seen;
  }

  std::pair<varnel_bridge::UiLink, varnel_bridge::EngineEnd> parts_;
};

}  // namespace

TEST_F(BridgeTest, MessagesArriveInOrderAndUpdateTheEngineValues) {
  ui().send(Message::gesture_begin(2));
  ui().send(Message::value_of(2, 5.5f));
  ui().send(Message::page(1, 3));
  ui().send(Message::gesture_end(2));
  // Starts as true so that the check below proves drain reported false.
  bool resynced = true;
  EXPECT_THAT(drain(&resynced), ElementsAre(Message::gesture_begin(2), Message::value_of(2, 5.5f),
                                            Message::page(1, 3), Message::gesture_end(2)));
  EXPECT_FALSE(resynced);
  EXPECT_THAT(engine().values(), ElementsAre(0.0f, 1.0f, 5.5f, 3.0f));
  EXPECT_TRUE(drain().empty());
}

TEST_F(BridgeTest, OverflowDropsTheLastMessageAndReplaysEveryValue) {
  // Values 0 to 1023 fill the queue and 1024 is refused, yet send has already stored it in the
  // parameter's word.
  for (int i = 0; i < 1025; ++i) ui().send(Message::value_of(1, static_cast<float>(i)));
  EXPECT_EQ(ui().dropped(), 1u);
  ui().send(Message::value_of(3, -1.0f));  // also dropped: the queue is still full
  bool resynced = false;
  const std::vector<Message> seen = drain(&resynced);
  EXPECT_TRUE(resynced);
  // The replay carries the editor's latest values, including the dropped ones.
  EXPECT_THAT(seen, ElementsAre(Message::value_of(0, 0.0f), Message::value_of(1, 1024.0f),
                                Message::value_of(2, 2.0f), Message::value_of(3, -1.0f)));
  EXPECT_THAT(engine().values(), ElementsAre(0.0f, 1024.0f, 2.0f, -1.0f));
  // The first drain consumed the resync flag, so overflow causes a single replay.
  drain(&resynced);
  EXPECT_FALSE(resynced);
}

TEST_F(BridgeTest, ALoadSupersedesQueuedMessagesButKeepsLaterValues) {
  const std::vector<float> preset{10.0f, 11.0f, 12.0f, 13.0f};
  ui().send(Message::gesture_begin(0));
  ui().load(preset);
  // take_load has not run yet, so the engine's own value is still 2; seed reads the editor's word
  // instead.
  EXPECT_EQ(engine().seed(2), 12.0f);  // a pending load seeds a new engine
  // Sent after the load but before it is taken: the word now holds 42, and take_load applies that
  // rather than the preset's 12.
  ui().send(Message::value_of(2, 42.0f));
  std::vector<std::pair<std::uint32_t, float>> applied;
  EXPECT_TRUE(engine().take_load([&](std::uint32_t i, float v) { applied.emplace_back(i, v); }));
  EXPECT_THAT(applied, ElementsAre(std::pair(0u, 10.0f), std::pair(1u, 11.0f), std::pair(2u, 42.0f),
                                   std::pair(3u, 13.0f)));
  EXPECT_TRUE(drain().empty());  // the queued messages went with the load
  EXPECT_FALSE(engine().take_load([](std::uint32_t, float) {}));
  // With the load consumed, seed answers from the engine's own values, which take_load updated.
  EXPECT_EQ(engine().seed(2), 42.0f);
}

// load writes just the first word here. take_load still applies all four, and the other three
// words hold their initial values.
TEST_F(BridgeTest, ShortLoadsFillOnlyTheirValues) {
  ui().load(std::vector<float>{7.0f});
  engine().take_load([](std::uint32_t, float) {});
  EXPECT_THAT(engine().values(), ElementsAre(7.0f, 1.0f, 2.0f, 3.0f));
}

TEST_F(BridgeTest, HostChangesCoalesceUntilPolled) {
  engine().publish_host(3, 0.5f);
  engine().publish_host(1, 0.25f);
  engine().publish_host(3, 0.75f);
  std::vector<std::pair<std::uint32_t, float>> seen;
  ui().poll_host([&](std::uint32_t i, float v) { seen.emplace_back(i, v); });
  // Parameter 3 was published twice but has one dirty bit, so it appears once with the newer
  // value. The poll walks bits from the lowest up, hence 1 before 3 despite the publishing order.
  EXPECT_THAT(seen, ElementsAre(std::pair(1u, 0.25f), std::pair(3u, 0.75f)));
  seen.clear();
  ui().poll_host([&](std::uint32_t i, float v) { seen.emplace_back(i, v); });
  EXPECT_TRUE(seen.empty());
  // publish_host also records the value on the engine side, so a new engine would start from it.
  EXPECT_EQ(engine().seed(3), 0.75f);
}

TEST(BridgeWideTest, DirtyBitsSpanSeveralWords) {
  std::vector<float> initial(130, 0.0f);
  auto [ui, end] = bridge_with_frame(initial, 8, 0);
  // 130 parameters need (130 + 63) / 64 = 3 dirty words. Index 63 is the last bit of the first
  // word, 64 the first bit of the second, and 129 is bit 1 of the third.
  for (std::uint32_t i : {0u, 63u, 64u, 129u}) end.publish_host(i, static_cast<float>(i));
  std::vector<std::uint32_t> seen;
  ui.poll_host([&](std::uint32_t i, float v) {
    seen.push_back(i);
    EXPECT_EQ(v, static_cast<float>(i));
  });
  EXPECT_THAT(seen, ElementsAre(0u, 63u, 64u, 129u));
}

TEST(BridgeDeathTest, MessagesForParametersBeyondTheTableStop) {
  auto [ui, end] = bridge_with_frame(std::vector<float>(4, 0.0f), 8, 0);
  // Index 4 is the first one past a table of four, so this pins the boundary of the check in send.
  EXPECT_DEATH(ui.send(Message::value_of(4, 1.0f)), "beyond the table");
}

// Run under tsan: the editor sends, loads and polls while the engine end drains, publishes
// host values and writes telemetry. Afterwards nothing the editor sent last is lost.
TEST(BridgeStressTest, BothEndsRunConcurrentlyWithoutLosingTheFinalValues) {
  constexpr std::uint32_t kParams = 38;
  constexpr std::uint32_t kEditorParams = 30;  // the editor moves 0..29, the host 30..37
  // Each editor round sends three messages, so a queue of 64 can overflow whenever the audio
  // thread falls behind, bringing the resync path into play.
  auto [ui, end] = bridge_with_frame(std::vector<float>(kParams, 0.0f), 64, 0);
  std::atomic<bool> stop{false};
  std::vector<float> published(kParams, -1.0f);  // read only after the join
  std::thread audio([&, &end = end] {
    std::vector<float> left(64, 0.1f), right(64, -0.2f);
    const std::span<float> chans[] = {left, right};
    std::uint32_t k = 0;
    while (!stop.load(std::memory_order_acquire)) {
      end.take_load([](std::uint32_t, float) {});
      end.drain([](const Message&) {});
      // Cycles through 30 to 37; k = 9 gives 31.
      const std::uint32_t i = kEditorParams + k % (kParams - kEditorParams);
      end.publish_host(i, static_cast<float>(k));
      published[i] = static_cast<float>(k);
      end.tap().write_block(chans);
      ++k;
    }
  });
  std::vector<float> latest(kParams, 0.0f);
  std::vector<float> scope(varnel_bridge::telemetry_words::kScopeLength);
  std::shared_ptr<const void> attached;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (std::uint32_t round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
    const std::uint32_t i = round % kEditorParams;
    latest[i] = static_cast<float>(round);
    ui.send(Message::gesture_begin(i));
    ui.send(Message::value_of(i, latest[i]));
    ui.send(Message::gesture_end(i));
    // Just the editor's 30 values are loaded, so the words of the host's parameters keep their
    // initial 0.
    if (round % 97 == 0) ui.load(std::span<const float>(latest).first(kEditorParams));
    if (round % 13 == 0) {
      // An editor opening and closing: the tap's work starts and stops under its feet.
      attached = attached ? nullptr : ui.telemetry().attach();
      ui.poll_host([](std::uint32_t, float) {});
      ui.telemetry().take_peaks();
      ui.telemetry().scope(std::span<float, varnel_bridge::telemetry_words::kScopeLength>(scope.data(), scope.size()));
    }
  }
  stop.store(true, std::memory_order_release);
  audio.join();
  // The audio thread has been joined, so this thread may now use the engine end and take whatever
  // is still pending.
  end.take_load([](std::uint32_t, float) {});
  end.drain([](const Message&) {});
  for (std::uint32_t i = 0; i < kEditorParams; ++i) EXPECT_EQ(end.values()[i], latest[i]) << i;
  // The host values the editor polls last are the ones the audio thread published last.
  std::vector<float> host(kParams, -1.0f);
  ui.poll_host([&](std::uint32_t i, float v) { host[i] = v; });
  for (std::uint32_t i = kEditorParams; i < kParams; ++i) {
    // A value still at -1 had its dirty bit taken by an earlier poll in the loop, so there is
    // nothing to compare. Published values are never negative.
    if (host[i] >= 0.0f) {
      EXPECT_EQ(host[i], published[i]) << i;
    }
  }
}
