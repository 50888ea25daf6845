// The core's processing loop, as every format adapter drives it: inputs to outputs, batches
// cut at the events' times, host values through the one door.
#include "varnel_plugin/processor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using testing::ElementsAre;
using varnel_model::ParamSpec;

namespace {

// Ids are one higher than positions here; the events below address parameters by position, 0 for
// Gain and 1 for Mode.
const std::array kTable = {ParamSpec::continuous("Gain", 0, 20, 0).with_id(1),
                           ParamSpec::stepped("Mode", {}, 0, 2, 0).with_id(2)};

// Records what the engine was asked, in order: "set 0=5", "run 3 2ch", and adds 1 to every sample.
class Recorder final : public varnel_bridge::Engine {
 public:
  // Keeps a reference, so the log must outlive the engine.
  explicit Recorder(std::vector<std::string>& log) : log_(log) {}
  // The logged length is that of the first channel. Adding 1 rather than setting a value shows up
  // a sample that was skipped or run twice.
  void process(std::span<const std::span<float>> channels) noexcept override {
    log_.push_back("run " + std::to_string(channels.empty() ? 0 : channels[0].size()) + " " +
                   std::to_string(channels.size()) + "ch");
    for (auto channel : channels)
      for (float& s : channel) s += 1.0f;
  }
  void set_param(std::uint32_t index, float value) noexcept override {
    // The cast drops any fraction, which keeps the log text short; tests that read the log use
    // whole values.
    log_.push_back("set " + std::to_string(index) + "=" + std::to_string(static_cast<int>(value)));
  }
  void reset() noexcept override {}

 private:
  std::vector<std::string>& log_;
};

// Time counts frames from the start of the block, and index is a table position.
struct Event {
  std::uint32_t time;
  std::uint32_t index;
  float value;
};

class Events final : public varnel_plugin::InputEvents {
 public:
  explicit Events(std::vector<Event> events) : events_(std::move(events)) {}
  std::uint32_t size() const noexcept override { return static_cast<std::uint32_t>(events_.size()); }
  std::uint32_t time(std::uint32_t i) const noexcept override { return events_[i].time; }
  // Goes through host_value, so a value it refuses comes back empty and the processor passes over
  // the event.
  std::optional<varnel_plugin::ParamChange> change(std::uint32_t i) const noexcept override {
    return varnel_plugin::host_value(kTable, events_[i].index, events_[i].value);
  }

 private:
  std::vector<Event> events_;
};

class ProcessorTest : public ::testing::Test {
 protected:
  // Creates both ends of the bridge: the test keeps the editor's end in ui_ to see what was
  // published, and the other end moves into the processor through its link.
  ProcessorTest() {
    auto [ui, end] = varnel_bridge::bridge_with_frame(std::vector<float>(kTable.size(), 0.0f), 64, 0);
    ui_ = std::make_unique<varnel_bridge::UiLink>(std::move(ui));
    processor_ = std::make_unique<varnel_plugin::Processor>(
        varnel_plugin::Processor{std::make_unique<Recorder>(log_), varnel_plugin::Link(std::move(end)), kTable});
  }
  // Declared before processor_ and so destroyed after it, because the recorder inside the
  // processor refers to this log.
  std::vector<std::string> log_;
  std::unique_ptr<varnel_bridge::UiLink> ui_;
  std::unique_ptr<varnel_plugin::Processor> processor_;
};

TEST_F(ProcessorTest, TheBlockIsCutAtEachEventTimeAndLateEventsTakeTheCurrentPosition) {
  std::vector<float> left(10, 0.0f), right(10, 0.0f);
  float* outputs[2] = {left.data(), right.data()};
  const float* inputs[2] = {left.data(), right.data()};  // in place
  // Two events at 3, one at 7, then one dated before 7 that arrives after it.
  const Events events({{3, 0, 5}, {3, 1, 1}, {7, 0, 9}, {2, 1, 2}});
  processor_->render(inputs, outputs, 10, events);
  // The runs of 3, 4 and 3 frames add up to the block's 10. The event dated 2 is applied at frame
  // 7, after the one it follows in the list, since time never goes backwards. Both events at 3
  // share one cut, with no empty run between them.
  EXPECT_THAT(log_, ElementsAre("run 3 2ch", "set 0=5", "set 1=1", "run 4 2ch", "set 0=9", "set 1=2", "run 3 2ch"));
  EXPECT_THAT(left, testing::Each(1.0f));  // every sample run exactly once
}

TEST_F(ProcessorTest, AMissingInputIsSilenceAndOnlyTwoOutputsAreRun) {
  std::vector<float> in(4, 0.5f), a(4, 7.0f), b(4, 7.0f), c(4, 7.0f);
  // The buffers start at 7 so that stale contents show: a becomes 0.5 + 1 from its input, b has no
  // input and is cleared to 0 before the engine adds 1. Without the clearing b would hold 8.
  float* outputs[3] = {a.data(), b.data(), c.data()};
  const float* inputs[1] = {in.data()};
  processor_->render(inputs, outputs, 4, Events({}));
  EXPECT_THAT(log_, ElementsAre("run 4 2ch"));
  EXPECT_THAT(a, testing::Each(1.5f));
  EXPECT_THAT(b, testing::Each(1.0f));
  EXPECT_THAT(c, testing::Each(7.0f));  // a third output is not ours to touch
}

TEST_F(ProcessorTest, HostValuesAreClampedRoundedAndNonFiniteOnesIgnored) {
  struct Case {
    std::uint32_t index;
    double value;
    std::optional<float> expected;
  };
  // Gain ends at 20, so 25 is clamped to it; Mode is stepped, so 1.6 rounds to 2. -1e300 does not
  // fit in a float but still has to come out as the lower bound. Infinity is refused rather than
  // clamped, and index 2 is just past the two-entry table.
  const Case kCases[] = {{0, 25.0, 20.0f},
                         {0, -1e300, 0.0f},
                         {1, 1.6, 2.0f},
                         {0, std::nan(""), std::nullopt},
                         {0, std::numeric_limits<double>::infinity(), std::nullopt},
                         {2, 1.0, std::nullopt}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.value));
    const auto change = varnel_plugin::host_value(kTable, c.index, c.value);
    EXPECT_EQ(change ? std::optional<float>(change->value) : std::nullopt, c.expected);
  }
}

TEST_F(ProcessorTest, ApplyingWithoutAudioMovesTheEngineAndTheEditorAlike) {
  // apply() takes events in list order and ignores their times, as there is no block to cut. The
  // NaN is dropped before it reaches either the engine or the link.
  processor_->apply(Events({{0, 0, 12}, {5, 0, std::numeric_limits<float>::quiet_NaN()}}));
  EXPECT_THAT(log_, ElementsAre("set 0=12"));
  std::vector<std::pair<std::uint32_t, float>> seen;
  // Drains what the processor published for the editor; exactly one change must arrive, with the
  // value the engine got.
  ui_->poll_host([&](std::uint32_t index, float value) { seen.emplace_back(index, value); });
  EXPECT_THAT(seen, ElementsAre(std::pair<std::uint32_t, float>{0, 12.0f}));
}

}  // namespace
