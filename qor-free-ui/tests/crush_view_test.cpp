#include "qor_free_ui/crush_view.hpp"

#include "qor_free_dsp/crush.hpp"
#include "varnel/editor_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

using qor_free_ui::consecutive_params;
using qor_free_ui::CrushValues;
using qor_free_ui::CrushView;
using qor_free_ui::CyclePoint;
using varnel_core::PixelBuffer;
using varnel_core::Rect;
using varnel_core::Transform;
using varnel_model::ParamSpec;

namespace {

// A band-like table with two unrelated parameters in front, so a view that ignored the indices
// it was given would read the wrong values.
enum : std::uint32_t { kOtherA, kOtherB, kGain, kAuto, kGamma, kBits, kSmoothing, kMode, kMix, kLevel, kOn,
                       kDetect, kDecay, kCount };
constexpr ParamSpec kSpecs[kCount] = {
    ParamSpec::continuous("Other A", 0, 1, 0),       ParamSpec::continuous("Other B", 0, 1, 0),
    ParamSpec::continuous("Gain", 0, 20, 0),         ParamSpec::toggle("Auto Gain", 1),
    ParamSpec::continuous("Gamma", -1, 1, 0),        ParamSpec::continuous("Bit Depth", 1, 16, 4),
    ParamSpec::continuous("Smoothing", 0, 100, 0),   ParamSpec::toggle("Crush Mode", 0),
    ParamSpec::continuous("Mix", 0, 100, 100),       ParamSpec::continuous("Level", -24, 12, 0),
    ParamSpec::toggle("On", 1),                      ParamSpec::toggle("Detect", 1),
    ParamSpec::continuous("Decay", 1, 5000, 115),
};

constexpr varnel_core::Control kControls[] = {
    {.rect = {0, 0, 150, 74}, .name = "display", .kind = varnel_core::ControlKind::Canvas, .id = 0},
};
constexpr varnel_core::Layout kLayout{.controls = kControls, .size = {150, 74}};

class NullLink final : public varnel_bridge::EngineLink {
 public:
  void send(const varnel_bridge::Message&) override {}
  void poll_host(varnel_bridge::ValueFn) override {}
  void load(std::span<const float>) override {}
  varnel_bridge::TelemetryReader& telemetry() override { return parts.second; }
  std::pair<varnel_bridge::TelemetryTap, varnel_bridge::TelemetryReader> parts = varnel_bridge::telemetry_with_frame(0);
};

// Gain dB, auto, gamma knob, bits, smoothing %, mode, mix %.
constexpr CrushValues kPlain = {0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 100.0f};

CrushValues with(CrushValues v, std::size_t slot, float value) {
  v[slot] = value;
  return v;
}

std::vector<float> outputs(const std::vector<CyclePoint>& cycle) {
  std::vector<float> out;
  for (const CyclePoint& p : cycle) out.push_back(p.output);
  return out;
}

float crest(const std::vector<CyclePoint>& cycle) {
  float peak = 0.0f;
  double sum = 0.0;
  for (const CyclePoint& p : cycle) {
    peak = std::max(peak, std::fabs(p.output));
    sum += double{p.output} * double{p.output};
  }
  return peak / static_cast<float>(std::sqrt(sum / static_cast<double>(cycle.size())));
}

std::uint32_t opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return varnel_text::pack_premultiplied(r, g, b, 255);
}
const std::uint32_t kBackground = opaque(169, 184, 114);
const std::uint32_t kAxis = opaque(142, 156, 92);

bool near(std::uint32_t px, std::uint32_t want, int tolerance = 1) {
  using namespace varnel_text;
  return std::abs(red_of(px) - red_of(want)) <= tolerance && std::abs(green_of(px) - green_of(want)) <= tolerance &&
         std::abs(blue_of(px) - blue_of(want)) <= tolerance && alpha_of(px) == alpha_of(want);
}

class CrushViewTest : public ::testing::Test {
 protected:
  CrushViewTest()
      : state_(kLayout, kSpecs, bindings(), std::make_unique<NullLink>()), view_(consecutive_params(kGain)) {}

  static std::vector<std::unique_ptr<varnel_model::Binding>> bindings() {
    std::vector<std::unique_ptr<varnel_model::Binding>> b;
    b.push_back(std::make_unique<varnel_model::Unbound>());
    return b;
  }
  void set(std::uint32_t param, float value) { state_.handle_host(varnel_model::HostUpdate::one(param, value)); }
  void set_all(const CrushValues& v) {
    for (std::uint32_t i = 0; i < v.size(); ++i) set(kGain + i, v[i]);
  }
  PixelBuffer render(std::uint32_t w, std::uint32_t h, const Rect& rect, const Transform& t = {}) {
    PixelBuffer buffer(w, h);
    view_.draw(buffer.view(), rect, t, {});
    return buffer;
  }

  varnel::EditorState state_;
  CrushView view_;
};

}  // namespace

TEST_F(CrushViewTest, ShowsOnlyTheBackgroundUntilTheFirstUpdate) {
  const Rect rect{4, 3, 30, 20};
  const PixelBuffer before = render(40, 30, rect);
  for (std::uint32_t y = 0; y < 30; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 4 && x < 34 && y >= 3 && y < 23;
      ASSERT_EQ(before.view().at(x, y), inside ? kBackground : 0u) << x << "," << y;
    }
  ASSERT_TRUE(view_.update(state_));
  EXPECT_NE(render(40, 30, rect), before);
}

TEST_F(CrushViewTest, RedrawsOnlyWhenAWatchedValueChangesBitForBit) {
  EXPECT_TRUE(view_.update(state_)) << "the first update always draws";
  EXPECT_FALSE(view_.update(state_));

  struct Step { const char* what; std::uint32_t param; float value; bool redraw; };
  const Step kSteps[] = {
      {"level", kLevel, -6.0f, false},        {"on", kOn, 0.0f, false},
      {"detect", kDetect, 0.0f, false},       {"decay", kDecay, 900.0f, false},
      {"a parameter before the band", kOtherA, 0.5f, false},
      // The automatic gain ignores the Gain knob: the curve stays as it is.
      {"gain under the automatic gain", kGain, 2.0f, false},
      {"auto gain", kAuto, 0.0f, true},       {"gain", kGain, 3.0f, true},
      {"gamma", kGamma, 0.25f, true},         {"bit depth", kBits, 6.5f, true},
      {"smoothing", kSmoothing, 40.0f, true}, {"crush mode", kMode, 1.0f, true},
      {"mix", kMix, 55.0f, true},
      {"gamma back to +0", kGamma, 0.0f, true},
      // Equal as numbers, different as bits: the model keeps it, so the view must notice it.
      {"gamma to -0", kGamma, -0.0f, true},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    set(s.param, s.value);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(state_.model().value(s.param)), std::bit_cast<std::uint32_t>(s.value));
    EXPECT_EQ(view_.update(state_), s.redraw);
    EXPECT_FALSE(view_.update(state_)) << "nothing changed since";
  }
  EXPECT_EQ(*view_.cached(), (CrushValues{3.0f, 0.0f, -0.0f, 6.5f, 40.0f, 1.0f, 55.0f}));
}

TEST_F(CrushViewTest, AWatchedIndexBeyondTheTableStops) {
  CrushView beyond(consecutive_params(kCount - 3));
  EXPECT_DEATH(beyond.update(state_), "beyond the table");
}

TEST(CrushCycleTest, InputIsOneSineCycleSampledBetweenItsZeroCrossings) {
  for (const std::uint32_t n : {2u, 7u, 140u}) {
    const std::vector<CyclePoint> cycle = CrushView::crush_cycle(kPlain, n);
    ASSERT_EQ(cycle.size(), n);
    for (std::uint32_t i = 0; i < n; ++i)
      EXPECT_NEAR(cycle[i].input, std::sin((i + 0.5) * 2.0 * std::numbers::pi / n), 1e-6) << n << " " << i;
  }
}

TEST(CrushCycleTest, MixZeroGivesTheInputBack) {
  const CrushValues kSettings[] = {
      with(kPlain, 6, 0.0f),
      {20.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
      {7.0f, 1.0f, -0.6f, 2.5f, 30.0f, 0.0f, 0.0f},
      {0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, -20.0f},  // below 0 counts as 0
  };
  for (const CrushValues& v : kSettings) {
    for (const CyclePoint& p : CrushView::crush_cycle(v, 64)) EXPECT_EQ(p.output, p.input);
  }
  // The same settings at full mix do crush, so the equality above is the mix's doing.
  EXPECT_NE(outputs(CrushView::crush_cycle(with(kSettings[1], 6, 100.0f), 64)),
            outputs(CrushView::crush_cycle(kSettings[1], 64)));
}

TEST(CrushCycleTest, AutomaticGainIgnoresGainWhileAFixedGainDrivesHarder) {
  const CrushValues automatic = with(kPlain, 1, 1.0f);
  EXPECT_EQ(outputs(CrushView::crush_cycle(with(automatic, 0, 0.0f), 140)),
            outputs(CrushView::crush_cycle(with(automatic, 0, 20.0f), 140)));

  // Driven harder the cycle clips into a squarer shape: its crest factor falls towards 1.
  const CrushValues soft = with(kPlain, 4, 100.0f);  // no steps: only the drive shapes it
  const float at_0 = crest(CrushView::crush_cycle(with(soft, 0, 0.0f), 140));
  const float at_10 = crest(CrushView::crush_cycle(with(soft, 0, 10.0f), 140));
  const float at_20 = crest(CrushView::crush_cycle(with(soft, 0, 20.0f), 140));
  EXPECT_NEAR(at_0, std::numbers::sqrt2_v<float>, 0.01f);  // a clean sine
  EXPECT_LT(at_10, at_0 - 0.05f);
  EXPECT_LT(at_20, at_10 - 0.05f);
}

TEST(CrushCycleTest, EqualsTheCrushFunctionEvaluatedDirectly) {
  struct Case { CrushValues values; float gamma, bits, smoothing; bool symmetric; float drive, amplitude, mix; };
  const Case kCases[] = {
      {kPlain, 1.0f, 4.0f, 0.0f, false, 1.0f, 0.5f, 1.0f},
      {{6.0f, 0.0f, 0.5f, 3.5f, 50.0f, 1.0f, 75.0f}, std::pow(10.0f, 0.5f), 3.5f, 0.5f, true, std::pow(10.0f, 0.3f),
       0.5f, 0.75f},
      {{12.0f, 1.0f, -1.0f, 2.0f, 25.0f, 0.4f, 100.0f}, 0.1f, 2.0f, 0.25f, false, 1.0f, 1.0f, 1.0f},
      // The toggles switch at one half; mix above 100 % is full mix.
      {{0.0f, 0.5f, 1.0f, 5.25f, 0.0f, 0.5f, 150.0f}, 10.0f, 5.25f, 0.0f, true, 1.0f, 1.0f, 1.0f},
      {{20.0f, 0.49f, 0.0f, 1.0f, 10.0f, 0.49f, 30.0f}, 1.0f, 1.0f, 0.1f, false, 10.0f, 0.5f, 0.3f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.values));
    const qor_free_dsp::Prepared prepared(c.gamma, c.bits, c.smoothing, c.symmetric);
    const std::vector<CyclePoint> cycle = CrushView::crush_cycle(c.values, 97);
    for (const CyclePoint& p : cycle) {
      const float x = c.amplitude * p.input;
      const float want = (x * (1.0f - c.mix) + prepared.crush(x, c.drive) * c.mix) / c.amplitude;
      EXPECT_NEAR(p.output, want, 1e-5f) << "input " << p.input;
    }
  }
}

TEST(CrushCycleTest, WithFixedGainMatchesTheBandProcessingTheSameCycleBitForBit) {
  // What the engine does with these settings, sample by sample, at a steady state.
  const CrushValues kSettings[] = {
      {6.0f, 0.0f, 0.3f, 3.5f, 25.0f, 1.0f, 80.0f},
      {0.0f, 0.0f, -0.7f, 2.0f, 0.0f, 0.0f, 100.0f},
      {17.5f, 0.0f, 0.9f, 9.75f, 60.0f, 0.0f, 45.0f},
  };
  for (const CrushValues& v : kSettings) {
    SCOPED_TRACE(testing::PrintToString(v));
    qor_free_dsp::Chain chain(48000.0f);
    chain.set_gain(std::pow(10.0f, v[0] / 20.0f));
    chain.set_auto_gain(false);
    chain.set_gamma_knob(v[2]);
    chain.set_bits(v[3]);
    chain.set_smoothing(0.01f * v[4]);
    chain.set_symmetric(v[5] >= 0.5f);
    chain.set_mix(0.01f * v[6]);
    chain.reset();

    const std::vector<CyclePoint> cycle = CrushView::crush_cycle(v, 140);
    std::vector<float> audio;
    for (const CyclePoint& p : cycle) audio.push_back(0.5f * p.input);
    for (std::size_t at = 0; at < audio.size(); at += 32) {
      chain.tick();
      chain.run_one(std::span(audio).subspan(at, std::min<std::size_t>(32, audio.size() - at)), 0);
    }
    for (std::size_t i = 0; i < cycle.size(); ++i) EXPECT_EQ(cycle[i].output, audio[i] / 0.5f) << i;
  }
}

TEST(CrushCycleTest, SymmetricAndAsymmetricModesDiffer) {
  for (const float bits : {1.0f, 2.0f, 3.0f}) {
    const CrushValues asymmetric = with(kPlain, 3, bits);
    EXPECT_NE(outputs(CrushView::crush_cycle(asymmetric, 140)),
              outputs(CrushView::crush_cycle(with(asymmetric, 5, 1.0f), 140)))
        << bits;
  }
}

TEST(CrushViewPlotTest, OnePointPerUnitOfPlotWidth) {
  const CrushView view(consecutive_params(0));
  struct Case { float width; std::uint32_t points; };
  const Case kCases[] = {{150.0f, 140u}, {150.9f, 140u}, {13.0f, 3u}, {12.9f, 2u}, {10.0f, 2u}, {4.0f, 2u}};
  for (const Case& c : kCases) EXPECT_EQ(view.plot_area({111, 81, c.width, 74}).points, c.points) << c.width;
  const qor_free_ui::PlotArea a = view.plot_area({111, 81, 150, 74});
  EXPECT_EQ(a.x0, 116.0f);
  EXPECT_EQ(a.width, 140.0f);
  EXPECT_EQ(a.half_height, 32.0f);
  EXPECT_EQ(a.zero_y, 118.0f);
}

// Pixels. The rectangle below puts the zero line on a pixel centre (y 18.5) and the plot's top
// and bottom at y 8 and 29; the plot runs from x 15 to 55 (40 points).
namespace {
const Rect kRect{10, 3, 50, 31};
constexpr std::uint32_t kW = 70, kH = 40;
}  // namespace

TEST_F(CrushViewTest, DrawsTheZeroLineAFaintInputAndABoldOutput) {
  // 20 dB into an unquantised curve: the output clips flat at 0.1 / 0.5 = 0.2 of the plot.
  set_all({20.0f, 0.0f, 0.0f, 4.0f, 100.0f, 0.0f, 100.0f});
  ASSERT_TRUE(view_.update(state_));
  const PixelBuffer b = render(kW, kH, kRect);
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return b.view().at(x, y); };

  // The zero line, away from both traces (they are near the top and bottom here).
  EXPECT_TRUE(near(at(24, 18), kAxis, 1)) << std::hex << at(24, 18);
  // The output's flat top, 0.2 × 10.5 above the zero line, fully covered by its 1.5-wide stroke.
  EXPECT_TRUE(near(at(24, 16), opaque(27, 34, 20), 1)) << std::hex << at(24, 16);
  EXPECT_TRUE(near(at(44, 20), opaque(27, 34, 20), 1)) << std::hex << at(44, 20);
  // The input's crest, a quarter along: only ever a faint tint of the background.
  for (const std::uint32_t y : {7u, 8u}) {
    const int g = varnel_text::green_of(at(25, y));
    EXPECT_LT(g, 184) << y;
    EXPECT_GT(g, 184 - static_cast<int>(0.3 * (184 - 71)) - 2) << y;
  }
  // Between the traces nothing but background.
  EXPECT_EQ(at(25, 12), kBackground);
}

TEST_F(CrushViewTest, OutputBeyondFullScaleStaysOnThePlotEdges) {
  // One asymmetric bit gives +-1 / drive: twice the half-scale cycle, so a square wave at +-2.
  set_all({0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 100.0f});
  ASSERT_TRUE(view_.update(state_));
  const std::vector<CyclePoint> cycle = CrushView::crush_cycle(*view_.cached(), 40);
  ASSERT_GT(std::ranges::max(outputs(cycle)), 1.9f);

  const PixelBuffer b = render(kW, kH, kRect);
  // Clamped at the plot's top (y 8) and bottom (y 29), the trace never leaves the rectangle
  // (an unclamped one would reach y -2.5 and 39.5).
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) {
      if (y < 3 || y >= 34 || x < 10 || x >= 60) {
        ASSERT_EQ(b.view().at(x, y), 0u) << x << "," << y;
      }
    }
  const auto dark = [&](std::uint32_t x, std::uint32_t y) { return varnel_text::green_of(b.view().at(x, y)) < 110; };
  EXPECT_TRUE(dark(25, 7) || dark(25, 8));
  EXPECT_TRUE(dark(45, 28) || dark(45, 29));
  EXPECT_FALSE(dark(25, 4));
  EXPECT_FALSE(dark(45, 32));
}

TEST_F(CrushViewTest, SymmetricAndAsymmetricLookDifferent) {
  set_all(with(kPlain, 3, 2.0f));
  ASSERT_TRUE(view_.update(state_));
  const PixelBuffer asymmetric = render(kW, kH, kRect);
  set(kMode, 1.0f);
  ASSERT_TRUE(view_.update(state_));
  EXPECT_NE(render(kW, kH, kRect), asymmetric);
}

TEST_F(CrushViewTest, DrawsThroughTheTransform) {
  ASSERT_TRUE(view_.update(state_));
  // Twice the size, shifted by (-10, -2): the rectangle lands on (10, 4) .. (110, 66).
  const PixelBuffer b = render(120, 70, kRect, Transform::scale_translate(2.0f, -10.0f, -2.0f));
  struct Probe { std::uint32_t x, y; bool painted; };
  const Probe kProbes[] = {{10, 4, true},    {109, 65, true}, {9, 30, false},
                           {110, 30, false}, {50, 3, false},  {50, 66, false}};
  for (const Probe& p : kProbes) EXPECT_EQ(b.view().at(p.x, p.y) != 0u, p.painted) << p.x << "," << p.y;
  // The zero line at logical 18.5 lands on y 35, one logical unit (two pixels: 34 and 35) thick.
  EXPECT_TRUE(near(b.view().at(48, 34), kAxis, 1));
  EXPECT_TRUE(near(b.view().at(48, 35), kAxis, 1));
}

// A redraw keeps what does not depend on the values (background, zero line, input trace) and
// strokes only the output over it; whatever it keeps, every drawing must equal the one a fresh
// view makes in the same place over the same pixels.
namespace {

// Translucent and opaque pixels that differ from one to the next, so a kept block copied to
// the wrong place, or pixels from beneath that leak into what is kept, show.
PixelBuffer underlay(std::uint32_t w, std::uint32_t h) {
  PixelBuffer b(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto a = static_cast<std::uint8_t>((x * 7u + y * 13u) % 2u == 0u ? 255u : 96u + (x + y) % 64u);
      b.view().at(x, y) = varnel_text::pack_premultiplied(static_cast<std::uint8_t>((x * 3u) % (a + 1u)),
                                                          static_cast<std::uint8_t>((y * 5u) % (a + 1u)),
                                                          static_cast<std::uint8_t>((x + y) % (a + 1u)), a);
    }
  return b;
}

struct Place {
  Rect rect;
  Transform transform;
  std::uint32_t width, height;  // the target
};

struct RedrawCase {
  const char* what;
  Place first, second;
  CrushValues first_values, second_values;
  qor_free_ui::CrushLook look;
};

constexpr CrushValues kDriven = {12.0f, 0.0f, 0.4f, 3.0f, 20.0f, 0.0f, 100.0f};
const Transform kTwice = Transform::scale_translate(2.0f, 0.0f, 0.0f);
const Place kWhole{{10, 3, 50, 31}, {}, 70, 40};
const Place kWholeTwice{{10, 3, 50, 31}, kTwice, 140, 80};

qor_free_ui::CrushLook without_pad() {
  qor_free_ui::CrushLook look;
  look.pad = 0.0f;
  return look;
}

const RedrawCase kRedraws[] = {
    {"same place, new values", kWhole, kWhole, kPlain, kDriven, {}},
    {"same place, same values", kWhole, kWhole, kDriven, kDriven, {}},
    {"zoom 2, new values", kWholeTwice, kWholeTwice, kPlain, kDriven, {}},
    {"moved by whole pixels", kWhole, {{12, 5, 50, 31}, {}, 70, 40}, kPlain, kDriven, {}},
    {"moved by the transform", kWhole, {{10, 3, 50, 31}, Transform::scale_translate(1.0f, 3.0f, 2.0f), 70, 40},
     kPlain, kDriven, {}},
    {"zoomed", kWhole, kWholeTwice, kDriven, kDriven, {}},
    {"narrower: fewer points", kWhole, {{10, 3, 40, 31}, {}, 70, 40}, kDriven, kDriven, {}},
    {"a larger target", kWhole, {{10, 3, 50, 31}, {}, 90, 50}, kPlain, kDriven, {}},
    {"edges between pixels", {{10.5f, 3.25f, 50, 31}, {}, 70, 40}, {{10.5f, 3.25f, 50, 31}, {}, 70, 40}, kPlain,
     kDriven, {}},
    {"zoom 1.5 off the pixel grid", {{11, 3, 50, 31}, Transform::scale_translate(1.5f, 0.0f, 0.0f), 100, 60},
     {{11, 3, 50, 31}, Transform::scale_translate(1.5f, 0.0f, 0.0f), 100, 60}, kPlain, kDriven, {}},
    {"cut by the target's edge", {{40, 3, 50, 31}, {}, 70, 40}, {{40, 3, 50, 31}, {}, 70, 40}, kPlain, kDriven, {}},
    {"no pad: strokes reach the edges", kWhole, kWhole, kPlain, kDriven, without_pad()},
};

}  // namespace

TEST_F(CrushViewTest, EveryRedrawEqualsAFreshDrawing) {
  for (const RedrawCase& c : kRedraws) {
    SCOPED_TRACE(c.what);
    CrushView kept(consecutive_params(kGain), c.look);
    set_all(c.first_values);
    kept.update(state_);
    PixelBuffer first = underlay(c.first.width, c.first.height);
    kept.draw(first.view(), c.first.rect, c.first.transform, {});
    set_all(c.second_values);
    kept.update(state_);
    PixelBuffer again = underlay(c.second.width, c.second.height);
    kept.draw(again.view(), c.second.rect, c.second.transform, {});

    CrushView fresh(consecutive_params(kGain), c.look);
    ASSERT_TRUE(fresh.update(state_));
    PixelBuffer want = underlay(c.second.width, c.second.height);
    fresh.draw(want.view(), c.second.rect, c.second.transform, {});
    ASSERT_NE(want, underlay(c.second.width, c.second.height)) << "the display draws something";
    EXPECT_EQ(again, want);
  }
}

TEST_F(CrushViewTest, ARedrawAfterTheValuesChangeShowsTheNewCurve) {
  set_all(kPlain);
  ASSERT_TRUE(view_.update(state_));
  const PixelBuffer plain = render(kW, kH, kRect);
  set_all(kDriven);
  ASSERT_TRUE(view_.update(state_));
  const PixelBuffer driven = render(kW, kH, kRect);
  EXPECT_NE(driven, plain);
  set_all(kPlain);
  ASSERT_TRUE(view_.update(state_));
  EXPECT_EQ(render(kW, kH, kRect), plain) << "back to the first values, back to the first picture";
}
