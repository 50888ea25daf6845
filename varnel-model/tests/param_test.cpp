// Tests for ParamSpec: limiting, rounding, the four tapers, value text and text parsing.
#include "varnel_model/param.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using varnel_model::ParamSpec;
using varnel_model::round_half_away;
using varnel_model::Taper;

namespace {

// A label's position is the value it names, counted from 0, so Separate stands for 1.
constexpr std::array<std::string_view, 3> kStereoLabels = {"Mono", "Separate", "Linked"};
constexpr std::array<std::string_view, 4> kSoloLabels = {"Off", "Low", "Mid", "High"};
// The literals are split because a hex escape takes in every hex digit that follows. Joined to
// "cho", the escape \x89 would swallow the c as well.
constexpr std::array<std::string_view, 2> kUmlautLabels = {"\xC3\x89" "cho", "\xC3\x9C" "ber"};  // "Écho", "Über"
constexpr std::array<std::string_view, 3> kThreeLabels = {"A", "B", "C"};
constexpr std::array<std::string_view, 2> kDetectLabels = {"Peak", "Range"};

// Maps the knob range -1..1 to a shown gamma of 0.1..10, with 1 in the middle.
float knob_to_gamma(float k) { return std::pow(10.0f, k); }
// The floor keeps the logarithm defined for zero and negative input. It yields -6 there, which
// limiting then brings up to the knob minimum of -1.
float gamma_to_knob(float g) { return std::log10(std::max(g, 1e-6f)); }
// Its own inverse, so it can serve for both directions. It maps infinity to 0 and 0 to infinity,
// which the parse cases for infinite input rely on.
float reciprocal(float x) { return 1.0f / x; }
float times_ten(float x) { return 10.0f * x; }
float tenth(float x) { return x / 10.0f; }

const ParamSpec kGain = ParamSpec::continuous("Gain", 0.0f, 20.0f, 0.0f).with_unit("dB").with_precision(1);
const ParamSpec kMix = ParamSpec::continuous("Mix", 0.0f, 100.0f, 100.0f).with_unit("%");
// The centre 4 is the geometric mean of 1 and 16, so equal knob steps multiply the value by equal
// factors.
const ParamSpec kBits = ParamSpec::continuous("Bit Depth", 1.0f, 16.0f, 4.0f)
                            .with_unit("bits").with_precision(1).with_taper(Taper::skewed(4.0f));
const ParamSpec kGamma = ParamSpec::continuous("Gamma", -1.0f, 1.0f, 0.0f)
                             .with_precision(2).with_taper(Taper::bipolar_linear())
                             .with_display(knob_to_gamma, gamma_to_knob);
// 70.710678 is the square root of 1 * 5000, again the geometric mean of the range.
const ParamSpec kDecay = ParamSpec::continuous("Decay", 1.0f, 5000.0f, 300.0f)
                             .with_unit("ms").with_taper(Taper::skewed(70.710678f));
// The range starts at 0, so no geometric mean exists and the exponential form applies. Here r =
// 100/20 - 1 = 4 and a = 100 / (4^2 - 1) = 20/3.
const ParamSpec kSmoothing = ParamSpec::continuous("Smoothing", 0.0f, 100.0f, 0.0f)
                                 .with_unit("%").with_taper(Taper::skewed(20.0f));
// r = 100/60 - 1 < 1: the exponential skew bends the other way but still hits 0.5 at 60.
const ParamSpec kConcave = ParamSpec::continuous("Concave", 0.0f, 100.0f, 0.0f).with_taper(Taper::skewed(60.0f));
// r = 9, a = 1.25, L = 2 ln 9 on each side of 0.
const ParamSpec kPan = ParamSpec::continuous("Pan", -100.0f, 100.0f, 0.0f).with_taper(Taper::bipolar_skewed(10.0f));
const ParamSpec kStereo = ParamSpec::stepped("Stereo", kStereoLabels, 0.0f, 2.0f, 2.0f);
const ParamSpec kSolo = ParamSpec::stepped("Solo", kSoloLabels, 0.0f, 3.0f, 0.0f);
const ParamSpec kOn = ParamSpec::toggle("On", 1.0f);
const ParamSpec kDetect = ParamSpec::toggle("Detect", 1.0f, kDetectLabels);
const ParamSpec kSteps = ParamSpec::stepped("Steps", {}, 0.0f, 10.0f, 0.0f).with_precision(1);

// Pairs a spec with a text for SCOPED_TRACE, so a failure inside a loop names the taper concerned.
struct Named {
  const char* what;
  ParamSpec spec;
};

// One spec per taper branch, each with a sensible range.
const Named kTapered[] = {
    {"linear", kGain},
    {"bipolar linear", kGamma},
    {"skewed, geometric halves", kDecay},
    {"skewed, geometric halves, bits", kBits},
    {"skewed, exponential", kSmoothing},
    {"skewed, exponential, concave", kConcave},
    {"bipolar skewed", kPan},
    {"stepped", kSolo},
    {"toggle", kOn},
};

}  // namespace

TEST(ParamSpecTest, RoundHalfAwayRoundsHalvesAwayFromZero) {
  struct Case { float x; float expected; };
  // The values next to a half catch the shortcut of adding 0.5 and rounding down: 0.49999997 + 0.5
  // rounds to 1 in float. 8388609 is 2^23 + 1, where floats are already whole numbers and adding
  // 0.5 would give 8388610.
  const Case kCases[] = {
      {0.5f, 1.0f},       {-0.5f, -1.0f},    {1.5f, 2.0f},        {2.5f, 3.0f},
      {-2.5f, -3.0f},     {2.4999998f, 2.0f}, {0.49999997f, 0.0f}, {-0.49999997f, 0.0f},
      {0.3f, 0.0f},       {6.7f, 7.0f},      {-6.7f, -7.0f},      {8388609.0f, 8388609.0f},
      {0.0f, 0.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(round_half_away(c.x), c.expected);
  }
}

TEST(ParamSpecTest, ClampLimitsAndRoundsOnlyDiscreteKinds) {
  struct Case { const char* what; ParamSpec spec; float x; float expected; };
  // Discrete kinds end on a whole step, so 1.5 becomes 2 on the Solo spec. The continuous 3.3 must
  // come back unaltered, hence the exact comparison.
  const Case kCases[] = {
      {"continuous inside", kGain, 3.3f, 3.3f},
      {"continuous below", kGain, -1.0f, 0.0f},
      {"continuous above", kGain, 21.5f, 20.0f},
      {"stepped half", kSolo, 1.5f, 2.0f},
      {"stepped below half", kSolo, 2.49f, 2.0f},
      {"stepped below", kSolo, -1.0f, 0.0f},
      {"stepped above", kSolo, 7.0f, 3.0f},
      {"toggle half", kOn, 0.5f, 1.0f},
      {"toggle below half", kOn, 0.49f, 0.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.spec.clamp(c.x), c.expected);
  }
}

TEST(ParamSpecTest, NormalizeMapsBoundsToEndsAndOutsideValuesToTheNearestBound) {
  for (const Named& n : kTapered) {
    SCOPED_TRACE(n.what);
    const ParamSpec& s = n.spec;
    // The ends are compared exactly, without a tolerance. A curve that stopped just short of a
    // bound would keep the knob from reaching its minimum or maximum.
    EXPECT_EQ(s.normalize(s.min), 0.0f);
    EXPECT_EQ(s.normalize(s.max), 1.0f);
    // Limiting has to come before the curve. For Decay, min - 1000 is -999, and the logarithm of a
    // negative ratio is undefined.
    EXPECT_EQ(s.normalize(s.min - 1000.0f), s.normalize(s.min));
    EXPECT_EQ(s.normalize(s.max + 1000.0f), s.normalize(s.max));
    EXPECT_EQ(s.denormalize(0.0f), s.min);
    EXPECT_EQ(s.denormalize(1.0f), s.max);
    EXPECT_EQ(s.denormalize(-0.5f), s.min);
    EXPECT_EQ(s.denormalize(1.5f), s.max);
  }
}

TEST(ParamSpecTest, TaperPlacesKnownValuesAtKnownPositions) {
  struct Case { const char* what; ParamSpec spec; float plain; float normalised; };
  // Expected values follow from the curves. Bits at 0.25 is 16^0.25 = 2. Pan at 0.875 is three
  // quarters along its positive side, so 1.25 * (9^1.5 - 1) = 1.25 * 26 = 32.5.
  const Case kCases[] = {
      {"linear quarter", kGain, 5.0f, 0.25f},
      {"bipolar linear middle", kGamma, 0.0f, 0.5f},
      {"geometric centre", kDecay, 70.710678f, 0.5f},
      {"geometric lower half", kDecay, 8.408964f, 0.25f},   // 5000^0.25
      {"geometric upper half", kDecay, 594.60356f, 0.75f},  // 5000^0.75
      {"geometric bits centre", kBits, 4.0f, 0.5f},
      {"geometric bits lower half", kBits, 2.0f, 0.25f},
      {"exponential centre", kSmoothing, 20.0f, 0.5f},
      {"exponential quarter", kSmoothing, 20.0f / 3.0f, 0.25f},  // a * (4^0.5 - 1)
      {"exponential three quarters", kSmoothing, 140.0f / 3.0f, 0.75f},  // a * (4^1.5 - 1)
      {"concave exponential centre", kConcave, 60.0f, 0.5f},
      {"bipolar skewed zero", kPan, 0.0f, 0.5f},
      {"bipolar skewed centre", kPan, 10.0f, 0.75f},
      {"bipolar skewed minus centre", kPan, -10.0f, 0.25f},
      {"bipolar skewed outer", kPan, 32.5f, 0.875f},  // 1.25 * (9^1.5 - 1)
      {"stepped", kSolo, 1.0f, 1.0f / 3.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.spec.normalize(c.plain), c.normalised, 1e-6f);
    // The tolerance grows with the value because float spacing does: about 0.0012 at 594.6, but
    // never less than 2e-6 for small values.
    EXPECT_NEAR(c.spec.denormalize(c.normalised), c.plain, 2e-6f * std::max(1.0f, std::fabs(c.plain)));
  }
}

TEST(ParamSpecTest, BipolarSkewedCentreIsPositiveZeroAndNaNGivesMax) {
  // n = 0.5 takes the upper branch: +0, which prints without a minus sign.
  EXPECT_EQ(kPan.format(kPan.denormalize(0.5f)), "0");
  // denormalize does not reject NaN itself, so a caller that must ignore NaN has to check before
  // calling it, as the model's set_normalized must.
  EXPECT_EQ(kPan.denormalize(std::nanf("")), kPan.max);
}

TEST(ParamSpecTest, DocumentedDecayAndSmoothingValues) {
  EXPECT_NEAR(kDecay.denormalize(0.5f), 70.71f, 0.005f);
  EXPECT_NEAR(kDecay.denormalize(0.25f), 8.41f, 0.005f);
  // The centre of a skew sits at position 0.5. A quarter gives 20/3 * (4^0.5 - 1) = 20/3.
  EXPECT_FLOAT_EQ(kSmoothing.denormalize(0.5f), 20.0f);
  EXPECT_FLOAT_EQ(kSmoothing.denormalize(0.25f), 20.0f / 3.0f);
  EXPECT_EQ(kSmoothing.normalize(0.0f), 0.0f);
}

TEST(ParamSpecTest, NormalizeAndDenormalizeAreInverses) {
  const float kPositions[] = {0.0f, 0.05f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.99f, 1.0f};
  for (const Named& n : kTapered) {
    // Rounding loses the position for discrete kinds, so no exact way back exists: Solo at 0.4
    // gives 1.2, stored as 1, which normalises to 0.333.
    if (n.spec.is_discrete()) continue;
    SCOPED_TRACE(n.what);
    for (float p : kPositions) {
      SCOPED_TRACE(p);
      const float plain = n.spec.denormalize(p);
      EXPECT_NEAR(n.spec.normalize(plain), p, 2e-6f);
    }
  }
}

TEST(ParamSpecTest, DiscreteDenormalizeRoundsToWholePositions) {
  struct Case { const char* what; ParamSpec spec; float n; float expected; };
  // The position is scaled first and then rounded. On the Solo range 0..3, 0.5 gives 1.5 and so 2,
  // while 0.49 gives 1.47 and so 1.
  const Case kCases[] = {
      {"solo middle", kSolo, 0.5f, 2.0f},  // 1.5 rounds away from zero
      {"solo just below middle", kSolo, 0.49f, 1.0f},
      {"toggle below half", kOn, 0.49f, 0.0f},
      {"toggle half", kOn, 0.5f, 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.spec.denormalize(c.n), c.expected);
  }
}

TEST(ParamSpecTest, UnusableSkewsFallBackToTheStraightLine) {
  struct Case { const char* what; ParamSpec spec; float plain; float normalised; };
  // A centre of 6 in a half range of 10 gives r below 1. The bipolar skew refuses that, while the
  // one-sided skew accepts it, as the Concave spec shows. On the straight line, 5 in -10..10 is
  // 15/20 = 0.75 and 30 in 0..100 is 0.3.
  const Case kCases[] = {
      // Centre not below half of max: the bipolar skew has no curve.
      {"bipolar skewed, wide centre", ParamSpec::continuous("P", -10.0f, 10.0f, 0.0f).with_taper(Taper::bipolar_skewed(6.0f)), 5.0f, 0.75f},
      {"bipolar skewed, zero centre", ParamSpec::continuous("P", -10.0f, 10.0f, 0.0f).with_taper(Taper::bipolar_skewed(0.0f)), -5.0f, 0.25f},
      // r = 1 is the straight-line limit of the exponential skew; a centre at max has no curve.
      {"skewed, centre at half", ParamSpec::continuous("S", 0.0f, 100.0f, 0.0f).with_taper(Taper::skewed(50.0f)), 30.0f, 0.3f},
      {"skewed, centre beyond max", ParamSpec::continuous("S", 0.0f, 100.0f, 0.0f).with_taper(Taper::skewed(150.0f)), 30.0f, 0.3f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(c.spec.normalize(c.plain), c.normalised);
    EXPECT_FLOAT_EQ(c.spec.denormalize(c.normalised), c.plain);
  }
}

TEST(ParamSpecTest, EmptyRangeNormalisesToZeroAndDenormalisesToMin) {
  // With min equal to max, every formula would divide by zero or take the logarithm of 1 as a
  // divisor. The empty range is therefore settled before the taper is looked at.
  const ParamSpec kFlat[] = {
      ParamSpec::continuous("Flat", 5.0f, 5.0f, 5.0f),
      ParamSpec::continuous("Flat skewed", 5.0f, 5.0f, 5.0f).with_taper(Taper::skewed(2.0f)),
      ParamSpec::continuous("Flat zero", 0.0f, 0.0f, 0.0f).with_taper(Taper::skewed(0.0f)),
      ParamSpec::continuous("Flat bipolar", 3.0f, 3.0f, 3.0f).with_taper(Taper::bipolar_skewed(1.0f)),
  };
  for (const ParamSpec& s : kFlat) {
    SCOPED_TRACE(std::string(s.name));
    for (float x : {-100.0f, s.min, 100.0f}) EXPECT_EQ(s.normalize(x), 0.0f);
    for (float n : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(s.denormalize(n), s.min);
  }
}

TEST(ParamSpecTest, EffectiveLabelsDefaultOnlyForToggles) {
  ASSERT_EQ(kOn.effective_labels().size(), 2u);
  EXPECT_EQ(kOn.effective_labels()[0], "Off");
  EXPECT_EQ(kOn.effective_labels()[1], "On");
  // A toggle's own labels replace Off and On completely; the two sets are not merged.
  ASSERT_EQ(kDetect.effective_labels().size(), 2u);
  EXPECT_EQ(kDetect.effective_labels()[1], "Range");
  // A stepped spec without labels gets no substitutes, so its values are printed as numbers.
  EXPECT_TRUE(kSteps.effective_labels().empty());
  EXPECT_EQ(kStereo.effective_labels().size(), 3u);
}

TEST(ParamSpecTest, FormatPrintsLabelsOrFixedDecimalsWithUnit) {
  // Two labels for five steps. A value such as 2.6 rounds to step 3, which has no label, and the
  // number is printed as it was passed in.
  const ParamSpec twoLabelsOfFive = ParamSpec::stepped("Few", std::span<const std::string_view>(kThreeLabels).first(2), 0.0f, 4.0f, 0.0f).with_precision(1);
  // The display function receives the rounded step: 1.6 becomes 2 and is shown as 20, not 16.
  const ParamSpec displayedSteps = ParamSpec::stepped("Tens", {}, 0.0f, 3.0f, 0.0f).with_display(times_ten, tenth);
  const ParamSpec xover = ParamSpec::continuous("Xover", 500.0f, 12000.0f, 2500.0f).with_unit("Hz");
  struct Case { const char* what; ParamSpec spec; float x; const char* expected; };
  // Limiting depends on the path taken. A continuous value without a display function is printed
  // as given, so 25 stays 25.0 dB, whereas Gamma limits 5 to 1 before its display turns that into
  // 10. Labels use the limited step, so 7 on Solo prints High.
  const Case kCases[] = {
      {"gain", kGain, 3.0f, "3.0 dB"},
      {"mix", kMix, 100.0f, "100 %"},
      {"bits", kBits, 4.0f, "4.0 bits"},
      {"gamma shows 10^0", kGamma, 0.0f, "1.00"},
      {"gamma shows 10^1", kGamma, 1.0f, "10.00"},
      {"gamma limited before display", kGamma, 5.0f, "10.00"},
      {"gamma lower end", kGamma, -1.0f, "0.10"},
      {"stereo label", kStereo, 1.0f, "Separate"},
      {"toggle default label on", kOn, 1.0f, "On"},
      {"toggle default label off", kOn, 0.0f, "Off"},
      {"toggle rounds half up", kOn, 0.5f, "On"},
      {"toggle own label", kDetect, 0.0f, "Peak"},
      {"solo limited to last label", kSolo, 7.0f, "High"},
      {"solo negative gives first label", kSolo, -2.0f, "Off"},
      {"solo rounds half away", kSolo, 2.5f, "High"},
      {"stepped without labels", kSteps, 3.0f, "3.0"},
      {"stepped without labels prints the raw value", kSteps, 2.6f, "2.6"},
      {"stepped past its labels prints the raw value", twoLabelsOfFive, 2.6f, "2.6"},
      {"stepped past its labels, unlimited", twoLabelsOfFive, 9.0f, "9.0"},
      {"stepped display of the rounded value", displayedSteps, 1.6f, "20"},
      {"continuous is printed unlimited", kGain, 25.0f, "25.0 dB"},
      {"negative", kGain, -3.0f, "-3.0 dB"},
      {"no decimals", xover, 2449.49f, "2449 Hz"},
      {"rounds, does not truncate", xover, 2449.5f, "2450 Hz"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.spec.format(c.x), c.expected);
  }
}

TEST(ParamSpecTest, FormatRoundsTheExactBinaryValueTiesToEven) {
  struct Case { float x; std::uint8_t precision; const char* expected; };
  // Printing rounds ties to even, while clamp rounds them away from zero: 2.5 prints as 2 but is
  // stored as step 3. What counts is the float's exact value and not the decimal literal, so 0.35
  // lies just below its tie and prints 0.3.
  const Case kCases[] = {
      {0.125f, 2, "0.12"},   // exact tie, 2 is even
      {0.375f, 2, "0.38"},   // exact tie, 8 is even
      {2.5f, 0, "2"},
      {3.5f, 0, "4"},
      {0.5f, 0, "0"},
      {-2.5f, 0, "-2"},
      {0.25f, 1, "0.2"},
      {0.35f, 1, "0.3"},     // 0.3499999940... as a float: below the tie
      {1.45f, 1, "1.5"},     // 1.4500000476... as a float: above the tie
      {0.1f, 12, "0.100000001490"},
      {16777217.0f, 0, "16777216"},  // the float nearest the literal
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    // The range is wide enough to leave every value in the table alone, so only the number
    // formatting is tested.
    const ParamSpec s = ParamSpec::continuous("X", -1e9f, 1e9f, 0.0f).with_precision(c.precision);
    EXPECT_EQ(s.format(c.x), c.expected);
  }
}

namespace {

struct ParseCase {
  const char* what;
  ParamSpec spec;
  const char* text;
  // Empty means that the text must be refused, which is different from being read and then
  // limited.
  std::optional<float> expected;
};

void check_parse(const ParseCase& c) {
  SCOPED_TRACE(c.what);
  const std::optional<float> got = c.spec.parse(c.text);
  // Checked first because the value is read below. In a helper function ASSERT ends only this
  // call, so the remaining rows of the caller's table still run.
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << "parsed " << (got ? *got : 0.0f);
  if (got) {
    EXPECT_FLOAT_EQ(*got, *c.expected);
  }
}

}  // namespace

TEST(ParamSpecTest, ParseReadsTheNumberAtTheStartAndIgnoresTheRest) {
  // Trailing text is ignored, but a second dot refuses the whole input rather than giving 1.2. A
  // number too large for a float is refused too, whereas a finite 25 is simply limited to 20. A
  // number too small for a float counts as 0.
  const ParseCase kCases[] = {
      {"unit and spaces", kGain, "  6.5 dB ", 6.5f},
      {"plain", kGain, "6.5", 6.5f},
      {"limited below", kGain, "-3", 0.0f},
      {"limited above", kGain, "25", 20.0f},
      {"percent sign", kMix, "50%", 50.0f},
      {"leading plus", kGain, "+4", 4.0f},
      {"leading dot", kGain, ".5", 0.5f},
      {"trailing dot", kGain, "5.", 5.0f},
      {"exponent is not part of the number", kGain, "1e1", 1.0f},
      {"letters after", kGain, "12abc", 12.0f},
      {"letters", kGain, "abc", std::nullopt},
      {"empty", kGain, "", std::nullopt},
      {"only spaces", kGain, "   ", std::nullopt},
      {"lone plus", kGain, "+", std::nullopt},
      {"lone minus", kGain, "-", std::nullopt},
      {"sign then space", kGain, "- 3", std::nullopt},
      {"lone dot", kGain, ".", std::nullopt},
      {"second dot", kGain, "1.2.3", std::nullopt},
      {"second dot after digits", kGain, "1..", std::nullopt},
      {"overflow", kGain, "999999999999999999999999999999999999999999", std::nullopt},
      {"underflow is zero", kGain, "0.00000000000000000000000000000000000000000000000000001", 0.0f},
      {"inf without display", kGain, "inf", std::nullopt},
      {"nan", kGain, "nan", std::nullopt},
  };
  for (const ParseCase& c : kCases) check_parse(c);
}

TEST(ParamSpecTest, ParseTrimsUnicodeWhiteSpace) {
  // White space is matched as whole UTF-8 sequences at both ends. Hair space E2 80 8A is trimmed,
  // but its neighbour E2 80 8B, the zero width space, is not, so the text then no longer starts
  // with a number.
  const ParseCase kCases[] = {
      {"tab, newline, vertical tab, form feed, return", kGain, "\t\n\v\f\r6.5\r\n", 6.5f},
      {"no-break space", kGain, "\xC2\xA0" "6.5", 6.5f},
      {"next line", kGain, "\xC2\x85" "6.5", 6.5f},
      {"ogham space mark", kGain, "\xE1\x9A\x80" "6.5", 6.5f},
      {"en quad", kGain, "\xE2\x80\x80" "6.5", 6.5f},
      {"hair space", kGain, "\xE2\x80\x8A" "6.5", 6.5f},
      {"line and paragraph separators", kGain, "\xE2\x80\xA8\xE2\x80\xA9" "6.5", 6.5f},
      {"narrow no-break space", kGain, "\xE2\x80\xAF" "6.5", 6.5f},
      {"medium mathematical space", kGain, "\xE2\x81\x9F" "6.5", 6.5f},
      {"ideographic space", kGain, "\xE3\x80\x80" "6.5", 6.5f},
      {"zero width space is not white space", kGain, "\xE2\x80\x8B" "6.5", std::nullopt},
      {"label between ideographic spaces", kStereo, "\xE3\x80\x80" "Mono" "\xE3\x80\x80", 0.0f},
      {"label before a no-break space", kStereo, "Linked" "\xC2\xA0", 2.0f},
      {"label before a narrow no-break space", kStereo, "Separate" "\xE2\x80\xAF", 1.0f},
  };
  for (const ParseCase& c : kCases) check_parse(c);
}

TEST(ParamSpecTest, ParseMatchesLabelsIgnoringAsciiCaseOnly) {
  const ParamSpec umlauts = ParamSpec::stepped("U", kUmlautLabels, 0.0f, 1.0f, 0.0f);
  // Three labels on a range of 0..1, so the last label names a value beyond max. Matching it
  // returns 2 without limiting, whereas a typed number is limited.
  const ParamSpec moreLabelsThanRange = ParamSpec::stepped("ABC", kThreeLabels, 0.0f, 1.0f, 0.0f);
  // A label must match in full, apart from the case of ASCII letters. The bytes C3 A9 and C3 89
  // are the two cases of one letter but stay different here. Text that matches no label is then
  // tried as a number, rounded and limited like any value.
  const ParseCase kCases[] = {
      {"lower case", kStereo, "linked", 2.0f},
      {"upper case", kStereo, "MONO", 0.0f},
      {"number", kStereo, "2", 2.0f},
      {"number rounded", kStereo, "1.5", 2.0f},
      {"number limited", kStereo, "7", 2.0f},
      {"prefix of a label", kStereo, "Mon", std::nullopt},
      {"label with a tail", kStereo, "Linked!", std::nullopt},
      {"toggle default labels", kOn, "on", 1.0f},
      {"toggle default labels upper", kOn, "OFF", 0.0f},
      {"toggle number", kOn, "1", 1.0f},
      {"toggle own labels", kDetect, "range", 1.0f},
      {"toggle own labels replace the default", kDetect, "on", std::nullopt},
      {"non-ASCII letter not folded", umlauts, "\xC3\xA9" "cho", std::nullopt},  // "écho"
      {"ASCII letters folded around it", umlauts, "\xC3\x89" "CHO", 0.0f},       // "ÉCHO"
      {"non-ASCII exact", umlauts, "\xC3\x9C" "ber", 1.0f},
      {"a label is not limited", moreLabelsThanRange, "c", 2.0f},
      {"labels only for discrete kinds", ParamSpec::continuous("L", 0.0f, 2.0f, 0.0f), "Mono", std::nullopt},
  };
  for (const ParseCase& c : kCases) check_parse(c);
}

TEST(ParamSpecTest, ParseMapsTypedDisplayValuesBack) {
  // The reciprocal turns infinity into a finite 0, so "inf" is accepted here, while a typed 0
  // becomes infinity and is refused.
  const ParamSpec period = ParamSpec::continuous("Period", 0.0f, 10.0f, 1.0f).with_display(reciprocal, reciprocal);
  // On a stepped spec the typed number is the value itself, so 20 stays 20 and is not passed
  // through tenth.
  const ParamSpec displayedSteps = ParamSpec::stepped("Tens", {}, 0.0f, 30.0f, 0.0f).with_display(times_ten, tenth);
  const ParamSpec reciprocalSteps = ParamSpec::stepped("Inverse", {}, 0.0f, 3.0f, 0.0f).with_display(reciprocal, reciprocal);
  // The mapped result decides, not the typed text. For Gamma, 100 maps to 2 and is limited to 1;
  // -inf meets the floor, maps to -6 and is limited to -1; +inf stays infinite and is refused.
  const ParseCase kCases[] = {
      {"gamma 10 is the knob maximum", kGamma, "10", 1.0f},
      {"gamma 0.5", kGamma, "0.5", std::log10(0.5f)},
      {"gamma limited", kGamma, "100", 1.0f},
      {"gamma floor", kGamma, "0", -1.0f},
      {"gamma negative", kGamma, "-2", -1.0f},
      {"gamma minus infinity", kGamma, "-inf", -1.0f},
      {"gamma minus infinity, any case and tail", kGamma, " -INFinity", -1.0f},
      {"gamma plus infinity is not finite", kGamma, "+inf", std::nullopt},
      {"gamma infinity is not finite", kGamma, "inf", std::nullopt},
      {"gamma sign must touch inf", kGamma, "- inf", std::nullopt},
      {"gamma letters", kGamma, "abc", std::nullopt},
      {"gamma short inf", kGamma, "in", std::nullopt},
      {"finite display of infinity", period, "inf", 0.0f},
      {"finite display of plus infinity", period, "+Inf", 0.0f},
      {"display of a number", period, "4", 0.25f},
      {"display result not finite", period, "0", std::nullopt},
      {"stepped takes no display mapping", displayedSteps, "20", 20.0f},
      {"stepped infinity", displayedSteps, "inf", std::nullopt},
      {"stepped infinity is not mapped back", reciprocalSteps, "inf", std::nullopt},
  };
  for (const ParseCase& c : kCases) check_parse(c);
}

TEST(ParamSpecDeathTest, BrokenRangeStopsEveryLimitingOperation) {
  const ParamSpec reversed = ParamSpec::continuous("Reversed", 10.0f, 0.0f, 0.0f);
  // Comparisons with NaN are false, so a range check written as min > max would let this spec
  // through.
  const ParamSpec nanMax = ParamSpec::continuous("NaN", 0.0f, std::nanf(""), 0.0f);
  const ParamSpec reversedSteps = ParamSpec::stepped("Reversed", kStereoLabels, 2.0f, 0.0f, 0.0f);
  // EXPECT_DEATH runs each statement in a child process and looks for the text in its error
  // output, so one stop does not keep the following lines from being tested.
  EXPECT_DEATH(reversed.clamp(5.0f), "internal error");
  EXPECT_DEATH(reversed.denormalize(0.5f), "internal error");
  EXPECT_DEATH((void)reversed.parse("5"), "internal error");
  EXPECT_DEATH(nanMax.clamp(0.5f), "internal error");
  EXPECT_DEATH(nanMax.normalize(0.5f), "internal error");
  EXPECT_DEATH((void)reversedSteps.format(1.0f), "internal error");
}
