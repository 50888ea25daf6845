// Tests for Tessik's parameter table: order, ids, names, defaults, and values through the real specs.
#include "tessik/params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

using varnel_model::ParamKindCode;
using varnel_model::ParamSpec;
using varnel_model::TaperCode;

namespace {

// Checks the parameter table that tessik::params() returns, from its layout to the text a user
// reads and types. The first tests pin ids, names and index constants, so that the later ones can
// look a spec up by constant and know which parameter they hold. The middle tests compare each
// band's and each global's fields with expected rows, and the rest run the specs' own format,
// parse, normalize and denormalize. Nearly every lookup goes through this helper, which does no
// range check of its own and returns a reference, so the table's entries must outlive the params()
// result they were read from.
const ParamSpec& param(std::uint32_t index) { return tessik::params()[index]; }

}  // namespace

// An id is its index plus one: Low Gain is index 0 with id 1, and Solo is index 37 with id 38.
// Inserting or reordering a row without renumbering the ids fails here.
TEST(ParamsTest, IdsRunFromOneToThirtyEightInIndexOrder) {
  const auto table = tessik::params();
  ASSERT_EQ(table.size(), 38u);
  // Ties the constant to the real table size, since the discrete-kinds test loops up to
  // kParamCount and indexes the table with it.
  ASSERT_EQ(table.size(), std::size_t{tessik::kParamCount});
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].id, i + 1);
  }
}

// The order is three bands of 11 parameters, then five globals: 3 * 11 + 5 = 38.
TEST(ParamsTest, NamesInIndexOrder) {
  const char* const kNames[] = {
      "Low Gain",   "Low Auto Gain",  "Low Gamma",      "Low Bit Depth",   "Low Smoothing",
      "Low Crush Mode", "Low Mix",    "Low Level",      "Low On",          "Low Detect",
      "Low Decay",  "Mid Gain",       "Mid Auto Gain",  "Mid Gamma",       "Mid Bit Depth",
      "Mid Smoothing", "Mid Crush Mode", "Mid Mix",     "Mid Level",       "Mid On",
      "Mid Detect", "Mid Decay",      "High Gain",      "High Auto Gain",  "High Gamma",
      "High Bit Depth", "High Smoothing", "High Crush Mode", "High Mix",   "High Level",
      "High On",    "High Detect",    "High Decay",     "Low Xover",       "High Xover",
      "Stereo",     "Mix",            "Solo",
  };
  const auto table = tessik::params();
  // Must be an ASSERT: with a longer table the loop below would read past the end of kNames.
  ASSERT_EQ(table.size(), std::size(kNames));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].name, kNames[i]);
  }
}

// The cases use each of the 11 band offsets at least once, spread over the three bands, so a wrong
// offset or a wrong band stride shows up as a wrong name. For example, High Decay is 2 * 11 + 10 =
// index 32.
TEST(ParamsTest, IndexConstantsPointAtTheirParameters) {
  struct Case { std::uint32_t index; const char* name; };
  const Case kCases[] = {
      {tessik::band_param(0, tessik::kGain), "Low Gain"},
      {tessik::band_param(1, tessik::kAutoGain), "Mid Auto Gain"},
      {tessik::band_param(2, tessik::kGamma), "High Gamma"},
      {tessik::band_param(0, tessik::kBitDepth), "Low Bit Depth"},
      {tessik::band_param(1, tessik::kSmoothing), "Mid Smoothing"},
      {tessik::band_param(2, tessik::kCrushMode), "High Crush Mode"},
      {tessik::band_param(0, tessik::kBandMix), "Low Mix"},
      {tessik::band_param(1, tessik::kLevel), "Mid Level"},
      {tessik::band_param(2, tessik::kOn), "High On"},
      {tessik::band_param(0, tessik::kDetect), "Low Detect"},
      {tessik::band_param(2, tessik::kDecay), "High Decay"},
      {tessik::kLowXover, "Low Xover"},
      {tessik::kHighXover, "High Xover"},
      {tessik::kStereo, "Stereo"},
      {tessik::kMix, "Mix"},
      {tessik::kSolo, "Solo"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(param(c.index).name, c.name);
  }
}

TEST(ParamsTest, EveryBandRowMatchesItsTableEntry) {
  // One row stands for the same parameter in all three bands, so only settings that the bands
  // share belong here. On and Decay have defaults that differ by band; those are checked as text
  // in FreshDefaultsReadAsText.
  struct Row {
    tessik::BandOffset offset;
    ParamKindCode kind;
    float min, max, default_value;
    std::string_view unit;
    std::uint8_t precision;
    TaperCode taper;
    // Compared only when the taper is Skewed; the 0 in the other rows is a filler.
    float centre;
  };
  const Row kRows[] = {
      {tessik::kGain, ParamKindCode::Continuous, 0, 20, 0, "dB", 1, TaperCode::Linear, 0},
      {tessik::kAutoGain, ParamKindCode::Toggle, 0, 1, 1, "", 0, TaperCode::Linear, 0},
      {tessik::kGamma, ParamKindCode::Continuous, -1, 1, 0, "", 2, TaperCode::BipolarLinear, 0},
      {tessik::kBitDepth, ParamKindCode::Continuous, 1, 16, 4, "bits", 1, TaperCode::Skewed, 4},
      {tessik::kSmoothing, ParamKindCode::Continuous, 0, 100, 0, "%", 0, TaperCode::Skewed, 20},
      {tessik::kCrushMode, ParamKindCode::Toggle, 0, 1, 0, "", 0, TaperCode::Linear, 0},
      {tessik::kBandMix, ParamKindCode::Continuous, 0, 100, 100, "%", 0, TaperCode::Linear, 0},
      {tessik::kLevel, ParamKindCode::Continuous, -24, 12, 0, "dB", 1, TaperCode::Linear, 0},
      {tessik::kDetect, ParamKindCode::Toggle, 0, 1, 1, "", 0, TaperCode::Linear, 0},
  };
  for (std::uint32_t band = 0; band < tessik::kBandCount; ++band) {
    for (const Row& r : kRows) {
      const ParamSpec& s = param(tessik::band_param(band, r.offset));
      SCOPED_TRACE(std::string(s.name));
      EXPECT_EQ(s.kind, r.kind);
      EXPECT_EQ(s.min, r.min);
      EXPECT_EQ(s.max, r.max);
      EXPECT_EQ(s.default_value, r.default_value);
      EXPECT_EQ(s.unit, r.unit);
      EXPECT_EQ(s.precision, r.precision);
      EXPECT_EQ(s.taper.code, r.taper);
      if (r.taper == TaperCode::Skewed) {
        EXPECT_EQ(s.taper.centre, r.centre);
      }
      EXPECT_TRUE(s.automatable);
      // Comparing two bools checks both directions: gamma must have a display conversion, and
      // every other row here must have none. The next line does the same for the way back from
      // text.
      EXPECT_EQ(s.to_display != nullptr, r.offset == tessik::kGamma);
      EXPECT_EQ(s.from_display != nullptr, r.offset == tessik::kGamma);
    }
    // Decay's default is left out on purpose of the shared checks: it is 300, 115 or 40 ms
    // depending on the band.
    const ParamSpec& decay = param(tessik::band_param(band, tessik::kDecay));
    EXPECT_EQ(decay.kind, ParamKindCode::Continuous);
    EXPECT_EQ(decay.min, 1.0f);
    EXPECT_EQ(decay.max, 5000.0f);
    EXPECT_EQ(decay.unit, "ms");
    EXPECT_EQ(decay.precision, 0);
    EXPECT_EQ(decay.taper.code, TaperCode::Skewed);
    // The centre is the geometric mean of the range, sqrt(1 * 5000), about 70.71 ms. It is an
    // irrational number rounded to float, hence the tolerant comparison where the rows above use
    // an exact one.
    EXPECT_FLOAT_EQ(decay.taper.centre, std::sqrt(5000.0f));
  }
}

TEST(ParamsTest, GlobalRowsMatchTheirTableEntries) {
  struct Row {
    std::uint32_t index;
    ParamKindCode kind;
    float min, max, default_value;
    std::string_view unit;
    TaperCode taper;
    float centre;
    // Number of choice labels: one for each whole value from min to max, so Stereo's 0 to 2 gives
    // 3 and Solo's 0 to 3 gives 4. Continuous parameters must report none.
    std::size_t labels;
  };
  const Row kRows[] = {
      {tessik::kLowXover, ParamKindCode::Continuous, 40, 1000, 200, "Hz", TaperCode::Skewed, 200.0f, 0},
      {tessik::kHighXover, ParamKindCode::Continuous, 500, 12000, 2500, "Hz", TaperCode::Skewed, 2449.49f, 0},
      {tessik::kStereo, ParamKindCode::Stepped, 0, 2, 2, "", TaperCode::Linear, 0, 3},
      {tessik::kMix, ParamKindCode::Continuous, 0, 100, 100, "%", TaperCode::Linear, 0, 0},
      {tessik::kSolo, ParamKindCode::Stepped, 0, 3, 0, "", TaperCode::Linear, 0, 4},
  };
  for (const Row& r : kRows) {
    const ParamSpec& s = param(r.index);
    SCOPED_TRACE(std::string(s.name));
    EXPECT_EQ(s.kind, r.kind);
    EXPECT_EQ(s.min, r.min);
    EXPECT_EQ(s.max, r.max);
    EXPECT_EQ(s.default_value, r.default_value);
    EXPECT_EQ(s.unit, r.unit);
    EXPECT_EQ(s.precision, 0);
    EXPECT_EQ(s.taper.code, r.taper);
    if (r.taper == TaperCode::Skewed) {
      // Exact, so the table has to hold the same rounded literal. sqrt(500 * 12000) worked out in
      // float lands one step below 2449.49f and would fail here.
      EXPECT_EQ(s.taper.centre, r.centre);
    }
    EXPECT_EQ(s.effective_labels().size(), r.labels);
    EXPECT_TRUE(s.automatable);
    EXPECT_EQ(s.to_display, nullptr);
  }
}

// Formats each spec's own default, which covers the values that vary by band: Low starts off while
// Mid and High start on. Gamma's default is 0 on the knob but reads "1.00", because the text shows
// 10 to the power of the knob value.
TEST(ParamsTest, FreshDefaultsReadAsText) {
  struct Case { std::uint32_t index; const char* text; };
  const Case kCases[] = {
      {tessik::band_param(0, tessik::kOn), "Off"},
      {tessik::band_param(1, tessik::kOn), "On"},
      {tessik::band_param(2, tessik::kOn), "On"},
      {tessik::band_param(0, tessik::kDecay), "300 ms"},
      {tessik::band_param(1, tessik::kDecay), "115 ms"},
      {tessik::band_param(2, tessik::kDecay), "40 ms"},
      {tessik::band_param(0, tessik::kAutoGain), "On"},
      {tessik::band_param(1, tessik::kCrushMode), "Asymmetric"},
      {tessik::band_param(2, tessik::kDetect), "Range"},
      {tessik::band_param(0, tessik::kGamma), "1.00"},
      {tessik::band_param(1, tessik::kBitDepth), "4.0 bits"},
      {tessik::band_param(2, tessik::kLevel), "0.0 dB"},
      {tessik::kLowXover, "200 Hz"},
      {tessik::kHighXover, "2500 Hz"},
      {tessik::kStereo, "Linked"},
      {tessik::kMix, "100 %"},
      {tessik::kSolo, "Off"},
  };
  for (const Case& c : kCases) {
    const ParamSpec& s = param(c.index);
    SCOPED_TRACE(std::string(s.name));
    EXPECT_EQ(s.format(s.default_value), c.text);
  }
}

// Values here are stored values, not displayed ones, so gamma -1 reads "0.10" and 1 reads "10.00".
// An out-of-range choice takes the nearest label: Solo 7 reads "High", the label of its maximum 3.
TEST(ParamsTest, FormatsThroughTheTable) {
  struct Case { std::uint32_t index; float value; const char* text; };
  const Case kCases[] = {
      {tessik::band_param(0, tessik::kGain), 3.0f, "3.0 dB"},
      {tessik::band_param(0, tessik::kBandMix), 100.0f, "100 %"},
      {tessik::band_param(0, tessik::kBitDepth), 4.0f, "4.0 bits"},
      {tessik::band_param(0, tessik::kGamma), 0.0f, "1.00"},
      {tessik::band_param(2, tessik::kGamma), -1.0f, "0.10"},
      {tessik::band_param(1, tessik::kGamma), 1.0f, "10.00"},
      {tessik::band_param(0, tessik::kOn), 1.0f, "On"},
      {tessik::band_param(0, tessik::kCrushMode), 1.0f, "Symmetric"},
      {tessik::band_param(0, tessik::kDetect), 0.0f, "Peak"},
      {tessik::band_param(1, tessik::kLevel), -24.0f, "-24.0 dB"},
      {tessik::band_param(0, tessik::kDecay), 300.0f, "300 ms"},
      {tessik::kHighXover, 2500.0f, "2500 Hz"},
      {tessik::kStereo, 1.0f, "Separate"},
      {tessik::kStereo, 0.0f, "Mono"},
      {tessik::kSolo, 7.0f, "High"},
      {tessik::kSolo, 2.0f, "Mid"},
  };
  for (const Case& c : kCases) {
    const ParamSpec& s = param(c.index);
    SCOPED_TRACE(std::string(s.name));
    EXPECT_EQ(s.format(c.value), c.text);
  }
}

TEST(ParamsTest, ParsesThroughTheTable) {
  // An empty value means the text must be refused. Numbers outside the range are clamped instead,
  // so "-3" dB of gain gives 0 and "10" Hz gives 40.
  struct Case { std::uint32_t index; const char* text; std::optional<float> value; };
  const Case kCases[] = {
      {tessik::band_param(0, tessik::kGain), "  6.5 dB ", 6.5f},
      {tessik::band_param(0, tessik::kGain), "-3", 0.0f},
      {tessik::band_param(0, tessik::kGain), "abc", std::nullopt},
      {tessik::band_param(0, tessik::kBandMix), "50%", 50.0f},
      {tessik::kStereo, "linked", 2.0f},
      {tessik::kStereo, "2", 2.0f},
      {tessik::kStereo, "MONO", 0.0f},
      {tessik::band_param(0, tessik::kOn), "1", 1.0f},
      {tessik::band_param(1, tessik::kDetect), "peak", 0.0f},
      {tessik::band_param(2, tessik::kCrushMode), "symmetric", 1.0f},
      {tessik::kSolo, "mid", 2.0f},
      {tessik::band_param(0, tessik::kGamma), "10", 1.0f},
      {tessik::band_param(0, tessik::kGamma), "-inf", -1.0f},
      {tessik::band_param(0, tessik::kGamma), "+inf", std::nullopt},
      {tessik::band_param(2, tessik::kDecay), "5000 ms", 5000.0f},
      {tessik::kLowXover, "10", 40.0f},
  };
  for (const Case& c : kCases) {
    const ParamSpec& s = param(c.index);
    SCOPED_TRACE(std::string(s.name) + " <- \"" + c.text + "\"");
    // Gamma "10" giving 1 shows that the display conversion must run before clamping: log10(10) is
    // 1, whereas clamping 10 to the knob's maximum of 1 first would give log10(1), which is 0.
    EXPECT_EQ(s.parse(c.text), c.value);
  }
  // log10 of a typed gamma is not exact in float, so compare with a tolerance.
  const std::optional<float> half = param(tessik::band_param(0, tessik::kGamma)).parse("0.5");
  // Stops the test before the dereference below, which is undefined on an empty optional.
  ASSERT_TRUE(half.has_value());
  EXPECT_NEAR(*half, -0.30103f, 1e-5f);
}

// Each centre is the geometric mean of its range, so equal travel multiplies the frequency by an
// equal factor. Low Xover goes from 40 to 200 and from 200 to 1000, five times in each half, and
// three quarters of the way up is 200 * sqrt(5), about 447.21.
TEST(ParamsTest, CrossoverCentresSitAtMidTravel) {
  EXPECT_FLOAT_EQ(param(tessik::kHighXover).normalize(2449.49f), 0.5f);
  EXPECT_FLOAT_EQ(param(tessik::kLowXover).normalize(200.0f), 0.5f);
  EXPECT_NEAR(param(tessik::kHighXover).denormalize(0.25f), 1106.68f, 0.01f);  // sqrt(500 * 2449.49)
  EXPECT_NEAR(param(tessik::kLowXover).denormalize(0.75f), 447.21f, 0.01f);    // sqrt(200 * 1000)
}

TEST(ParamsTest, GammaDisplayMapsBothWays) {
  struct Case { float knob; float gamma; };
  const Case kCases[] = {{-1.0f, 0.1f}, {0.0f, 1.0f}, {0.5f, 3.1622777f}, {1.0f, 10.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.knob);
    EXPECT_FLOAT_EQ(tessik::gamma_from_knob(c.knob), c.gamma);
    EXPECT_NEAR(tessik::gamma_to_knob(c.gamma), c.knob, 1e-6f);
  }
  // Zero and negative gammas read as 1e-6 instead of -inf or NaN.
  EXPECT_NEAR(tessik::gamma_to_knob(0.0f), -6.0f, 1e-5f);
  // The result of -6, which is log10(1e-6), lies far below the knob's minimum of -1: this function
  // does not clamp to the parameter's range. Parsing does, which is why "-inf" typed for gamma
  // gives -1.
  EXPECT_NEAR(tessik::gamma_to_knob(-5.0f), -6.0f, 1e-5f);
  const ParamSpec& gamma = param(tessik::band_param(0, tessik::kGamma));
  // The band rows test only that these pointers are set; this ties the table to the very functions
  // checked above.
  EXPECT_EQ(gamma.to_display, &tessik::gamma_from_knob);
  EXPECT_EQ(gamma.from_display, &tessik::gamma_to_knob);
}

TEST(ParamsTest, DiscreteKindsAreExactlyTheTogglesAndChoices) {
  for (std::uint32_t i = 0; i < tessik::kParamCount; ++i) {
    const ParamSpec& s = param(i);
    SCOPED_TRACE(std::string(s.name));
    // Position within a band, meaningful only for band parameters. The globals wrap round too:
    // High Xover is index 34, and 34 % 11 is 1, the same as kAutoGain, so the check against
    // kLowXover below is needed to keep it from counting as a toggle.
    const std::uint32_t o = i % tessik::kBandParams;
    const bool band_toggle = i < tessik::kLowXover && (o == tessik::kAutoGain || o == tessik::kCrushMode ||
                                                       o == tessik::kOn || o == tessik::kDetect);
    const bool choice = i == tessik::kStereo || i == tessik::kSolo;
    // Equality in both directions catches a parameter that became a toggle by mistake as well as
    // one that stopped being one.
    EXPECT_EQ(s.kind == ParamKindCode::Toggle, band_toggle);
    EXPECT_EQ(s.kind == ParamKindCode::Stepped, choice);
    EXPECT_EQ(s.is_discrete(), band_toggle || choice);
  }
}
