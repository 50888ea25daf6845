// Tessik's parameter table, built at compile time; read from any thread.
#include "tessik/params.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace tessik {
namespace {

using varnel_model::ParamSpec;
using varnel_model::Taper;

using Labels = std::array<std::string_view, 2>;
constexpr Labels kCrushModeLabels = {"Asymmetric", "Symmetric"};
constexpr Labels kDetectLabels = {"Peak", "Range"};
constexpr std::array<std::string_view, 3> kStereoLabels = {"Mono", "Separate", "Linked"};
// Position is the stored value, so a soloed band is its index plus one: "Mid" is band 1 and value
// 2, and 0 solos none.
constexpr std::array<std::string_view, 4> kSoloLabels = {"Off", "Low", "Mid", "High"};

using BandNames = std::array<std::string_view, kBandParams>;
// Each row must follow the order of the band offsets, because build_table picks names by offset.
// Two swapped names would still compile and label the wrong knobs.
constexpr std::array<BandNames, kBandCount> kBandNames = {{
    {"Low Gain", "Low Auto Gain", "Low Gamma", "Low Bit Depth", "Low Smoothing", "Low Crush Mode",
     "Low Mix", "Low Level", "Low On", "Low Detect", "Low Decay"},
    {"Mid Gain", "Mid Auto Gain", "Mid Gamma", "Mid Bit Depth", "Mid Smoothing", "Mid Crush Mode",
     "Mid Mix", "Mid Level", "Mid On", "Mid Detect", "Mid Decay"},
    {"High Gain", "High Auto Gain", "High Gamma", "High Bit Depth", "High Smoothing", "High Crush Mode",
     "High Mix", "High Level", "High On", "High Detect", "High Decay"},
}};

// The low band starts switched off; each band's detector releases faster the higher it sits.
constexpr std::array<float, kBandCount> kOnDefault = {0.0f, 1.0f, 1.0f};
constexpr std::array<float, kBandCount> kDecayDefaultMs = {300.0f, 115.0f, 40.0f};

// Skewed centres are the geometric means of ranges that start above 0 (sqrt(1 * 16),
// sqrt(1 * 5000), sqrt(500 * 12000)), so those knobs are logarithmic on each half.
constexpr float kBitDepthCentre = 4.0f;
constexpr float kDecayCentre = 70.710678f;
// sqrt(40 * 1000) = 200, a factor of 5 from either end; it is also the default, so the knob starts
// at mid travel.
constexpr float kLowXoverCentre = 200.0f;
constexpr float kHighXoverCentre = 2449.49f;
// Smoothing starts at 0: exponential skew with 20 % at mid travel.
constexpr float kSmoothingCentre = 20.0f;

constexpr std::array<ParamSpec, kParamCount> build_table() {
  std::array<ParamSpec, kParamCount> t{};
  for (std::uint32_t band = 0; band < kBandCount; ++band) {
    const BandNames& n = kBandNames[band];
    // Points at the band's first entry, so the plain offsets index from there: band 1 starts at
    // 11, and its kDecay, offset 10, lands at 21.
    ParamSpec* b = t.data() + band_param(band, kGain);
    b[kGain] = ParamSpec::continuous(n[kGain], 0.0f, 20.0f, 0.0f).with_unit("dB").with_precision(1);
    b[kAutoGain] = ParamSpec::toggle(n[kAutoGain], 1.0f);
    // The stored value is the exponent, not the gamma: -1, 0 and 1 show as 0.10, 1.00 and 10.00.
    // That puts a gamma of 1 in the centre of a linear knob.
    b[kGamma] = ParamSpec::continuous(n[kGamma], -1.0f, 1.0f, 0.0f)
                    .with_precision(2)
                    .with_taper(Taper::bipolar_linear())
                    .with_display(gamma_from_knob, gamma_to_knob);
    b[kBitDepth] = ParamSpec::continuous(n[kBitDepth], 1.0f, 16.0f, 4.0f)
                       .with_unit("bits")
                       .with_precision(1)
                       .with_taper(Taper::skewed(kBitDepthCentre));
    b[kSmoothing] = ParamSpec::continuous(n[kSmoothing], 0.0f, 100.0f, 0.0f)
                        .with_unit("%")
                        .with_taper(Taper::skewed(kSmoothingCentre));
    b[kCrushMode] = ParamSpec::toggle(n[kCrushMode], 0.0f, kCrushModeLabels);
    b[kBandMix] = ParamSpec::continuous(n[kBandMix], 0.0f, 100.0f, 100.0f).with_unit("%");
    // The travel is linear, so the default of 0 dB sits at 24 / 36, two thirds of the way up.
    b[kLevel] = ParamSpec::continuous(n[kLevel], -24.0f, 12.0f, 0.0f).with_unit("dB").with_precision(1);
    b[kOn] = ParamSpec::toggle(n[kOn], kOnDefault[band]);
    b[kDetect] = ParamSpec::toggle(n[kDetect], 1.0f, kDetectLabels);
    b[kDecay] = ParamSpec::continuous(n[kDecay], 1.0f, 5000.0f, kDecayDefaultMs[band])
                    .with_unit("ms")
                    .with_taper(Taper::skewed(kDecayCentre));
  }
  t[kLowXover] = ParamSpec::continuous("Low Xover", 40.0f, 1000.0f, 200.0f)
                     .with_unit("Hz")
                     .with_taper(Taper::skewed(kLowXoverCentre));
  t[kHighXover] = ParamSpec::continuous("High Xover", 500.0f, 12000.0f, 2500.0f)
                      .with_unit("Hz")
                      .with_taper(Taper::skewed(kHighXoverCentre));
  // The maximum is the last label's position, so a new label needs a new maximum too. The default,
  // 2, is "Linked".
  t[kStereo] = ParamSpec::stepped("Stereo", kStereoLabels, 0.0f, 2.0f, 2.0f);
  t[kMix] = ParamSpec::continuous("Mix", 0.0f, 100.0f, 100.0f).with_unit("%");
  t[kSolo] = ParamSpec::stepped("Solo", kSoloLabels, 0.0f, 3.0f, 0.0f);

  // Ids are the index plus one: what hosts, saved state and presets store.
  for (std::uint32_t i = 0; i < kParamCount; ++i) t[i] = t[i].with_id(i + 1);
  return t;
}

// As a constexpr object the table is filled before any code runs, so static initialisers in other
// files can already read it.
constexpr std::array<ParamSpec, kParamCount> kTable = build_table();

// Both ends count as inside: Gain starts at its minimum and Mix at its maximum. A NaN fails the
// comparisons and so stops the build.
constexpr bool ranges_are_valid() {
  return std::all_of(kTable.begin(), kTable.end(), [](const ParamSpec& s) {
    return s.min <= s.max && s.min <= s.default_value && s.default_value <= s.max;
  });
}
static_assert(ranges_are_valid(), "every range must hold its default");
static_assert(kTable[kParamCount - 1].id == kParamCount, "ids run 1..38");
// 2 * 11 + 10 + 1 = 33. A parameter inserted into the bands moves every index behind it, and the
// ids with them, so stored ids would then name other parameters.
static_assert(band_param(2, kDecay) + 1 == kLowXover, "globals follow the three bands");

}  // namespace

std::span<const varnel_model::ParamSpec> params() noexcept { return kTable; }

float gamma_from_knob(float k) noexcept { return std::pow(10.0f, k); }

// Inverse of gamma_from_knob: 2.0 gives about 0.301. The floor keeps zero and negative input away
// from the logarithm; they give -6, which lies below the knob's range of -1 to 1.
float gamma_to_knob(float g) noexcept { return std::log10(std::max(g, 1e-6f)); }

}  // namespace tessik
