// The link pass: editor messages and loads reach the engine and the host's output events.
#include "clap_events.hpp"
#include "varnel_clap_testing/test_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using varnel_bridge::Message;
using varnel_clap_testing::OutputEvents;
using varnel_model::ParamSpec;

namespace {

constexpr std::uint32_t kParams = 38;

// Ids start at 100 while indexes start at 0, so the two can't be mistaken for each other: editor
// messages and engine sets use index 4, and the host event for the same parameter carries id 104.
std::vector<ParamSpec> table_of(std::uint32_t n) {
  std::vector<ParamSpec> t;
  for (std::uint32_t i = 0; i < n; ++i) t.push_back(ParamSpec::continuous("p", 0, 2000, 0).with_id(100 + i));
  return t;
}

class SetRecorder final : public varnel_bridge::Engine {
 public:
  void process(std::span<const std::span<float>>) noexcept override {}
  void set_param(std::uint32_t index, float value) noexcept override { sets.emplace_back(index, value); }
  void reset() noexcept override {}
  std::vector<std::pair<std::uint32_t, float>> sets;
};

// The value is cast to int, which drops any fraction, so expectations here are exact only for
// whole numbers.
std::string describe(const OutputEvents::Pushed& e) {
  switch (e.type) {
    case CLAP_EVENT_PARAM_VALUE: return "value " + std::to_string(e.param_id) + "=" + std::to_string(static_cast<int>(e.value));
    case CLAP_EVENT_PARAM_GESTURE_BEGIN: return "begin " + std::to_string(e.param_id);
    case CLAP_EVENT_PARAM_GESTURE_END: return "end " + std::to_string(e.param_id);
    default: return "other";
  }
}

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() : table_(table_of(kParams)) {
    auto [ui, end] = varnel_bridge::bridge_with_frame(std::vector<float>(kParams, 0.0f), 1024, 0);
    ui_ = std::make_unique<varnel_bridge::UiLink>(std::move(ui));
    link_ = std::make_unique<varnel_plugin::Link>(std::move(end));
  }
  // Each call collects into a fresh OutputEvents, so the strings returned come from this pass
  // alone and keep the order of the pushes. A null engine is allowed.
  std::vector<std::string> pass(varnel_bridge::Engine* engine) {
    OutputEvents out;
    varnel_clap::link_pass(*link_, table_, out.clap(), engine);
    std::vector<std::string> seen;
    for (const auto& e : out.pushed) seen.push_back(describe(e));
    return seen;
  }

  std::vector<ParamSpec> table_;
  std::unique_ptr<varnel_bridge::UiLink> ui_;
  std::unique_ptr<varnel_plugin::Link> link_;
  SetRecorder engine_;
};

}  // namespace

TEST_F(LinkTest, EditorGesturesAreDeduplicatedForTheHost) {
  ui_->send(Message::gesture_end(4));  // an end without a begin: nothing
  ui_->send(Message::gesture_begin(4));
  ui_->send(Message::gesture_begin(4));
  ui_->send(Message::value_of(4, 7.0f));
  ui_->send(Message::gesture_end(4));
  ui_->send(Message::gesture_end(4));
  ui_->send(Message::page(2, 5));
  ui_->send(Message::page(9, 1));  // beyond the eight slots: ignored
  ui_->send(Message::preset_load());
  // The stray end, the repeated begin and the repeated end push nothing, and neither do the page
  // and preset messages.
  EXPECT_THAT(pass(&engine_), ElementsAre("begin 104", "value 104=7", "end 104"));
  EXPECT_THAT(engine_.sets, ElementsAre(std::pair(4u, 7.0f)));
  EXPECT_EQ(link_->page_slots()[2].set, 1u);
  EXPECT_EQ(link_->page_slots()[2].page, 5u);
}

TEST_F(LinkTest, AnOverflowReplaysEveryValueAndClosesOpenGestures) {
  ui_->send(Message::gesture_begin(3));
  ui_->send(Message::gesture_begin(30));
  EXPECT_THAT(pass(&engine_), ElementsAre("begin 103", "begin 130"));
  // The first pass has already drained both begins, so these 1025 sends (0 to 1024) exceed by one
  // the 1024 given to bridge_with_frame.
  for (int k = 0; k < 1025; ++k) ui_->send(Message::value_of(3, static_cast<float>(k)));
  const std::vector<std::string> seen = pass(&engine_);
  // 38 values plus two ends make 40 events. The assertion also stops the test before the loop
  // could index past a shorter list.
  ASSERT_EQ(seen.size(), kParams + 2);
  for (std::uint32_t i = 0; i < kParams; ++i)
    EXPECT_EQ(seen[i], "value " + std::to_string(100 + i) + "=" + (i == 3 ? "1024" : "0")) << i;
  // Ends follow the whole replay, in index order, so the host sees the final values before either
  // gesture closes.
  EXPECT_EQ(seen[kParams], "end 103");
  EXPECT_EQ(seen[kParams + 1], "end 130");
  EXPECT_FALSE(link_->is_gesturing(3));
  // The replay happens once; with nothing new sent, the next pass is silent.
  EXPECT_TRUE(pass(&engine_).empty());
}

TEST_F(LinkTest, ALoadReachesTheEngineWithoutHostEventsAndClosesGestures) {
  ui_->send(Message::gesture_begin(1));
  pass(&engine_);
  // Sets from the first pass are dropped so that the count below covers the load alone.
  engine_.sets.clear();
  std::vector<float> preset(kParams, 5.0f);
  ui_->send(Message::value_of(2, 9.0f));  // superseded by the load that follows
  ui_->load(preset);
  EXPECT_THAT(pass(&engine_), ElementsAre("end 101"));
  // Exactly one set per parameter, in index order: an extra one would mean that the superseded 9
  // had reached the engine.
  ASSERT_EQ(engine_.sets.size(), kParams);
  for (std::uint32_t i = 0; i < kParams; ++i) EXPECT_EQ(engine_.sets[i], std::pair(i, 5.0f));
}

TEST_F(LinkTest, WithoutAnEngineEditsStillReachTheHostAndTheSeed) {
  ui_->send(Message::value_of(6, 250.0f));
  EXPECT_THAT(pass(nullptr), ElementsAre("value 106=250"));
  // The seed is read by index and holds the plain value, 250, not a normalised one.
  EXPECT_EQ(link_->seed(6), 250.0f);
}
