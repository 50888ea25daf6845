/*
 * Checks the faceplate's layout and the editor state behind it, with no view and no engine. Each
 * fixture test starts from a fresh state at the default settings. Changes arrive either as host
 * updates or as pointer events on a control, and the results are read from the model, the control
 * bindings, the undo history and the band displays' widgets. Controls and parameters are both
 * numbered band by band but with different strides, kBandControls (13) and kBandParams (11), so an
 * index of one kind must not be used for the other.
 */
#include "tessik/editor.hpp"
#include "tessik/faceplate.hpp"
#include "tessik/params.hpp"
#include "qor_free_ui/crush_view.hpp"
#include "varnel/editor_widget.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace tessik;
namespace fp = tessik::faceplate;
namespace ce = varnel_core::control_event;

namespace {

// Drops whatever the editor sends and never reports a host change, so a test sees only the changes
// it makes itself.
class NullLink final : public varnel_bridge::EngineLink {
 public:
  void send(const varnel_bridge::Message&) override {}
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  varnel_bridge::TelemetryReader& telemetry() override { return parts.second; }
  // Holds both ends of the telemetry for the link's lifetime, since telemetry() hands out a
  // reference into this pair.
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts = varnel_bridge::telemetry_with_frame(0);
};

class TessikEditorTest : public ::testing::Test {
 protected:
  TessikEditorTest() : state_(tessik::state(std::make_unique<NullLink>())) {}
  // Takes the host's route with a plain value, such as 7 bits, not a normalized one. Host changes
  // leave no undo entries, so tests that count entries must use handle_control.
  void set(std::uint32_t param, float value) {
    state_->handle_host(varnel_model::HostUpdate::one(param, value));
  }
  bool dimmed(std::uint16_t control) const {
    return state_->controller().binding(control).display(state_->model()).dimmed;
  }
  // Collects over all controls, so comparing with an exact set also catches a control that dims
  // when it should not.
  std::set<std::string> dimmed_names() const {
    std::set<std::string> names;
    for (const auto& c : fp::CONTROLS)
      if (dimmed(c.id)) names.insert(std::string(c.name));
    return names;
  }
  std::unique_ptr<varnel::EditorState> state_;
};

}  // namespace

TEST(TessikFaceplateTest, LayoutPlacesEveryBandAtItsPitch) {
  // 3 bands of 13 controls and 4 global ones.
  ASSERT_EQ(fp::LAYOUT.controls.size(), 43u);
  EXPECT_EQ(fp::LAYOUT.size.width, 972.0f);
  EXPECT_EQ(fp::LAYOUT.size.height, 700.0f);
  // An id must equal its position, because controls are found by arithmetic: high_display is 2 *
  // 13 + 2 = 28.
  for (std::uint16_t id = 0; id < 43; ++id) EXPECT_EQ(fp::CONTROLS[id].id, id);
  EXPECT_EQ(fp::CONTROLS[13].name, "mid_on");
  EXPECT_EQ(fp::CONTROLS[13].rect.x, 367.0f);
  EXPECT_EQ(fp::CONTROLS[28].name, "high_display");
  EXPECT_EQ(fp::CONTROLS[28].rect.x, 711.0f);
  EXPECT_EQ(fp::CONTROLS[41].name, "stereo");
  EXPECT_EQ(fp::CONTROLS[41].skin, &fp::skins::TOGGLE3);
  EXPECT_EQ(fp::skins::TOGGLE3.frame_count(), 3u);
  EXPECT_EQ(fp::skins::BUTTON.frame_count(), 2u);
  // Every control lies on the faceplate.
  for (const auto& c : fp::CONTROLS) {
    EXPECT_GE(c.rect.x, 0.0f) << c.name;
    EXPECT_LE(c.rect.x + c.rect.width, 972.0f) << c.name;
    EXPECT_LE(c.rect.y + c.rect.height, 700.0f) << c.name;
  }
}

TEST_F(TessikEditorTest, ABandSwitchedOffDimsAllButOnSoloAndLevel) {
  // Fresh: the low band starts off, auto gain on everywhere.
  EXPECT_EQ(dimmed_names(),
            (std::set<std::string>{"low_display", "low_gain", "low_auto_gain", "low_detect", "low_decay", "low_gamma",
                                   "low_bit_depth", "low_smoothing", "low_crush_mode", "low_mix", "mid_gain",
                                   "high_gain"}));
}

TEST_F(TessikEditorTest, ASoloDimsTheBandsItSilencesLikeBandsSwitchedOff) {
  // What an Off band dims (its On, solo and Level controls never dim), and Gain on top where
  // auto gain is on, as it is everywhere at first.
  const auto quiet_band = [](const std::string& band) {
    std::set<std::string> names;
    for (const char* c : {"display", "gain", "auto_gain", "detect", "decay", "gamma", "bit_depth", "smoothing",
                          "crush_mode", "mix"})
      names.insert(band + "_" + c);
    return names;
  };
  const auto plus = [](std::set<std::string> a, const std::set<std::string>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  set(band_param(0, kOn), 1.0f);  // every band on: only the auto gains' Gain knobs dim
  struct Case {
    float solo;
    std::set<std::string> dimmed;
  };
  // With Low soloed, Mid and High dim ten controls each and Low only its Gain, 21 in all. The
  // soloed band's Gain dims because of auto gain, not because of the solo.
  const Case kCases[] = {
      {0.0f, {"low_gain", "mid_gain", "high_gain"}},
      {1.0f, plus(quiet_band("mid"), plus(quiet_band("high"), {"low_gain"}))},
      {2.0f, plus(quiet_band("low"), plus(quiet_band("high"), {"mid_gain"}))},
      {3.0f, plus(quiet_band("low"), plus(quiet_band("mid"), {"high_gain"}))},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.solo);
    set(kSolo, c.solo);
    EXPECT_EQ(dimmed_names(), c.dimmed);
  }
  // A silenced control still works.
  set(kSolo, 1.0f);
  const std::uint16_t mid_mix = fp::kBandControls + fp::kMixKnob;
  state_->handle_control(mid_mix, ce::DragStart{});
  // A positive dy drags downwards. Mix starts at its maximum of 100, so only a downward drag can
  // show that the control still responds.
  state_->handle_control(mid_mix, ce::Drag{.dy = 100.0f});
  state_->handle_control(mid_mix, ce::DragEnd{});
  EXPECT_LT(state_->model().value(band_param(1, kBandMix)), 100.0f);
  // The solo redraws every control it can dim, in every band.
  for (std::uint16_t band = 0; band < kBandCount; ++band)
    EXPECT_THAT(state_->param_controls(kSolo), testing::IsSupersetOf({static_cast<std::uint16_t>(band * fp::kBandControls + fp::kDisplay),
                                                                       static_cast<std::uint16_t>(band * fp::kBandControls + fp::kGammaKnob)}));
}

TEST_F(TessikEditorTest, AutoGainDecidesBetweenGainAndTheDetector) {
  const std::uint16_t mid = fp::kBandControls;
  EXPECT_TRUE(dimmed(mid + fp::kGainKnob));
  EXPECT_FALSE(dimmed(mid + fp::kDetectSwitch));
  EXPECT_FALSE(dimmed(mid + fp::kDecayKnob));
  set(kBandParams + kAutoGain, 0.0f);
  EXPECT_FALSE(dimmed(mid + fp::kGainKnob));
  EXPECT_TRUE(dimmed(mid + fp::kDetectSwitch));
  EXPECT_TRUE(dimmed(mid + fp::kDecayKnob));
  // Dimming follows the band switch and auto gain: both redraw the dimmed controls.
  EXPECT_THAT(state_->param_controls(kBandParams + kAutoGain),
              testing::IsSupersetOf({mid + fp::kGainKnob, mid + fp::kDetectSwitch, mid + fp::kDecayKnob}));
  EXPECT_THAT(state_->param_controls(kBandParams + kOn), testing::Contains(mid + fp::kDisplay));
}

TEST_F(TessikEditorTest, SoloButtonsShareTheSoloParameter) {
  // Maps a band to its solo button; the button writes the band index plus one, or 0 if that band
  // is already soloed.
  const auto solo_button = [](std::uint16_t band) { return static_cast<std::uint16_t>(band * fp::kBandControls + fp::kSoloButton); };
  const auto lit = [&](std::uint16_t band) {
    return state_->controller().binding(solo_button(band)).display(state_->model()).value == 1.0f;
  };
  state_->handle_control(solo_button(1), ce::Click{});
  EXPECT_EQ(state_->model().value(kSolo), 2.0f);
  EXPECT_FALSE(lit(0));
  EXPECT_TRUE(lit(1));
  EXPECT_FALSE(lit(2));
  // Another band's button moves the solo straight from 2 to 1; only a second click on the same
  // button clears it.
  state_->handle_control(solo_button(0), ce::Click{});
  EXPECT_EQ(state_->model().value(kSolo), 1.0f);
  state_->handle_control(solo_button(0), ce::Click{});
  EXPECT_EQ(state_->model().value(kSolo), 0.0f);
  state_->handle_control(solo_button(2), ce::Press{});  // presses alone do nothing
  EXPECT_EQ(state_->model().value(kSolo), 0.0f);
  // One entry for each of the three clicks; the lone press adds none.
  EXPECT_EQ(state_->model().history().undo_entries().size(), 3u);
}

TEST_F(TessikEditorTest, StereoSwitchSelectsByWhereItIsClicked) {
  ce::Press press;
  // The click that follows is given no position, so the press has to come first and carry it.
  // Stereo starts at 2, so reading 0 proves a real change.
  press.y = 621 + 40;  // lower part: Mono
  state_->handle_control(fp::kStereoSwitch, press);
  state_->handle_control(fp::kStereoSwitch, ce::Click{});
  EXPECT_EQ(state_->model().value(kStereo), 0.0f);
}

TEST_F(TessikEditorTest, DisplayTooltipNamesTheBandSwitch) {
  EXPECT_EQ(state_->describe(fp::kDisplay), "Low On  Off");
  EXPECT_EQ(state_->describe(fp::kBandControls + fp::kGammaKnob), "Mid Gamma  1.00");
}

TEST_F(TessikEditorTest, EachBandDisplayGetsACrushViewOfItsOwnBand) {
  const std::uint16_t displays[] = {fp::kDisplay, fp::kBandControls + fp::kDisplay, 2 * fp::kBandControls + fp::kDisplay};
  for (const auto& c : fp::CONTROLS)
    EXPECT_EQ(state_->widget_factory(c.id) != nullptr, std::ranges::count(displays, c.id) == 1) << c.name;

  std::vector<std::unique_ptr<varnel::EditorWidget>> views;
  for (std::uint32_t k = 0; k < kBandCount; ++k) {
    SCOPED_TRACE(k);
    views.push_back((*state_->widget_factory(displays[k]))(*state_));
    const auto* view = dynamic_cast<const qor_free_ui::CrushView*>(views.back().get());
    ASSERT_NE(view, nullptr);
    const std::uint32_t b = k * kBandParams;
    // The seven consecutive parameters from Gain to Mix, 11 to 17 for the mid band. Level, On,
    // Detect and Decay lie beyond them.
    EXPECT_EQ(view->params(), (qor_free_ui::CrushParams{b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6}));
    // The first update reports a change and also uses it up, so that later calls answer only for
    // what the test changes next.
    EXPECT_TRUE(views.back()->update(*state_));
  }
  // A change reaches the display of its own band only; the band's other settings reach none.
  const auto redrawn = [&] {
    // Updates every view, even after one has reported a change. Each call therefore covers just
    // the settings made since the previous one.
    std::vector<bool> r;
    for (auto& v : views) r.push_back(v->update(*state_));
    return r;
  };
  set(band_param(1, kBitDepth), 7.0f);
  EXPECT_EQ(redrawn(), (std::vector<bool>{false, true, false}));
  set(band_param(2, kBandMix), 20.0f);
  set(band_param(0, kGamma), 0.5f);
  EXPECT_EQ(redrawn(), (std::vector<bool>{true, false, true}));
  // The automatic gain (on by default) ignores the Gain knob: the curve does not change.
  set(band_param(0, kGain), 5.0f);
  EXPECT_EQ(redrawn(), (std::vector<bool>{false, false, false}));
  set(band_param(0, kLevel), 3.0f);
  set(band_param(1, kOn), 0.0f);
  set(band_param(2, kDecay), 40.0f);
  set(kMix, 50.0f);
  EXPECT_EQ(redrawn(), (std::vector<bool>{false, false, false}));
}
