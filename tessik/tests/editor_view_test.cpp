// Tessik's whole editor driven offscreen: raw input through the view to the engine link,
// exactly what is redrawn, tooltips, panels and reference renders.
#include "tessik/editor.hpp"
#include "tessik/faceplate.hpp"
#include "tessik/params.hpp"
#include "varnel_core/zoom.hpp"
#include "varnel_testing/view_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using varnel_bridge::Message;
using varnel_bridge::MessageKind;
using varnel_core::ControlId;
using varnel_core::PixelRect;
using varnel_core::Rect;
namespace fp = tessik::faceplate;

constexpr ControlId band_control(std::uint16_t band, fp::BandControl c) {
  return static_cast<ControlId>(band * fp::kBandControls + c);
}
using tessik::band_param;

std::set<ControlId> band_set(std::uint16_t band, std::initializer_list<fp::BandControl> controls) {
  std::set<ControlId> out;
  for (fp::BandControl c : controls) out.insert(band_control(band, c));
  return out;
}

// What a change of Solo redraws: the three solo buttons, and in every band each control that
// dims while another band is soloed.
std::set<ControlId> solo_redraws() {
  std::set<ControlId> out;
  for (std::uint16_t band = 0; band < 3; ++band) {
    const std::set<ControlId> b =
        band_set(band, {fp::kSoloButton, fp::kDisplay, fp::kGainKnob, fp::kAutoGainButton, fp::kDetectSwitch,
                        fp::kDecayKnob, fp::kGammaKnob, fp::kBitDepthKnob, fp::kSmoothingKnob, fp::kCrushModeSwitch,
                        fp::kMixKnob});
    out.insert(b.begin(), b.end());
  }
  return out;
}

class EditorViewTest : public ::testing::Test {
 protected:
  EditorViewTest() : harness_(make()) {
    harness_.tick();
    harness_.render();  // the first frame draws everything
    harness_.record().sent.clear();
  }

  static varnel_testing::ViewHarness make() {
    auto record = std::make_shared<varnel_testing::LinkRecord>();
    auto state = tessik::state(std::make_unique<varnel_testing::RecordingLink>(record));
    return varnel_testing::ViewHarness(std::move(state), record, fp::FACEPLATE);
  }

  float value(std::uint32_t param) { return harness_.state().model().value(param); }
  std::set<ControlId> redrawn() { return harness_.controls_in(harness_.render()); }
  // A host automation change, taken in by the next tick.
  void host_sets(std::uint32_t param, float v) {
    harness_.record().host_changes.emplace_back(param, v);
    harness_.tick();
  }

  varnel_testing::ViewHarness harness_;
};

TEST_F(EditorViewTest, KnobDragReachesTheEngineAsOneGesture) {
  const ControlId knob = band_control(0, fp::kLevelKnob);
  const std::uint32_t level = band_param(0, tessik::kLevel);
  const float before = value(level);
  harness_.drag(knob, -40.0f);

  const auto& sent = harness_.record().sent;
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), Message::gesture_begin(level));
  EXPECT_EQ(sent.back(), Message::gesture_end(level));
  float previous = before;
  for (std::size_t i = 1; i + 1 < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].kind, MessageKind::Value);
    EXPECT_EQ(sent[i].index, level);
    EXPECT_GT(sent[i].value, previous);  // dragging up turns the knob up
    previous = sent[i].value;
  }
  EXPECT_EQ(previous, value(level));
  // 40 units up over the knob's 200-unit range: a fifth of the way.
  EXPECT_NEAR(harness_.state().model().normalized(level), 24.0f / 36.0f + 0.2f, 1e-5f);
  EXPECT_TRUE(harness_.state().host_flush_wanted);
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 1u);
  EXPECT_FALSE(harness_.state().model().has_open_gesture());

  EXPECT_EQ(redrawn(), std::set<ControlId>{knob});

  ASSERT_TRUE(harness_.state().undo());
  EXPECT_EQ(value(level), before);
  EXPECT_FALSE(harness_.state().undo());
}

TEST_F(EditorViewTest, KnobDragsRedrawTheKnobAndWhatDependsOnItOnly) {
  struct Case {
    const char* what;
    ControlId knob;
    std::set<ControlId> redrawn;
  };
  const Case cases[] = {
      // Under the automatic gain (the default) Gain does not shape the curve: the display stays.
      {"mid gain", band_control(1, fp::kGainKnob), band_set(1, {fp::kGainKnob})},
      {"mid gamma", band_control(1, fp::kGammaKnob), band_set(1, {fp::kGammaKnob, fp::kDisplay})},
      {"high smoothing", band_control(2, fp::kSmoothingKnob), band_set(2, {fp::kSmoothingKnob, fp::kDisplay})},
      {"high decay", band_control(2, fp::kDecayKnob), band_set(2, {fp::kDecayKnob})},
      {"high xover", fp::kHighXoverKnob, {fp::kHighXoverKnob}},
  };
  std::optional<ControlId> focused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness_.drag(c.knob, -30.0f);
    harness_.leave();
    std::set<ControlId> expected = c.redrawn;
    if (focused) expected.insert(*focused);  // the keyboard focus moves off the previous knob
    EXPECT_EQ(redrawn(), expected);
    focused = c.knob;
  }
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 5u);
}

TEST_F(EditorViewTest, ClicksRedrawTheControlAndEveryControlItDims) {
  struct Case {
    const char* what;
    ControlId clicked;
    std::set<ControlId> redrawn;
  };
  const std::uint16_t mid = 1;
  const Case cases[] = {
      // Switching a band off dims everything but its on, solo and level controls.
      {"mid on", band_control(mid, fp::kOnButton),
       band_set(mid, {fp::kOnButton, fp::kDisplay, fp::kGainKnob, fp::kAutoGainButton, fp::kDetectSwitch,
                      fp::kDecayKnob, fp::kGammaKnob, fp::kBitDepthKnob, fp::kSmoothingKnob, fp::kCrushModeSwitch,
                      fp::kMixKnob})},
      // Automatic gain swaps the manual gain for the detector's controls; the curve changes too.
      {"mid auto gain", band_control(mid, fp::kAutoGainButton),
       band_set(mid, {fp::kAutoGainButton, fp::kGainKnob, fp::kDetectSwitch, fp::kDecayKnob, fp::kDisplay})},
      {"mid crush mode", band_control(mid, fp::kCrushModeSwitch), band_set(mid, {fp::kCrushModeSwitch, fp::kDisplay})},
      {"stereo", fp::kStereoSwitch, {fp::kStereoSwitch}},
  };
  std::optional<ControlId> focused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness_.click(c.clicked);
    harness_.leave();
    std::set<ControlId> expected = c.redrawn;
    if (focused) expected.insert(*focused);  // the keyboard focus moves off the previous control
    EXPECT_EQ(redrawn(), expected);
    focused = c.clicked;
  }
}

TEST_F(EditorViewTest, SwitchingABandOffDimsExactlyItsDependentControls) {
  auto dimmed = [&] {
    std::set<ControlId> out;
    const auto states = harness_.view().control_states();
    for (ControlId id = 0; id < states.size(); ++id)
      if (states[id].dimmed) out.insert(id);
    return out;
  };
  // Defaults: the low band is off, mid and high are on with automatic gain, so their manual
  // gain knobs are dimmed.
  std::set<ControlId> expected = band_set(0, {fp::kDisplay, fp::kGainKnob, fp::kAutoGainButton, fp::kDetectSwitch,
                                              fp::kDecayKnob, fp::kGammaKnob, fp::kBitDepthKnob, fp::kSmoothingKnob,
                                              fp::kCrushModeSwitch, fp::kMixKnob});
  expected.insert(band_control(1, fp::kGainKnob));
  expected.insert(band_control(2, fp::kGainKnob));
  EXPECT_EQ(dimmed(), expected);

  harness_.click(band_control(2, fp::kOnButton));
  harness_.leave();
  harness_.render();
  EXPECT_EQ(value(band_param(2, tessik::kOn)), 0.0f);
  for (ControlId id : band_set(2, {fp::kDisplay, fp::kAutoGainButton, fp::kDetectSwitch, fp::kDecayKnob,
                                   fp::kGammaKnob, fp::kBitDepthKnob, fp::kSmoothingKnob, fp::kCrushModeSwitch,
                                   fp::kMixKnob}))
    expected.insert(id);
  EXPECT_EQ(dimmed(), expected);
}

TEST_F(EditorViewTest, DoubleClickResetsAKnobToItsDefault) {
  const ControlId knob = fp::kMixKnobGlobal;
  harness_.drag(knob, 30.0f);
  ASSERT_LT(value(tessik::kMix), 100.0f);
  harness_.record().sent.clear();

  harness_.click(knob, 500.0);
  harness_.click(knob, 100.0);  // the second click within 400 ms of the first
  EXPECT_EQ(value(tessik::kMix), 100.0f);
  const auto values = harness_.record().of(MessageKind::Value);
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back(), Message::value_of(tessik::kMix, 100.0f));
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 2u);
}

TEST_F(EditorViewTest, TooltipAppearsAfterARestAndVanishesOnMovement) {
  const ControlId knob = band_control(0, fp::kLevelKnob);
  const auto [x, y] = harness_.centre(knob);
  harness_.move(x, y);
  harness_.tick(499.0);
  EXPECT_EQ(harness_.view().tooltip(), std::nullopt);
  harness_.render();

  harness_.tick(1.0);
  EXPECT_EQ(harness_.view().tooltip(), "Low Level  0.0 dB");
  const std::vector<PixelRect> shown = harness_.render();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(harness_.controls_in(shown), std::set<ControlId>{});  // the tip lies below the knob, on nothing

  harness_.advance(5.0);
  harness_.move(x + 1.0f, y);
  EXPECT_EQ(harness_.view().tooltip(), std::nullopt);
  EXPECT_EQ(harness_.render(), shown);  // exactly the tip's area is repainted
  // Resting again brings it back only after another 500 ms.
  harness_.tick(400.0);
  EXPECT_EQ(harness_.view().tooltip(), std::nullopt);
  harness_.tick(100.0);
  EXPECT_EQ(harness_.view().tooltip(), "Low Level  0.0 dB");
}

TEST_F(EditorViewTest, TooltipFollowsADragAndLeavesWithTheRelease) {
  const ControlId knob = band_control(0, fp::kLevelKnob);
  const auto [x, y] = harness_.centre(knob);
  harness_.move(x, y);
  harness_.press(x, y);
  harness_.advance(16.0);
  harness_.move(x, y - 20.0f);
  const auto tip = harness_.view().tooltip();
  ASSERT_TRUE(tip.has_value());
  EXPECT_EQ(*tip, "Low Level  3.6 dB");
  harness_.advance(16.0);
  harness_.release(x, y - 20.0f);
  EXPECT_EQ(harness_.view().tooltip(), std::nullopt);
}

TEST_F(EditorViewTest, SoloButtonsSoloOneBandAtATime) {
  const ControlId solo[] = {band_control(0, fp::kSoloButton), band_control(1, fp::kSoloButton),
                            band_control(2, fp::kSoloButton)};
  struct Step {
    int band;
    float solo;
    int lit;  // -1: none
  };
  const Step steps[] = {{1, 2.0f, 1}, {0, 1.0f, 0}, {0, 0.0f, -1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.band);
    harness_.record().sent.clear();
    harness_.click(solo[s.band], 500.0);
    harness_.leave();
    EXPECT_EQ(value(tessik::kSolo), s.solo);
    EXPECT_EQ(harness_.record().sent,
              (std::vector<Message>{Message::gesture_begin(tessik::kSolo), Message::value_of(tessik::kSolo, s.solo),
                                    Message::gesture_end(tessik::kSolo)}));
    // Every solo button shows the one parameter, and the solo dims the bands it silences.
    EXPECT_EQ(redrawn(), solo_redraws());
    for (int b = 0; b < 3; ++b) EXPECT_EQ(harness_.view().control_states()[solo[b]].value, b == s.lit ? 1.0f : 0.0f);
  }
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 3u);
}

TEST_F(EditorViewTest, HostChangesRedrawTheBandDisplayOnlyForItsCurveParameters) {
  const ControlId display = band_control(1, fp::kDisplay);
  for (std::uint32_t offset = 0; offset < tessik::kBandParams; ++offset) {
    SCOPED_TRACE(offset);
    const std::uint32_t param = band_param(1, static_cast<tessik::BandOffset>(offset));
    const varnel_model::ParamSpec& spec = harness_.state().model().spec(param);
    const float v = value(param) == spec.max ? spec.min : spec.max;
    host_sets(param, v);
    ASSERT_EQ(value(param), v);
    const std::set<ControlId> drawn = redrawn();
    // Auto Gain, Gamma, Bit Depth, Smoothing, Crush Mode and Mix shape the curve, and Gain once
    // the automatic gain is off (it is on when Gain moves here, first); On dims it.
    const bool shapes = (offset <= tessik::kBandMix && offset != tessik::kGain) || offset == tessik::kOn;
    EXPECT_EQ(drawn.contains(display), shapes);
    EXPECT_FALSE(drawn.contains(band_control(0, fp::kDisplay)));
    EXPECT_FALSE(drawn.contains(band_control(2, fp::kDisplay)));
  }
  EXPECT_TRUE(harness_.record().sent.empty());  // host values never go back to the engine
  EXPECT_TRUE(harness_.state().model().history().undo_entries().empty());
}

TEST_F(EditorViewTest, HostChangesRedrawExactlyTheControlsThatShowThem) {
  struct Case {
    const char* what;
    std::uint32_t param;
    float value;
    std::set<ControlId> redrawn;
  };
  const Case cases[] = {
      {"mid level", band_param(1, tessik::kLevel), 6.0f, {band_control(1, fp::kLevelKnob)}},
      {"mid auto gain off", band_param(1, tessik::kAutoGain), 0.0f,
       band_set(1, {fp::kAutoGainButton, fp::kGainKnob, fp::kDetectSwitch, fp::kDecayKnob, fp::kDisplay})},
      {"high decay", band_param(2, tessik::kDecay), 900.0f, {band_control(2, fp::kDecayKnob)}},
      {"solo mid", tessik::kSolo, 2.0f, solo_redraws()},
      {"low xover", tessik::kLowXover, 400.0f, {fp::kLowXoverKnob}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_sets(c.param, c.value);
    EXPECT_EQ(redrawn(), c.redrawn);
  }
}

TEST_F(EditorViewTest, ReopenedViewShowsTheStateTheClosedOneLeft) {
  harness_.drag(band_control(1, fp::kMixKnob), 40.0f);
  const std::uint32_t mix = band_param(1, tessik::kBandMix);
  const float dragged = value(mix);
  harness_.close_view();
  harness_.reopen(fp::FACEPLATE);
  harness_.tick();
  harness_.render();
  EXPECT_EQ(harness_.view().control_states()[band_control(1, fp::kMixKnob)].value,
            harness_.state().model().normalized(mix));
  harness_.tick();
  EXPECT_TRUE(harness_.damage().empty());  // the new view starts in step with the log

  ASSERT_TRUE(harness_.state().undo());  // the history outlives the window
  EXPECT_NE(value(mix), dragged);
  harness_.tick();
  EXPECT_EQ(redrawn(), band_set(1, {fp::kMixKnob, fp::kDisplay}));  // the band's mix shapes its curve
}

TEST_F(EditorViewTest, ZoomRedrawsTheWholeFrameAndDropsTheTooltip) {
  const auto [x, y] = harness_.centre(fp::kMixKnobGlobal);
  harness_.move(x, y);
  harness_.tick(500.0);
  ASSERT_TRUE(harness_.view().tooltip().has_value());
  harness_.view().set_scale(2.0f);
  EXPECT_EQ(harness_.view().tooltip(), std::nullopt);
  EXPECT_EQ(harness_.view().frame_size(), (varnel_core::FrameSize{1944, 1400}));
  EXPECT_EQ(harness_.render(), (std::vector<PixelRect>{{0, 0, 1944, 1400}}));
}

TEST_F(EditorViewTest, IdleTicksDamageNothing) {
  for (int i = 0; i < 5; ++i) {
    harness_.tick();
    EXPECT_TRUE(harness_.damage().empty());
    EXPECT_TRUE(harness_.render().empty());
  }
}

TEST_F(EditorViewTest, StatusMessageExpiresAfterOneAndAHalfSeconds) {
  harness_.state().presets.status = "Saved \u201cWarm\u201d";
  harness_.tick(10.0);
  EXPECT_EQ(harness_.view().status(), "Saved \u201cWarm\u201d");
  harness_.tick(1499.0);
  EXPECT_EQ(harness_.view().status(), "Saved \u201cWarm\u201d");
  harness_.tick(1.0);
  EXPECT_EQ(harness_.view().status(), std::nullopt);
  EXPECT_EQ(harness_.state().presets.status, std::nullopt);
}

TEST_F(EditorViewTest, ClosingTheViewEndsADragInProgress) {
  const ControlId knob = band_control(2, fp::kMixKnob);
  const std::uint32_t mix = band_param(2, tessik::kBandMix);
  const auto [x, y] = harness_.centre(knob);
  harness_.move(x, y);
  harness_.press(x, y);
  harness_.advance(16.0);
  harness_.move(x, y + 30.0f);
  ASSERT_TRUE(harness_.state().model().has_open_gesture());

  harness_.close_view();
  EXPECT_FALSE(harness_.state().model().has_open_gesture());
  EXPECT_EQ(harness_.record().sent.back(), Message::gesture_end(mix));
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), 1u);
}

TEST_F(EditorViewTest, PartialRepaintsMatchAFullRepaint) {
  harness_.drag(band_control(0, fp::kGammaKnob), -25.0f);
  harness_.click(band_control(0, fp::kOnButton), 500.0);
  harness_.click(band_control(1, fp::kAutoGainButton), 500.0);
  harness_.drag(fp::kHighXoverKnob, 60.0f);
  harness_.leave();
  harness_.render();
  const varnel_core::PixelBuffer partial = harness_.frame();

  harness_.view().set_scale(1.0f);  // damages the whole frame
  harness_.render();
  EXPECT_EQ(varnel_testing::max_channel_difference(partial, harness_.frame()), 0);
}

// Every drawing the compositor keeps and copies back must give the pixels drawing afresh gives:
// one view renders after every step of a session (its controls drawn again and again, many
// from kept drawings), the other renders once at the end, drawing everything afresh.
TEST_F(EditorViewTest, KeptDrawingsLeaveTheFrameExactlyAsAFreshViewDrawsIt) {
  using Step = std::function<void(varnel_testing::ViewHarness&)>;
  const auto at = [](ControlId id, float dy, auto act) -> Step {
    return [=](varnel_testing::ViewHarness& h) {
      const auto [x, y] = h.centre(id);
      act(h, x, y + dy);
    };
  };
  const auto move = [](varnel_testing::ViewHarness& h, float x, float y) { h.move(x, y); };
  const auto press = [](varnel_testing::ViewHarness& h, float x, float y) { h.press(x, y); };
  const auto release = [](varnel_testing::ViewHarness& h, float x, float y) { h.release(x, y); };
  const ControlId gamma = band_control(0, fp::kGammaKnob), gain = band_control(1, fp::kGainKnob);
  const std::vector<Step> kSteps = {
      at(gamma, 0.0f, move),
      [](varnel_testing::ViewHarness& h) { h.tick(700.0); },  // the tooltip comes after a rest
      at(gamma, 0.0f, press),   at(gamma, -8.0f, move),  at(gamma, -16.0f, move), at(gamma, -8.0f, move),
      at(gamma, -16.0f, move),  at(gamma, -16.0f, release),
      [](varnel_testing::ViewHarness& h) { h.click(band_control(1, fp::kAutoGainButton), 500.0); },
      at(gain, 0.0f, press),    at(gain, 10.0f, move),   at(gain, 20.0f, move),   at(gain, 10.0f, move),
      at(gain, 10.0f, release),
      [](varnel_testing::ViewHarness& h) { h.click(band_control(2, fp::kOnButton), 500.0); },
      at(fp::kHighXoverKnob, 0.0f, press), at(fp::kHighXoverKnob, 30.0f, move),
      at(fp::kHighXoverKnob, 30.0f, release),
      [](varnel_testing::ViewHarness& h) { h.click(band_control(2, fp::kOnButton), 500.0); },
      at(fp::kMixKnobGlobal, 0.0f, move),
  };
  for (const float zoom : varnel_core::kZoomSteps) {
    SCOPED_TRACE(zoom);
    varnel_testing::ViewHarness kept = make(), fresh = make();
    for (varnel_testing::ViewHarness* h : {&kept, &fresh}) {
      h->view().set_scale(zoom);
      h->tick();
    }
    kept.render();
    for (const Step& step : kSteps) {
      for (varnel_testing::ViewHarness* h : {&kept, &fresh}) {
        step(*h);
        h->tick();
      }
      kept.render();
      kept.tick();
      kept.render();  // nothing changed: whatever is redrawn comes back from kept drawings
      fresh.tick();
    }
    fresh.render();
    EXPECT_GT(kept.view().compositor().kept_pixels(), 0u);
    EXPECT_EQ(varnel_testing::max_channel_difference(kept.frame(), fresh.frame()), 0);
  }
}

// ---- Renders ----

// The pixels of one control's rectangle at the view's scale, `inset` logical units in from its
// edges.
std::vector<std::uint32_t> crop(const varnel_testing::ViewHarness& harness, ControlId id, float inset = 0.0f) {
  Rect logical = harness.layout().controls[id].rect;
  logical = {logical.x + inset, logical.y + inset, logical.width - 2 * inset, logical.height - 2 * inset};
  const PixelRect r = logical.to_physical(harness.view().compositor().scale());
  std::vector<std::uint32_t> out;
  const varnel_core::PixelBuffer& frame = harness.frame();
  for (std::uint32_t y = 0; y < r.height; ++y)
    for (std::uint32_t x = 0; x < r.width; ++x)
      out.push_back(frame.words()[(static_cast<std::size_t>(r.y) + y) * frame.width() + static_cast<std::size_t>(r.x) + x]);
  return out;
}

// How many pixels differ by more than `threshold` in some channel.
int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int threshold) {
  int count = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int ca = static_cast<int>((a[i] >> shift) & 0xffu), cb = static_cast<int>((b[i] >> shift) & 0xffu);
      if (std::abs(ca - cb) > threshold) {
        ++count;
        break;
      }
    }
  }
  return count;
}

struct Setting {
  std::uint32_t param;
  float value;
};

// Three bands set apart: the low band on with manual gain and coarse steps, the mid band as it
// starts, the high band with a steep gamma, fine soft steps and the symmetric mode.
const Setting kShowcase[] = {
    {band_param(0, tessik::kOn), 1.0f},         {band_param(0, tessik::kAutoGain), 0.0f},
    {band_param(0, tessik::kGain), 6.0f},       {band_param(0, tessik::kGamma), -0.3f},
    {band_param(0, tessik::kBitDepth), 3.0f},   {band_param(0, tessik::kSmoothing), 20.0f},
    {band_param(2, tessik::kGamma), 0.5f},      {band_param(2, tessik::kBitDepth), 6.0f},
    {band_param(2, tessik::kSmoothing), 60.0f}, {band_param(2, tessik::kCrushMode), 1.0f},
    {band_param(2, tessik::kBandMix), 70.0f},   {tessik::kLowXover, 150.0f},
    {tessik::kHighXover, 4000.0f},              {tessik::kStereo, 2.0f},
};

class EditorRenderTest : public EditorViewTest {
 protected:
  void apply(std::span<const Setting> settings) {
    for (const Setting& s : settings) harness_.record().host_changes.emplace_back(s.param, s.value);
    harness_.tick();
  }

  // Compares the frame with a stored PNG, or stores it when TESSIK_UPDATE_REFERENCES=1.
  void expect_reference(const std::string& name) {
    constexpr int kTolerance = 3;  // per channel: room for rounding in another cairo or FreeType build
    const std::string path = std::string(TESSIK_REFERENCE_DIR) + "/" + name;
    if (const char* update = std::getenv("TESSIK_UPDATE_REFERENCES"); update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(varnel_testing::write_png(harness_.frame(), path)) << "could not write " << path;
      return;
    }
    const std::optional<varnel_core::PixelBuffer> reference = varnel_testing::read_png(path);
    ASSERT_TRUE(reference.has_value()) << "no reference image at " << path
                                       << "; render it with TESSIK_UPDATE_REFERENCES=1 and look at it before committing";
    const std::optional<int> difference = varnel_testing::max_channel_difference(harness_.frame(), *reference);
    ASSERT_TRUE(difference.has_value()) << "the render is " << harness_.frame().width() << " x "
                                        << harness_.frame().height() << ", the reference " << reference->width()
                                        << " x " << reference->height();
    if (*difference > kTolerance) {
      const std::string actual = ::testing::TempDir() + name;
      varnel_testing::write_png(harness_.frame(), actual);
      ADD_FAILURE() << "the render differs from " << path << " by up to " << *difference
                    << " in a channel (tolerance " << kTolerance << "); it is at " << actual
                    << "; if the change is intended, rerun with TESSIK_UPDATE_REFERENCES=1";
    }
  }
};

TEST_F(EditorRenderTest, FullEditorMatchesTheReferenceAtZoomOneAndTwo) {
  apply(kShowcase);
  harness_.render();
  expect_reference("editor_zoom1.png");
  harness_.view().set_scale(2.0f);
  harness_.render();
  expect_reference("editor_zoom2.png");
  // The mid band soloed (the others dimmed as if off) and the stereo switch in its middle
  // position, at a zoom between the embedded art's scales.
  apply(std::vector<Setting>{{tessik::kSolo, 2.0f}, {tessik::kStereo, 1.0f}});
  harness_.view().set_scale(1.5f);
  harness_.render();
  expect_reference("editor_solo_separate_zoom1_5.png");
}

// WCAG relative luminance of an opaque pixel word (0xAARRGGBB).
double luminance(std::uint32_t word) {
  const auto channel = [](std::uint32_t c) {
    const double v = static_cast<double>(c & 0xffu) / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(word >> 16) + 0.7152 * channel(word >> 8) + 0.0722 * channel(word);
}

TEST_F(EditorRenderTest, DimmedKnobPointersStayLegibleAtEveryZoomStep) {
  // Fresh settings: the mid band's Gain is dimmed (auto gain is on) and points down-left.
  const ControlId knob = band_control(1, fp::kGainKnob);
  ASSERT_TRUE(harness_.view().control_states()[knob].dimmed);
  const Rect r = harness_.layout().controls[knob].rect;
  for (const float zoom : varnel_core::kZoomSteps) {
    SCOPED_TRACE(zoom);
    harness_.view().set_scale(zoom);
    harness_.render();
    // The pointer: the most orange pixel of the knob.
    const std::vector<std::uint32_t> pixels = crop(harness_, knob);
    const auto orange = [](std::uint32_t w) { return static_cast<int>((w >> 16) & 0xff) - static_cast<int>(w & 0xff); };
    const std::uint32_t pointer = *std::max_element(
        pixels.begin(), pixels.end(), [&](std::uint32_t a, std::uint32_t b) { return orange(a) < orange(b); });
    // The cap on the other side of the centre, 8 units up and to the right.
    const float cx = (r.x + r.width / 2.0f + 5.7f) * zoom, cy = (r.y + r.height / 2.0f - 5.7f) * zoom;
    const std::uint32_t cap = harness_.frame().view().at(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
    const double contrast = (luminance(pointer) + 0.05) / (luminance(cap) + 0.05);
    RecordProperty("contrast_" + std::to_string(static_cast<int>(zoom * 100)), std::to_string(contrast));
    std::printf("zoom %.2f: pointer %06x, cap %06x, contrast %.2f\n", static_cast<double>(zoom), pointer & 0xffffff, cap & 0xffffff, contrast);
    EXPECT_GT(orange(pointer), 40);  // it reads as the accent, not as grey
    EXPECT_GE(contrast, 1.8);
  }
}

TEST_F(EditorRenderTest, BandDisplaysDrawTheirOwnBandsCurves) {
  const ControlId displays[] = {band_control(0, fp::kDisplay), band_control(1, fp::kDisplay),
                                band_control(2, fp::kDisplay)};
  // The same settings in every band draw the same curve in every display (the plot lies inside
  // the display's 5-unit padding; anti-aliasing may differ by a step where the offsets differ).
  for (std::uint16_t band = 0; band < 3; ++band) apply(std::vector<Setting>{{band_param(band, tessik::kOn), 1.0f}});
  harness_.render();
  auto plot = [&](int band) { return crop(harness_, displays[band], 5.0f); };
  EXPECT_EQ(differing(plot(0), plot(1), 2), 0);
  EXPECT_EQ(differing(plot(1), plot(2), 2), 0);

  apply(kShowcase);
  harness_.render();
  // Distinct settings: distinct curves, by whole strokes rather than by rounding.
  constexpr int kStroke = 100;  // pixels, a fraction of a curve's length
  EXPECT_GT(differing(plot(0), plot(1), 40), kStroke);
  EXPECT_GT(differing(plot(1), plot(2), 40), kStroke);
  EXPECT_GT(differing(plot(0), plot(2), 40), kStroke);

  // One band's change redraws that display alone, and setting it back restores its pixels.
  const auto before = crop(harness_, displays[1]);
  apply(std::vector<Setting>{{band_param(1, tessik::kBitDepth), 2.0f}});
  EXPECT_EQ(redrawn(), (std::set<ControlId>{displays[1], band_control(1, fp::kBitDepthKnob)}));
  EXPECT_GT(differing(crop(harness_, displays[1]), before, 40), kStroke);
  apply(std::vector<Setting>{{band_param(1, tessik::kBitDepth), 4.0f}});
  harness_.render();
  EXPECT_EQ(crop(harness_, displays[1]), before);
}

// ---- Panels ----

// A panel that records its input and answers with scripted replies.
class ScriptedPanel final : public varnel::Panel {
 public:
  ScriptedPanel(Rect rect, std::vector<std::string>& log, std::string name)
      : rect_(rect), log_(&log), name_(std::move(name)) {}
  Rect rect() const override { return rect_; }
  void draw(varnel_core::PixelView target, const varnel_core::Transform& transform) override {
    varnel_core::Canvas canvas(target);
    canvas.fill_rect(rect_, varnel_core::Color::rgba8(40, 60, 90), transform);
  }
  varnel_model::Cursor cursor(float, float) const override { return varnel_model::Cursor::Text; }
  varnel::Reply input(const varnel_core::RawEvent& event, varnel::EditorState&) override {
    log_->push_back(name_ + (std::holds_alternative<varnel_core::raw::Press>(event.kind) ? " press" : " other"));
    if (replies.empty()) return varnel::Reply::none();
    varnel::Reply reply = std::move(replies.front());
    replies.pop_front();
    return reply;
  }

  std::deque<varnel::Reply> replies;

 private:
  Rect rect_;
  std::vector<std::string>* log_;
  std::string name_;
};

class EditorViewPanelTest : public EditorViewTest {
 protected:
  ScriptedPanel* open(Rect rect, std::string name) {
    auto panel = std::make_unique<ScriptedPanel>(rect, log_, std::move(name));
    ScriptedPanel* raw = panel.get();
    harness_.view().open_panel(harness_.state(), std::move(panel));
    return raw;
  }
  std::vector<std::string> log_;
};

TEST_F(EditorViewPanelTest, PressOutsideClosesThePanelAndReachesNoControl) {
  open({300, 200, 200, 100}, "a");
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  harness_.render();
  const float before = value(tessik::kMix);
  const auto [x, y] = harness_.centre(fp::kMixKnobGlobal);  // outside the panel
  harness_.press(x, y);
  EXPECT_EQ(harness_.view().panel_count(), 0u);
  // Closing repaints the panel's area and nothing else.
  EXPECT_EQ(harness_.damage(), (std::vector<PixelRect>{{300, 200, 200, 100}}));
  harness_.advance(30.0);
  harness_.release(x, y);
  EXPECT_EQ(value(tessik::kMix), before);
  EXPECT_TRUE(harness_.record().sent.empty());
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(harness_.state().model().history().undo_entries().empty());
}

TEST_F(EditorViewPanelTest, EscapeClosesOnlyTheTopPanel) {
  open({100, 100, 300, 300}, "bottom");
  open({150, 150, 100, 100}, "top");
  harness_.key(varnel_core::Key::Escape, false);  // a release goes to the panel
  EXPECT_EQ(log_, std::vector<std::string>{"top other"});
  harness_.key(varnel_core::Key::Escape);
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  harness_.press(120.0f, 120.0f);  // inside the bottom panel, now on top
  EXPECT_EQ(log_, (std::vector<std::string>{"top other", "bottom press"}));
}

TEST_F(EditorViewPanelTest, RepliesDamageReplaceAndOpenPanels) {
  harness_.view().set_scale(2.0f);
  harness_.render();
  ScriptedPanel* a = open({100, 100, 200, 150}, "a");
  harness_.render();
  a->replies.push_back(varnel::Reply::damage({{110, 120, 10.5f, 20}}));
  harness_.press(150.0f, 150.0f);
  // Logical rectangles are damaged in physical pixels at the view's scale.
  EXPECT_EQ(harness_.damage(), (std::vector<PixelRect>{{220, 240, 21, 40}}));
  harness_.render();

  a->replies.push_back(varnel::Reply::open(std::make_unique<ScriptedPanel>(Rect{0, 0, 50, 50}, log_, "b")));
  harness_.press(150.0f, 150.0f);
  EXPECT_EQ(harness_.view().panel_count(), 2u);
  harness_.press(10.0f, 10.0f);
  EXPECT_EQ(log_.back(), "b press");

  harness_.render();
  harness_.key(varnel_core::Key::Escape);
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  a->replies.push_back(varnel::Reply::replace(std::make_unique<ScriptedPanel>(Rect{400, 400, 40, 40}, log_, "c")));
  harness_.press(150.0f, 150.0f);
  EXPECT_EQ(harness_.view().panel_count(), 1u);
  harness_.press(410.0f, 410.0f);
  EXPECT_EQ(log_.back(), "c press");
}

TEST_F(EditorViewPanelTest, OpeningAPanelEndsTheDragAndHidesTheTooltip) {
  const ControlId knob = band_control(1, fp::kGammaKnob);
  const auto [x, y] = harness_.centre(knob);
  harness_.move(x, y);
  harness_.press(x, y);
  harness_.advance(16.0);
  harness_.move(x, y - 30.0f);
  ASSERT_TRUE(harness_.view().tooltip().has_value());
  open({600, 300, 100, 100}, "a");
  EXPECT_FALSE(harness_.state().model().has_open_gesture());
  EXPECT_EQ(harness_.view().tooltip(), std::nullopt);
  EXPECT_EQ(harness_.view().cursor(harness_.state()), varnel_model::Cursor::Default);  // pointer outside the panel
  harness_.move(650.0f, 350.0f);
  EXPECT_EQ(harness_.view().cursor(harness_.state()), varnel_model::Cursor::Text);
}

// ---- The context menu over Tessik's faceplate ----

class TessikMenuTest : public EditorViewTest {
 protected:
  // Right-clicks at (x, y) and returns the rectangle of the panel that opened.
  std::optional<Rect> right_click(float x, float y) {
    harness_.advance(50.0);
    harness_.move(x, y);
    harness_.press(x, y, {}, varnel_core::Button::Secondary);
    harness_.release(x, y, varnel_core::Button::Secondary);
    varnel::SharedPanel top = harness_.view().top_panel();
    if (!top) return std::nullopt;
    return top.try_borrow()->rect();
  }
  // Types `text` over the value field of `control` (through the menu) and presses Enter.
  void type_value(ControlId control, std::string_view text) {
    const auto [x, y] = harness_.centre(control);
    const std::optional<Rect> menu = right_click(x, y);
    ASSERT_TRUE(menu.has_value());
    const float row = menu->y + 3.0f + 18.0f + 9.0f;  // "Enter value…", the second row
    harness_.move(menu->x + 40.0f, row);
    harness_.press(menu->x + 40.0f, row);
    harness_.release(menu->x + 40.0f, row);
    ASSERT_EQ(harness_.view().panel_count(), 1u);
    harness_.key(varnel_core::Key::Delete);
    for (char c : text) harness_.key(varnel_core::Key::from_char(static_cast<char32_t>(c)));
    harness_.key(varnel_core::Key::Enter);
  }
};

TEST_F(TessikMenuTest, TheMenuStaysInsideTheEditorAtItsEdgesAndAtEveryZoom) {
  const varnel_core::Size frame = harness_.layout().size;
  const auto low_on = harness_.centre(band_control(0, fp::kOnButton));
  const auto mix = harness_.centre(fp::kMixKnobGlobal);
  const std::pair<float, float> points[] = {low_on, mix, {2.0f, 2.0f}, {970.0f, 698.0f}, {486.0f, 350.0f}};
  for (const float zoom : varnel_core::kZoomSteps) {
    harness_.view().set_scale(zoom);
    for (const auto& [x, y] : points) {
      SCOPED_TRACE(std::to_string(zoom) + " at " + std::to_string(x) + ", " + std::to_string(y));
      const std::optional<Rect> menu = right_click(x, y);
      ASSERT_TRUE(menu.has_value());
      EXPECT_GE(menu->x, 2.0f);
      EXPECT_GE(menu->y, 2.0f);
      EXPECT_LE(menu->x + menu->width, frame.width - 2.0f);
      EXPECT_LE(menu->y + menu->height, frame.height - 2.0f);
      // A corner of the menu sits at the pointer unless the frame pushed it.
      const bool at_x = std::abs(menu->x - std::round(x)) <= 0.5f || std::abs(menu->x + menu->width - std::round(x)) <= 0.5f;
      const bool at_y = std::abs(menu->y - std::round(y)) <= 0.5f || std::abs(menu->y + menu->height - std::round(y)) <= 0.5f;
      EXPECT_TRUE(at_x || menu->x == 2.0f);
      EXPECT_TRUE(at_y || menu->y == 2.0f);
      harness_.key(varnel_core::Key::Escape);
    }
  }
  // What a menu leaves behind is repainted exactly, at a zoom that does not fall on whole pixels.
  harness_.view().set_scale(1.25f);
  harness_.render();
  right_click(mix.first, mix.second);
  harness_.render();
  harness_.key(varnel_core::Key::Escape);
  harness_.render();
  const varnel_core::PixelBuffer partial = harness_.frame();
  harness_.view().set_scale(1.25f);
  harness_.render();
  EXPECT_EQ(varnel_testing::max_channel_difference(partial, harness_.frame()), 0);
}

TEST_F(TessikMenuTest, TypedValuesGoThroughEachParametersOwnReading) {
  struct Case {
    const char* what;
    ControlId control;
    std::uint32_t param;
    const char* text;
    float expected;  // plain
  };
  const Case kCases[] = {
      {"Low Gain in dB", band_control(0, fp::kGainKnob), band_param(0, tessik::kGain), "6", 6.0f},
      {"Low Level below zero", band_control(0, fp::kLevelKnob), band_param(0, tessik::kLevel), "-6", -6.0f},
      {"Low Gamma as the gamma shown", band_control(0, fp::kGammaKnob), band_param(0, tessik::kGamma), "2.00",
       tessik::gamma_to_knob(2.0f)},
      {"Stereo by its label", fp::kStereoSwitch, tessik::kStereo, "Separate", 1.0f},
      {"High Decay with its unit", band_control(2, fp::kDecayKnob), band_param(2, tessik::kDecay), "250 ms", 250.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    harness_.record().sent.clear();
    type_value(c.control, c.text);
    EXPECT_EQ(harness_.view().panel_count(), 0u);
    EXPECT_FLOAT_EQ(value(c.param), c.expected);
    EXPECT_EQ(harness_.record().sent, (std::vector<Message>{Message::gesture_begin(c.param),
                                                             Message::value_of(c.param, value(c.param)),
                                                             Message::gesture_end(c.param)}));
  }
  EXPECT_EQ(harness_.state().model().spec(band_param(0, tessik::kGamma)).format(value(band_param(0, tessik::kGamma))),
            "2.00");
  EXPECT_EQ(harness_.state().model().history().undo_entries().size(), std::size(kCases));
}

TEST_F(TessikMenuTest, NothingTheMenuDoesReachesTheSavedStateBeyondTheValues) {
  const std::vector<varnel::UiPair> before = harness_.state().ui_state();
  type_value(band_control(1, fp::kMixKnob), "50");
  const auto [x, y] = harness_.centre(fp::kMixKnobGlobal);
  const std::optional<Rect> menu = right_click(x, y);
  ASSERT_TRUE(menu.has_value());
  harness_.key(varnel_core::Key::End);  // the last zoom step
  harness_.key(varnel_core::Key::Enter);
  EXPECT_EQ(harness_.state().zoom_wanted, 2.0f);  // for the plug-in to ask the host
  // As after any edit: the settings are marked modified, and nothing else is added.
  std::vector<varnel::UiPair> edited = before;
  edited.emplace_back("preset.modified", "1");
  EXPECT_EQ(harness_.state().ui_state(), edited);
  EXPECT_EQ(harness_.layout().controls.size(), 43u);
}

}  // namespace
