/*
 * Checks the widgets that show live telemetry: each copies its meter snapshot or scope window out
 * of the shared editor state on update and reports whether it needs drawing again. The fixture
 * drives the path from the audio side, writing blocks into the tap and refreshing the live state,
 * before a widget is asked to update. Updating without a refresh in between finds nothing new.
 * Drawing is checked against a plain meter or scope given the same data.
 */
#include "varnel/live_widgets.hpp"

#include "varnel/editor_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

using varnel::EditorState;
using varnel::LiveMeter;
using varnel::LiveScope;
using varnel_core::Control;
using varnel_core::ControlKind;
using varnel_core::PixelBuffer;

namespace {

// The editor's end of a bridge whose audio side the test drives through the tap.
class TapLink final : public varnel_bridge::EngineLink {
 public:
  void send(const varnel_bridge::Message&) override {}
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  // Hands out the reader half of the pair; tests reach the tap half through the raw pointer that
  // the fixture keeps.
  varnel_bridge::TelemetryReader& telemetry() override { return parts.second; }

  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts = varnel_bridge::telemetry_with_frame(0);
};

constexpr Control kControls[] = {
    {.rect = {0, 0, 9, 80}, .name = "out", .kind = ControlKind::Meter, .id = 0},
    {.rect = {10, 0, 100, 40}, .name = "scope", .kind = ControlKind::Scope, .id = 1},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {120, 80}};

class LiveWidgetsTest : public ::testing::Test {
 protected:
  LiveWidgetsTest() {
    // The raw pointer is taken before ownership moves into the editor state, and is valid as long
    // as that state lives.
    auto link = std::make_unique<TapLink>();
    link_ = link.get();
    std::vector<std::unique_ptr<varnel_model::Binding>> bindings;
    // One binding for each of the layout's two controls.
    bindings.push_back(std::make_unique<varnel_model::Unbound>());
    bindings.push_back(std::make_unique<varnel_model::Unbound>());
    state_ = std::make_unique<EditorState>(kLayout, std::span<const varnel_model::ParamSpec>{}, std::move(bindings),
                                           std::move(link));
    attached_ = state_->link().telemetry().attach();  // an open editor reads the feed
  }

  // One view tick's worth of telemetry, after `left`/`right` full blocks (none when both are 0).
  void tick(double now, float left = 0.0f, float right = 0.0f) {
    // Two zeros mean that no block is written, not that silence is. One nonzero side is enough to
    // write both channels.
    if (left != 0.0f || right != 0.0f) {
      std::vector<float> l(64, left), r(64, right);
      const std::span<float> channels[] = {l, r};
      link_->parts.first.write_block(channels);
    }
    state_->live.refresh(state_->link().telemetry(), now);
  }

  void write_mono(std::vector<float> samples) {
    const std::span<float> channels[] = {samples};
    link_->parts.first.write_block(channels);
  }

  TapLink* link_ = nullptr;
  std::unique_ptr<EditorState> state_;
  // Declared after the state so that it is destroyed first, before the link whose reader gave it
  // out.
  std::shared_ptr<const void> attached_;
};

}  // namespace

TEST_F(LiveWidgetsTest, LiveMeterReportsItsFirstUpdateThenOnlyNewSequences) {
  LiveMeter meter(0, state_->live.meter_style);
  struct Step { const char* name; double now; float level; bool refresh; bool changed; };
  // The steps run in order on one meter. The first update counts even though the sequence is still
  // 0, so a new widget gets drawn once. A step without a refresh asks again on the same data and
  // must report no change.
  const Step kSteps[] = {
      {"the first update always counts", 0.0, 0.0f, false, true},
      {"nothing new", 0.0, 0.0f, false, false},
      {"a tick without audio or channels moves nothing", 0.0, 0.0f, true, false},
      {"full scale", 16.0, 1.0f, true, true},
      {"asked again before the next tick", 16.0, 0.0f, false, false},
      {"the level falls", 32.0, 0.0f, true, true},
      {"a tick at the same time", 32.0, 0.0f, true, false},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    if (step.refresh) tick(step.now, step.level, step.level);
    EXPECT_EQ(meter.update(*state_), step.changed);
    // Compared after every step, so an update that reports no change must also leave the readout
    // equal to the live snapshot.
    EXPECT_EQ(*meter.meter().readout(), state_->live.meter(0)->snapshot);
  }
  EXPECT_EQ(meter.meter().readout()->channels, 2u);
  // 16 ms without audio after full scale lowers the level by 0.384 dB.
  EXPECT_NEAR(meter.meter().readout()->level[0], -0.384f, 1e-3f);
}

TEST_F(LiveWidgetsTest, LiveMeterWithoutAFeedEntryNeverChanges) {
  LiveMeter meter(1, state_->live.meter_style);  // the scope's id: no meter entry
  tick(0.0, 1.0f, 1.0f);
  // With no entry for its id, even the first update reports nothing, unlike that of a meter with a
  // feed.
  EXPECT_FALSE(meter.update(*state_));
  EXPECT_FALSE(meter.update(*state_));
  EXPECT_EQ(*meter.meter().readout(), varnel_core::MeterReadout{});
}

TEST_F(LiveWidgetsTest, LiveMeterDrawsThroughTheAdapterExactlyAsAMeterOfItsSnapshot) {
  tick(0.0, 1.0f, 0.25f);
  auto cell = varnel_core::SharedCell<varnel::EditorWidget>::adopt(
      std::make_unique<LiveMeter>(0, state_->live.meter_style));
  varnel::widget::Drawn drawn(cell);
  EXPECT_FALSE(drawn.draws_dimmed());
  // The borrow is a temporary that ends with this statement. If it lasted, the draw below would
  // find the widget busy and leave the buffer blank.
  ASSERT_TRUE(cell.try_borrow()->update(*state_));

  PixelBuffer through_adapter(9, 80), direct(9, 80);
  drawn.draw(through_adapter.view(), {0, 0, 9, 80}, {}, {});
  varnel_core::Meter reference(std::make_shared<varnel_core::MeterReadout>(state_->live.meter(0)->snapshot));
  reference.draw(direct.view(), {0, 0, 9, 80}, {}, {});
  EXPECT_EQ(through_adapter, direct);
  // Guards the comparison above, which two blank buffers would also pass.
  EXPECT_NE(direct, PixelBuffer(9, 80));

  // A borrowed widget is not re-entered: nothing is drawn.
  PixelBuffer untouched(9, 80);
  {
    // Holds the borrow for the whole block, so the draw call meets a widget in use.
    auto busy = cell.try_borrow();
    drawn.draw(untouched.view(), {0, 0, 9, 80}, {}, {});
  }
  EXPECT_EQ(untouched, PixelBuffer(9, 80));
}

TEST_F(LiveWidgetsTest, LiveScopeCopiesEachNewWindowOnce) {
  LiveScope scope(state_->live.scope_style);
  std::vector<float> sine(4096);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 64.0));

  // The first update counts without any capture, so the scope is drawn once as a flat line; the
  // second has nothing to add.
  EXPECT_TRUE(scope.update(*state_));  // no capture yet: an empty window, the flat line
  EXPECT_TRUE(scope.scope().samples()->empty());
  EXPECT_FALSE(scope.update(*state_));

  write_mono(sine);
  // Called with no levels, so it only refreshes and picks up the samples just written.
  tick(16.0);
  EXPECT_TRUE(scope.update(*state_));
  EXPECT_EQ(*scope.scope().samples(), state_->live.scope_window);
  EXPECT_EQ(scope.scope().samples()->size(), 1024u);
  EXPECT_FALSE(scope.update(*state_));

  // The capture is taken again, but its window equals the last one, so the scope generation stays
  // and the widget has nothing to copy.
  write_mono(sine);  // an identical capture: no redraw
  tick(32.0);
  EXPECT_FALSE(scope.update(*state_));

  // Halving the samples keeps the crossings in place and changes only the values, which is enough
  // to make the window new.
  for (float& s : sine) s *= 0.5f;
  write_mono(sine);
  tick(48.0);
  EXPECT_TRUE(scope.update(*state_));
  EXPECT_EQ(*scope.scope().samples(), state_->live.scope_window);
}

TEST_F(LiveWidgetsTest, LiveScopeDrawsItsScope) {
  LiveScope scope(state_->live.scope_style);
  std::vector<float> ramp(4096);
  // A sawtooth from -0.5 to about 0.49 every 97 samples, so the drawn trace is not flat.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
  write_mono(ramp);
  tick(0.0);
  ASSERT_TRUE(scope.update(*state_));

  PixelBuffer drawn(50, 20), direct(50, 20);
  scope.draw(drawn.view(), {0, 0, 50, 20}, {}, {});
  varnel_core::Scope reference(std::make_shared<std::vector<float>>(state_->live.scope_window));
  reference.draw(direct.view(), {0, 0, 50, 20}, {}, {});
  EXPECT_EQ(drawn, direct);
  EXPECT_NE(direct, PixelBuffer(50, 20));
}
