// Tests for argument parsing and ParamCatalog: ids, names, plain numbers, texts and ranges.
#include "settings.hpp"

#include <gtest/gtest.h>

#include <cstring>

using tessik_host::Assignment;
using tessik_host::ParamCatalog;

namespace {

// Spaces around the key and the value go, those inside stay, and an empty side after trimming is a
// failure, so " = " fails just as "=" would.
TEST(SettingsTest, SplitAssignmentTrimsAndSplitsAtTheFirstEquals) {
  struct Case {
    const char* text;
    const char* key;  // null: failure
    const char* value;
  };
  // "a=b=c" shows that only the first equals sign splits: the rest, "b=c", belongs to the value.
  const Case kCases[] = {
      {"26=3", "26", "3"},
      {" High Bit Depth = 3 bits ", "High Bit Depth", "3 bits"},
      {"a=b=c", "a", "b=c"},
      {"26", nullptr, nullptr},
      {"=3", nullptr, nullptr},
      {"3=", nullptr, nullptr},
      {" = ", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto got = tessik_host::split_assignment(c.text);
    // An ASSERT leaves the test at once, so got is read below only when a result was both expected
    // and returned.
    ASSERT_EQ(got.has_value(), c.key != nullptr);
    if (!got) continue;
    EXPECT_EQ(got->key, c.key);
    EXPECT_EQ(got->value, c.value);
  }
}

// The largest id accepted is 4294967294. One more is the value CLAP reserves for "no id", and
// 4294967296 no longer fits in 32 bits and must fail instead of wrapping to 0.
TEST(SettingsTest, ParseIdTakesDigitsOnlyAndRejectsTheInvalidId) {
  struct Case {
    const char* text;
    std::optional<clap_id> expected;
  };
  // Leading zeros are fine ("007" is 7), but a sign is not, even where the number itself would
  // fit.
  const Case kCases[] = {{"26", 26u},        {"0", 0u},           {"007", 7u},
                         {"4294967294", 4294967294u},             {"4294967295", std::nullopt},
                         {"4294967296", std::nullopt},            {"-1", std::nullopt},
                         {"+3", std::nullopt}, {"2a", std::nullopt}, {"Gain", std::nullopt},
                         {"", std::nullopt}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tessik_host::parse_id(c.text), c.expected);
  }
}

// The whole text has to be the number. "3 bits" must fail here so that it can be treated as a
// value text instead of being cut to 3.
TEST(SettingsTest, ParsePlainAcceptsOnlyAWholeFiniteNumber) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // The refused spellings include some that strtod would take: "inf", "nan" and "0x10". "1e999" is
  // too large for a double, and "3,5" has a decimal comma.
  const Case kCases[] = {{"3", 3.0},          {"-0.5", -0.5},          {"4.5", 4.5},          {"1e3", 1000.0},
                         {".25", 0.25},       {"3 bits", std::nullopt}, {"abc", std::nullopt}, {"inf", std::nullopt},
                         {"nan", std::nullopt}, {"1e999", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt},
                         {"3,5", std::nullopt}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tessik_host::parse_plain(c.text), c.expected);
  }
}

TEST(SettingsTest, ParseSpanReadsTwoPlainNumbers) {
  struct Case {
    const char* text;
    bool ok;
    double from, to;
  };
  // The numbers in the failing rows are fillers; the loop moves on before it would compare them.
  const Case kCases[] = {{"0..100", true, 0, 100},   {"-1..1", true, -1, 1},  {"100..0", true, 100, 0},
                         {"1.5..-2.5", true, 1.5, -2.5}, {"0-100", false, 0, 0}, {"..1", false, 0, 0},
                         {"1..", false, 0, 0},        {"a..b", false, 0, 0},   {"1..2..3", false, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const auto got = tessik_host::parse_span(c.text);
    ASSERT_EQ(got.has_value(), c.ok);
    if (!got) continue;
    EXPECT_EQ(got->from, c.from);
    EXPECT_EQ(got->to, c.to);
  }
}

// Both bounds are included: 65536 passes and 65537 does not.
TEST(SettingsTest, ParseCountKeepsToItsBounds) {
  EXPECT_EQ(tessik_host::parse_count("256", 1, 65536), 256u);
  EXPECT_EQ(tessik_host::parse_count("65536", 1, 65536), 65536u);
  EXPECT_EQ(tessik_host::parse_count("65537", 1, 65536), std::nullopt);
  EXPECT_EQ(tessik_host::parse_count("0", 1, 65536), std::nullopt);
  // The bounds here would admit any 64-bit count, so only the sign can make this fail; wrapping -1
  // round to UINT64_MAX would let it through.
  EXPECT_EQ(tessik_host::parse_count("-1", 0, UINT64_MAX), std::nullopt);
  EXPECT_EQ(tessik_host::parse_count("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  // One above the largest 64-bit value: it has to be refused, not wrapped to 0 or held at the
  // maximum.
  EXPECT_EQ(tessik_host::parse_count("18446744073709551616", 0, UINT64_MAX), std::nullopt);
}

// A plug-in record whose clap.params lists Gain (id 3, 0..4) and Out Level (id 7, -100..100).
// Its text_to_value knows a few words only, and answers "12.5" differently from the number, so a
// test can tell whether a plain number went through it.
class FakePlugin {
 public:
  // plugin_data carries the extension itself, or null for a plug-in without clap.params, and
  // get_extension just hands it on. The cast is needed because plugin_data is not a pointer to
  // const.
  explicit FakePlugin(bool with_params) {
    plugin_.get_extension = get_extension;
    plugin_.plugin_data = with_params ? const_cast<clap_plugin_params_t*>(&kParams) : nullptr;
  }
  // The reference points into this object, so the FakePlugin has to outlive its use.
  const clap_plugin_t& clap() const { return plugin_; }

 private:
  static std::uint32_t count(const clap_plugin_t*) { return 2; }
  static bool get_info(const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
    if (index >= 2) return false;
    *info = clap_param_info_t{};
    info->id = index == 0 ? 3 : 7;
    std::strcpy(info->name, index == 0 ? "Gain" : "Out Level");
    info->min_value = index == 0 ? 0.0 : -100.0;
    info->max_value = index == 0 ? 4.0 : 100.0;
    return true;
  }
  // Ignores the id, so the words mean the same for both parameters.
  static bool text_to_value(const clap_plugin_t*, clap_id, const char* text, double* value) {
    if (std::strcmp(text, "loud") == 0) return *value = 50.0, true;
    if (std::strcmp(text, "very loud") == 0) return *value = 150.0, true;
    // -1 lies inside Out Level's range, so a number that wrongly went through here would show as a
    // wrong value and not as a range error.
    if (std::strcmp(text, "12.5") == 0) return *value = -1.0, true;
    if (std::strcmp(text, "250") == 0) return *value = 25.0, true;  // a display form, say tenths
    return false;
  }
  static const void* get_extension(const clap_plugin_t* p, const char* id) {
    return std::strcmp(id, CLAP_EXT_PARAMS) == 0 ? p->plugin_data : nullptr;
  }
  // The null entries are get_value, value_to_text and flush: the catalog has to manage without
  // them, as a call to one would crash the test.
  static constexpr clap_plugin_params_t kParams = {count, get_info, nullptr, nullptr, text_to_value, nullptr};
  clap_plugin_t plugin_{};
};

// Digits are taken as an id and anything else as a name, which must match in full and in case:
// neither "out level" nor "Level" finds "Out Level".
TEST(ParamCatalogTest, ResolvesIdsAndExactNamesThroughParams) {
  const FakePlugin plugin(true);
  const ParamCatalog catalog = ParamCatalog::read(plugin.clap());
  ASSERT_TRUE(catalog.has_params());
  struct Case {
    const char* key;
    std::optional<clap_id> id;
    const char* error;
  };
  const Case kCases[] = {
      {"7", 7u, ""},
      {"Out Level", 7u, ""},
      {"Gain", 3u, ""},
      {"99", std::nullopt, "the plug-in has no parameter with id 99"},
      {"out level", std::nullopt, "the plug-in has no parameter named \"out level\""},
      {"Level", std::nullopt, "the plug-in has no parameter named \"Level\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const auto got = catalog.resolve_id(c.key);
    ASSERT_EQ(got.has_value(), c.id.has_value());
    if (got) EXPECT_EQ(*got, *c.id);
    else EXPECT_EQ(got.error(), c.error);
  }
}

// The order under test: a number within the range is used as it is, anything else goes to
// text_to_value, and the plug-in's answer must be within the range too.
TEST(ParamCatalogTest, PlainNumbersInRangeBypassTextToValueAndEverythingMeetsTheRange) {
  const FakePlugin plugin(true);
  const ParamCatalog catalog = ParamCatalog::read(plugin.clap());
  struct Case {
    clap_id id;
    const char* value;
    std::optional<double> expected;
    const char* error;
  };
  // "250" is above 100, so the plug-in reads it and its answer, 25, is in range. "4.5" is above
  // Gain's 4 and the plug-in cannot read it, so the error names the number itself. "-100" shows
  // that the limits belong to the range.
  const Case kCases[] = {
      {7, "12.5", 12.5, ""},
      {7, "loud", 50.0, ""},
      {7, "-100", -100.0, ""},
      {7, "abc", std::nullopt, "\"abc\" is not a value of parameter 7 (\"Out Level\")"},
      {7, "very loud", std::nullopt,
       "\"very loud\" reads as 150, which is outside the range -100 to 100 of parameter 7 (\"Out Level\")"},
      // A number outside the range is the plug-in's to read (Tessik's "Low Gamma=2.00").
      {7, "250", 25.0, ""},
      {3, "4.5", std::nullopt, "4.5 is outside the range 0 to 4 of parameter 3 (\"Gain\")"},
      {3, "-0.01", std::nullopt, "-0.01 is outside the range 0 to 4 of parameter 3 (\"Gain\")"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const auto got = catalog.resolve_value(c.id, c.value);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) EXPECT_EQ(*got, *c.expected);
    else EXPECT_EQ(got.error(), c.error);
  }
}

// Without the extension there is no list to check against, so id 99 and 1e9 pass, and the same
// "250" that became 25 above stays 250.
TEST(ParamCatalogTest, WithoutParamsIdsAndNumbersPassUncheckedAndNamesAndTextsFail) {
  const FakePlugin plugin(false);
  const ParamCatalog catalog = ParamCatalog::read(plugin.clap());
  EXPECT_FALSE(catalog.has_params());
  EXPECT_EQ(*catalog.resolve_id("99"), 99u);
  EXPECT_EQ(*catalog.resolve_value(99, "250"), 250.0);
  EXPECT_TRUE(catalog.check_range(99, 1e9));
  const auto name = catalog.resolve_id("Gain");
  // Stops the test here if a value came back, because error() may be read only on a failure.
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error(), "the plug-in has no clap.params extension, so parameter names cannot be resolved");
  const auto text = catalog.resolve_value(3, "3 bits");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "the plug-in has no clap.params extension, so value texts cannot be read");
}

}  // namespace
