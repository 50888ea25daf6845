/*
 * Pins down the preset text format: what to_text writes, what Preset::parse takes or rejects, and
 * how the values read are fitted to a parameter table. Reading is checked in two stages: parse
 * keeps the values as written, even infinities, NaN, repeated ids and ids outside the table, and
 * values_for then turns them into one usable value per spec. The helpers for one-line text, float
 * text and version numbers are also tested directly, as is the product and version check in
 * AppVersion::accepts. The tests share only constants, so their order does not matter.
 */
#include "varnel_model/preset.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>

using namespace varnel_model;

namespace {

constexpr std::string_view kStereo[] = {"Mono", "Separate", "Linked"};
// Position and id differ: capture and values_for go by position, the text goes by id. Low Xover is
// element 1 but is written as p34, so reordering these entries breaks the indexes used below.
const std::array kSpecs = {
    ParamSpec::continuous("Low Gain", 0, 20, 0).with_id(1).with_unit("dB").with_precision(1),
    ParamSpec::continuous("Low Xover", 40, 1000, 200).with_id(34).with_unit("Hz"),
    ParamSpec::stepped("Stereo", kStereo, 0, 2, 2).with_id(36),
    ParamSpec::toggle("Low On", 0).with_id(9),
};

Preset parsed(std::string_view text) {
  auto p = Preset::parse(text);
  // EXPECT, because the ASSERT macros need a function returning void. After a failed parse the
  // caller therefore carries on with an empty Preset.
  EXPECT_TRUE(p) << p.error();
  return p ? *p : Preset{};
}

}  // namespace

TEST(PresetTest, WritesTheDocumentedText) {
  Preset p = Preset::capture("Warm  \n Grit", kSpecs, std::vector<float>{3.5f, 200.0f, 2.0f, 1.0f});
  p.product = "Tessik";
  p.version = "0.2.0";
  p.comment = "line one\r\nline two";
  p.author = "   ";  // one-lines to nothing: no line
  // Id 77 is not in kSpecs, so its line has no trailing parameter name, but the value is still
  // written.
  p.values.push_back({77, 0.0001f});
  EXPECT_EQ(p.to_text(kSpecs),
            "# varnel preset\n"
            "format = 1\n"
            "product = Tessik\n"
            "version = 0.2.0\n"
            "name = Warm Grit\n"
            "comment = line one line two\n"
            "p1 = 3.5  # Low Gain\n"
            "p34 = 200  # Low Xover\n"
            "p36 = 2  # Stereo: Linked\n"
            "p9 = 1  # Low On: On\n"
            "p77 = 0.0001\n");
}

TEST(PresetTest, FloatTextIsShortestAndPositional) {
  struct Case {
    float value;
    const char* text;
  };
  // The shortest text is the one with the fewest digits that still reads back as the same float: a
  // third needs 0.33333334. Large and small values stay free of exponents, and negative zero keeps
  // its sign.
  const Case cases[] = {{200.0f, "200"}, {0.5f, "0.5"}, {-12.5f, "-12.5"}, {0.0001f, "0.0001"},
                        {1e9f, "1000000000"}, {0.1f, "0.1"}, {1.0f / 3.0f, "0.33333334"}, {-0.0f, "-0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(float_text(c.value), c.text);
    // The name line is required, since parse fails on a text without one.
    auto back = Preset::parse(std::string("name = x\np1 = ") + c.text);
    ASSERT_TRUE(back);
    // Compares bits because -0.0f == 0.0f, so a plain comparison would miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back->values[0].value), std::bit_cast<std::uint32_t>(c.value));
  }
}

TEST(PresetTest, RoundTripKeepsFieldsAndBitIdenticalValues) {
  Preset p = Preset::capture("Lead #2", kSpecs, std::vector<float>{1.1f, 123.456f, 0.0f, 1.0f});
  p.category = "Bass";
  // A # inside a text field belongs to the text; only on a parameter line does it start a comment.
  p.comment = "a # b";
  const Preset back = parsed(p.to_text(kSpecs));
  EXPECT_EQ(back, p);
}

TEST(PresetTest, ReadsTheDocumentedLines) {
  // Mixes CRLF and LF and leaves the last line unterminated. Numbers may carry a plus sign or
  // leading zeros, so p+3 and p003 both mean id 3. Repeated ids are all kept, in file order.
  const Preset p = parsed(
      "# varnel preset\r\n"
      "format = +1\r\n"
      "\r\n"
      "name = Lead #2\r\n"
      "comment = a # b\n"
      "p34 = 0.5 # half\n"
      "p+3 = 1\n"
      "p003 = 2\n"
      "p34 = 7\n"
      "format = 01");
  EXPECT_EQ(p.name, "Lead #2");
  EXPECT_EQ(p.comment, "a # b");
  EXPECT_THAT(p.values, testing::ElementsAre(PresetValue{34, 0.5f}, PresetValue{3, 1.0f}, PresetValue{3, 2.0f},
                                             PresetValue{34, 7.0f}));
  // The name line must be present, but its value may be empty.
  EXPECT_EQ(parsed("name =").name, "");
  EXPECT_TRUE(parsed("name = X").values.empty());
}

TEST(PresetTest, AByteOrderMarkStartingTheTextIsSkipped) {
  struct Case {
    const char* text;
    const char* name;     // when it parses
    const char* message;  // when it fails
  };
  // A \x escape takes in every hex digit after it, so text beginning with a digit or a to f right
  // after the mark needs a split literal: "\xBF" "format", not "\xBFformat".
  const Case kCases[] = {
      {"\xEF\xBB\xBF# varnel preset\nformat = 1\nname = Pad\n", "Pad", nullptr},
      {"\xEF\xBB\xBFname = Pad\r\np1 = 2\r\n", "Pad", nullptr},
      {"\xEF\xBB\xBF\nname = Pad", "Pad", nullptr},
      // Only a mark that starts the text is one; elsewhere it is an ordinary character.
      {"name = Pad\n\xEF\xBB\xBFp1 = 2",
       nullptr, "line 2: unknown key \"\xEF\xBB\xBFp1\" (expected `format`, `product`, `version`, `name`, "
                "`category`, `author`, `comment` or `p<id>`)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto p = Preset::parse(c.text);
    if (c.name != nullptr) {
      ASSERT_TRUE(p) << p.error();
      EXPECT_EQ(p->name, c.name);
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error(), c.message);
    }
  }
}

TEST(PresetTest, FailuresNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"name = a\n# comment\n\njunk", "line 4: expected `key = value`, found \"junk\""},
      {"format = 2\nname = a", "line 1: preset format \"2\" is not supported (this build reads format 1)"},
      {"name = a\nName = X", "line 2: unknown key \"Name\" (expected `format`, `product`, `version`, `name`, "
                             "`category`, `author`, `comment` or `p<id>`)"},
      {"p = 1", "line 1: unknown key \"p\" (expected `format`, `product`, `version`, `name`, `category`, `author`, "
                "`comment` or `p<id>`)"},
      {"p-3 = 1", "line 1: unknown key \"p-3\" (expected `format`, `product`, `version`, `name`, `category`, "
                  "`author`, `comment` or `p<id>`)"},
      {"p99999999999 = 1", "line 1: unknown key \"p99999999999\" (expected `format`, `product`, `version`, `name`, "
                           "`category`, `author`, `comment` or `p<id>`)"},
      {"= 1", "line 1: unknown key \"\" (expected `format`, `product`, `version`, `name`, `category`, `author`, "
              "`comment` or `p<id>`)"},
      {"name = a\np1 = loud", "line 2: \"loud\" is not a number"},
      {"name = a\np1 = 1.5x", "line 2: \"1.5x\" is not a number"},
      {"product = Tessik", "no `name = ...` line"},
      {"", "no `name = ...` line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = Preset::parse(c.text);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.message);
  }
}

TEST(PresetTest, NumbersIncludeExponentsAndSpecialWords) {
  const Preset p = parsed("name = x\np1 = 1e9\np2 = -INF\np3 = Infinity\np4 = nan\np5 = -2.5E-3");
  EXPECT_EQ(p.values[0].value, 1e9f);
  EXPECT_EQ(p.values[1].value, -INFINITY);
  EXPECT_EQ(p.values[2].value, INFINITY);
  // NaN never equals itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(p.values[3].value));
  EXPECT_EQ(p.values[4].value, -2.5e-3f);
}

TEST(PresetTest, NumbersBeyondAFloatReadAsInfinityOrZeroAndLoadClamped) {
  struct Case {
    const char* value;
    float read;
    float low_xover;  // loaded, range 40 to 1000
  };
  // Exponents too long for any integer type must still resolve by their sign. The 39-digit value
  // lies exactly halfway between the largest float and 2^128, and that tie rounds to infinity.
  const Case kCases[] = {
      {"1e400", INFINITY, 1000.0f},
      {"-1e400", -INFINITY, 40.0f},
      {"+0.0001e99999999999999999999", INFINITY, 1000.0f},
      {"1000000000000000000000000000000000000000000000", INFINITY, 1000.0f},
      {"340282356779733661637539395458142568448", INFINITY, 1000.0f},  // just past the largest float
      {"1e-400", 0.0f, 40.0f},
      {"-12345e-99999999999999999999", -0.0f, 40.0f},
      {"0.000000000000000000000000000000000000000000000000001", 0.0f, 40.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const Preset p = parsed(std::string("name = x\np34 = ") + c.value);
    ASSERT_EQ(p.values.size(), 1u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.values[0].value), std::bit_cast<std::uint32_t>(c.read));
    // Clamping happens here, not in parse: infinity becomes the maximum 1000, and zero becomes the
    // minimum 40.
    EXPECT_EQ(p.values_for(kSpecs)[1], c.low_xover);
  }
}

TEST(PresetTest, ValuesResolveAgainstTheTable) {
  // For p36 the later line does not win, or Stereo would be 0; the expected 2 is both 1.5 rounded
  // to a step and the table's default. NaN gives Low Gain 0, id 99 is ignored, and Low On, which
  // has no line, gets 0.
  const Preset p = parsed("name = x\np34 = 1e9\np36 = 1.5\np36 = 0\np1 = nan\np99 = 4");
  EXPECT_THAT(p.values_for(kSpecs), testing::ElementsAre(0.0f, 1000.0f, 2.0f, 0.0f));
  const Preset low = parsed("name = x\np36 = -0.4");
  EXPECT_EQ(low.values_for(kSpecs)[2], 0.0f);
}

TEST(PresetTest, OneLineJoinsTrimmedPieces) {
  EXPECT_EQ(one_line("  a \r\n\n b "), "a b");
  EXPECT_EQ(one_line(" \t \r\n "), "");
  // U+00A0, the no-break space, is two bytes in UTF-8, so trimming only ASCII blanks would leave
  // it behind.
  EXPECT_EQ(one_line("x\u00a0"), "x");
}

TEST(PresetTest, MajorMinorNeedsThreeNumericPieces) {
  using MM = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    const char* text;
    MM expected;
  };
  // The third piece must start with a number but may carry a suffix, as in 3-beta. A major number
  // beyond 64 bits gives no result instead of wrapping round.
  const Case cases[] = {{"1.2.3", MM({1, 2})}, {"1.2.3-beta.4", MM({1, 2})}, {" 0.2.9 ", MM({0, 2})},
                        {"1.2", std::nullopt}, {"1.2.", std::nullopt},    {"1.2.x", std::nullopt},
                        {"v1.2.3", std::nullopt}, {"1..2.3", std::nullopt}, {"99999999999999999999.1.1", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(major_minor(c.text), c.expected);
  }
}

TEST(PresetTest, AcceptsOnlyThisProductsMajorMinor) {
  const AppVersion app{"Tessik", "0.2.0"};
  using O = std::optional<std::string>;
  struct Case {
    O product, version;
    const char* error;  // null: accepted
  };
  // Product names match without regard to case, and a missing product leaves the decision to the
  // version. The patch number is ignored, so 0.2.9 loads in 0.2.0. A missing version counts as
  // 0.1.0 and is refused here.
  const Case cases[] = {
      {O("TESSIK"), O("0.2.0"), nullptr},
      {O("Tessik"), O(" 0.2.9 "), nullptr},
      {std::nullopt, O("0.2.1"), nullptr},
      {O(" Crusher "), O("0.2.0"), "it is a Crusher preset, not Tessik"},
      {O("Tessik"), O("0.3.0"), "it was made by Tessik 0.3.0; this is 0.2.0, which reads 0.2.x"},
      {O("Tessik"), O("1.2.0"), "it was made by Tessik 1.2.0; this is 0.2.0, which reads 0.2.x"},
      {O("Tessik"), O("0.2"), "its version \u201c0.2\u201d isn't major.minor.patch"},
      {O("Tessik"), std::nullopt, "it was made by Tessik 0.1.0; this is 0.2.0, which reads 0.2.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.value_or("<none>"));
    const varnel_core::Status s = app.accepts(c.product, c.version);
    if (c.error == nullptr) {
      EXPECT_TRUE(s) << s.error();
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error(), c.error);
    }
  }
}
