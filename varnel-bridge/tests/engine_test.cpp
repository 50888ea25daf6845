/*
 * Checks a minimal Engine subclass against what the base class supplies: Gain overrides no
 * metering, so the inherited meters call must leave the recording sink empty, while processing
 * must write through the caller's own buffers.
 */
#include "varnel_bridge/engine.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An engine that implements only the required operations.
class Gain final : public varnel_bridge::Engine {
 public:
  void process(std::span<const std::span<float>> channels) noexcept override {
    for (std::span<float> ch : channels)
      for (float& x : ch) x *= gain_;
  }
  void set_param(std::uint32_t index, float value) noexcept override {
    if (index == 0) gain_ = value;
  }
  void reset() noexcept override {}

 private:
  float gain_ = 1.0f;
};

class Recorder final : public varnel_bridge::MeterSink {
 public:
  void report(std::uint32_t slot, float a, float b) noexcept override { calls.push_back({slot, a, b}); }
  struct Call { std::uint32_t slot; float a, b; };
  std::vector<Call> calls;
};

}  // namespace

TEST(EngineTest, DefaultMetersReportNothing) {
  Gain engine;
  Recorder sink;
  engine.meters(sink);
  EXPECT_TRUE(sink.calls.empty());
}

TEST(EngineTest, ProcessesChannelsInPlaceAndIgnoresUnknownIndices) {
  Gain engine;
  // Gain 2 doubles each sample, so -0.5 becomes -1; index 7 must not replace it with 100.
  engine.set_param(0, 2.0f);
  engine.set_param(7, 100.0f);
  std::vector<float> left{1.0f, -0.5f}, right{0.25f, 0.0f};
  // The spans refer to the vectors' storage, so the checks below see the processed samples without
  // copying back.
  const std::span<float> chans[] = {left, right};
  engine.process(chans);
  EXPECT_EQ(left, (std::vector<float>{2.0f, -1.0f}));
  EXPECT_EQ(right, (std::vector<float>{0.5f, 0.0f}));
  engine.process({});  // no channels: nothing to do
}
