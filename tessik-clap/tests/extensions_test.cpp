// The params and state extensions of the built Tessik.clap, driven as a host drives them.
#include "tessik/params.hpp"
#include "varnel_clap/clap_abi.h"
#include "varnel_clap_testing/test_host.hpp"
#include "varnel_clap_testing/loaded_module.hpp"
#include "varnel_clap_testing/memory_stream.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using testing::ElementsAre;
using varnel_clap_testing::LogLine;
using varnel_clap_testing::ParamEvents;
using varnel_clap_testing::TestHost;

namespace {

using varnel_clap_testing::MemoryStream;

// TESSIK_CLAP_PATH has to be defined by the build, so these tests exercise the built module rather
// than classes linked into the test.
const clap_plugin_factory_t& factory() { return varnel_clap_testing::loaded_factory(TESSIK_CLAP_PATH); }


// Gives each test one initialised plugin and small wrappers over the raw extension calls. Plugins
// obtained through make() are destroyed in TearDown, so a test must not destroy them itself.
class ExtensionsTest : public ::testing::Test {
 protected:
  void SetUp() override { plugin_ = make(host_); }
  void TearDown() override {
    for (const clap_plugin_t* p : made_) p->destroy(p);
  }
  const clap_plugin_t* make(TestHost& host) {
    const clap_plugin_t* p = factory().create_plugin(&factory(), host.clap(), "labs.orvane.tessik");
    // EXPECT rather than ASSERT, because a fatal assertion returns void and would not compile in a
    // function that returns a value.
    EXPECT_TRUE(p->init(p));
    made_.push_back(p);
    return p;
  }
  static const clap_plugin_params_t& params(const clap_plugin_t* p) {
    return *static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
  }
  static const clap_plugin_state_t& state(const clap_plugin_t* p) {
    return *static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
  }
  // The capacity is what the plugin is told, not the real buffer size, so it can be lowered to
  // test truncation but must never exceed 64. A refusal comes back as "<false>", which keeps it
  // apart from empty text.
  std::string text_of(clap_id id, double value, std::uint32_t capacity = 64) {
    char buffer[64] = {};
    if (!params(plugin_).value_to_text(plugin_, id, value, buffer, capacity)) return "<false>";
    return buffer;
  }
  std::optional<double> value_of(clap_id id, const char* text) {
    double v = 0;
    if (!params(plugin_).text_to_value(plugin_, id, text, &v)) return std::nullopt;
    return v;
  }
  // Relies on the ids running from 1 to 38 without gaps: id 1 lands in slot 0 and id 38 in slot
  // 37.
  std::vector<double> all_values(const clap_plugin_t* p) {
    std::vector<double> v(38);
    for (clap_id id = 1; id <= 38; ++id) EXPECT_TRUE(params(p).get_value(p, id, &v[id - 1]));
    return v;
  }
  std::vector<std::uint8_t> save(const clap_plugin_t* p, std::size_t chunk = 1 << 20) {
    MemoryStream s({}, chunk);
    EXPECT_TRUE(state(p).save(p, &s.out));
    return s.bytes;
  }
  bool load(const clap_plugin_t* p, std::vector<std::uint8_t> bytes, std::size_t chunk = 1 << 20) {
    MemoryStream s(std::move(bytes), chunk);
    return state(p).load(p, &s.in);
  }

  TestHost host_;
  const clap_plugin_t* plugin_ = nullptr;
  std::vector<const clap_plugin_t*> made_;
};

// Builds expected and malformed state blobs by chained calls. Integers are written low byte first
// whatever the machine's order, so 3 becomes 03 00 00 00, and 1.0f, whose bits are 3F800000,
// becomes 00 00 80 3F. raw() adds neither a length nor a terminator.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& raw(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  Bytes& u32(std::uint32_t v) { for (int s = 0; s < 32; s += 8) b.push_back(std::uint8_t(v >> s)); return *this; }
  Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
};

}  // namespace

TEST_F(ExtensionsTest, InfoDescribesEveryParameterOfTheTable) {
  const auto table = tessik::params();
  ASSERT_EQ(params(plugin_).count(plugin_), 38u);
  for (std::uint32_t i = 0; i < 38; ++i) {
    SCOPED_TRACE(table[i].name);
    clap_param_info_t info;
    // Filled with junk first, so a field that get_info forgets to write fails its comparison
    // instead of passing as a lucky zero.
    std::memset(&info, 0x7F, sizeof info);
    ASSERT_TRUE(params(plugin_).get_info(plugin_, i, &info));
    EXPECT_EQ(info.id, i + 1);
    EXPECT_EQ(info.name, table[i].name);
    EXPECT_STREQ(info.module, "");
    EXPECT_EQ(info.cookie, nullptr);
    EXPECT_EQ(info.min_value, static_cast<double>(table[i].min));
    EXPECT_EQ(info.max_value, static_cast<double>(table[i].max));
    EXPECT_EQ(info.default_value, static_cast<double>(table[i].default_value));
    const std::uint32_t discrete = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE;
    // Compares the whole flag word, so a surplus flag fails as surely as a missing one.
    EXPECT_EQ(info.flags, table[i].is_discrete() ? discrete : std::uint32_t{CLAP_PARAM_IS_AUTOMATABLE});
  }
  clap_param_info_t info{};
  // Indices start at 0 and ids at 1, so index 37 is the last parameter, id 38, and index 38 is the
  // first one out of range.
  ASSERT_TRUE(params(plugin_).get_info(plugin_, 37, &info));
  EXPECT_STREQ(info.name, "Solo");
  EXPECT_EQ(info.max_value, 3.0);
  info.id = 12345;
  EXPECT_FALSE(params(plugin_).get_info(plugin_, 38, &info));
  EXPECT_EQ(info.id, 12345u);  // untouched
}

TEST_F(ExtensionsTest, ValuesBecomeTextAndBack) {
  EXPECT_EQ(text_of(1, 3.26), "3.3 dB");
  // Four bytes hold three characters and the terminator, so the text is cut and the call still
  // succeeds. With one byte only the terminator would fit, and that counts as failure.
  EXPECT_EQ(text_of(1, 3.26, 4), "3.3");
  EXPECT_EQ(text_of(1, 3.26, 1), "<false>");
  EXPECT_EQ(text_of(1, 3.26, 0), "<false>");
  EXPECT_EQ(text_of(99, 1.0), "<false>");
  EXPECT_EQ(text_of(9, 0.0), "Off");
  EXPECT_EQ(text_of(3, 0.0), "1.00");
  EXPECT_EQ(value_of(36, "separate"), 1.0);
  EXPECT_EQ(value_of(7, "55 %"), 55.0);
  EXPECT_EQ(value_of(7, "loud"), std::nullopt);
  // The 5 alone would parse, so this shows that the text is refused as a whole rather than read up
  // to the bad byte.
  EXPECT_EQ(value_of(7, "5\xFF"), std::nullopt);  // not UTF-8
  EXPECT_EQ(value_of(99, "1"), std::nullopt);
  EXPECT_TRUE(host_.logs.empty());
}

TEST_F(ExtensionsTest, TextOfEveryValueParsesBackToTheSameText) {
  const auto table = tessik::params();
  for (std::uint32_t i = 0; i < 38; ++i) {
    const auto& spec = table[i];
    // Samples 21 evenly spaced normalized positions, both ends included; k = 10 gives 0.5.
    for (int k = 0; k <= 20; ++k) {
      const double v = static_cast<double>(spec.denormalize(static_cast<float>(k) / 20.0f));
      const std::string text = text_of(spec.id, v);
      SCOPED_TRACE(std::string(spec.name) + " " + text);
      const std::optional<double> parsed = value_of(spec.id, text.c_str());
      ASSERT_TRUE(parsed.has_value());
      // Compares texts, not values, since display rounding loses digits: 3.26 prints as "3.3 dB",
      // which can only be read back as 3.3, and that prints the same again.
      EXPECT_EQ(text_of(spec.id, *parsed), text);
    }
  }
}

TEST_F(ExtensionsTest, AHostFlushIsVisibleThroughGetValue) {
  ParamEvents events;
  events.add(0, 8, -6.5);   // Low Level
  events.add(0, 36, 0.0);   // Stereo: Mono
  events.add(0, 4, 99.0);   // Low Bit Depth: clamped
  varnel_clap_testing::OutputEvents out;
  params(plugin_).flush(plugin_, events.clap(), out.clap());
  double v = 0;
  ASSERT_TRUE(params(plugin_).get_value(plugin_, 8, &v));
  // Exact comparison is sound here because -6.5, 0 and 16 are all representable as float without
  // rounding.
  EXPECT_EQ(v, -6.5);
  ASSERT_TRUE(params(plugin_).get_value(plugin_, 36, &v));
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(params(plugin_).get_value(plugin_, 4, &v));
  EXPECT_EQ(v, 16.0);
  EXPECT_FALSE(params(plugin_).get_value(plugin_, 0, &v));
  EXPECT_TRUE(out.pushed.empty());  // host values are not echoed
}

// The size is a 12-byte header (magic, version, count), 38 records of 8 bytes, which make 304, and
// 8 closing bytes: the zoom as a float and one more integer.
TEST_F(ExtensionsTest, DefaultStateIs324BytesInTheDocumentedLayout) {
  const std::vector<std::uint8_t> blob = save(plugin_);
  ASSERT_EQ(blob.size(), 324u);
  Bytes expected;
  expected.raw("VRNL").u32(3).u32(38);
  for (const auto& spec : tessik::params()) expected.u32(spec.id).f32(spec.default_value);
  expected.f32(1.0f).u32(0);
  EXPECT_EQ(blob, expected.b);
}

TEST_F(ExtensionsTest, SaveLoadSaveReproducesTheBytesThroughTrickleStreams) {
  ParamEvents events;
  events.add(0, 1, 7.5);
  events.add(0, 38, 2.0);
  events.add(0, 35, 3000.0);
  varnel_clap_testing::OutputEvents out;
  params(plugin_).flush(plugin_, events.clap(), out.clap());
  // Chunk sizes 3, 5 and 7 do not divide evenly into the format's 4-byte fields, so a field can be
  // split between two stream calls.
  const std::vector<std::uint8_t> first = save(plugin_, 3);
  TestHost other_host;
  const clap_plugin_t* other = make(other_host);
  ASSERT_TRUE(load(other, first, 5));
  EXPECT_EQ(save(other, 7), first);
  EXPECT_EQ(all_values(other), all_values(plugin_));
  EXPECT_TRUE(other_host.logs.empty());
}

TEST_F(ExtensionsTest, BadBlobsFailAndChangeNothing) {
  ParamEvents events;
  events.add(0, 2, 0.0);
  varnel_clap_testing::OutputEvents out;
  params(plugin_).flush(plugin_, events.clap(), out.clap());
  // Taken after the flush, so a failed load is measured against the edited values, not those of a
  // fresh plugin.
  const std::vector<double> before = all_values(plugin_);
  // The fixed seed yields the same noise on every run, so a failure can be reproduced.
  std::mt19937 rng(5);
  std::vector<std::uint8_t> noise(200);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* detail;
  };
  // The expected messages also pin the order of checks: empty input is reported as bad magic, not
  // as truncated. The 11-byte blob is one byte short of a full header, and version 0 gets the bad
  // magic message although its magic is right.
  const Case cases[] = {
      {"empty", {}, "not varnel state (bad magic)"},
      {"11 bytes", Bytes().raw("VRNL").u32(3).raw("abc").b, "state is truncated"},
      {"noise", noise, "not varnel state (bad magic)"},
      {"version 4", Bytes().raw("VRNL").u32(4).u32(0).b, "state version 4 is newer than this build supports (3)"},
      {"version 0", Bytes().raw("VRNL").u32(0).u32(0).b, "not varnel state (bad magic)"},
      {"records cut short", Bytes().raw("VRNL").u32(3).u32(38).u32(1).f32(5.0f).b, "state is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, since the check below demands exactly one log line.
    host_.logs.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load(plugin_, c.bytes));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("labs.orvane.tessik: ") + c.detail + "\n");
    EXPECT_THAT(host_.logs, ElementsAre(LogLine{CLAP_LOG_ERROR, "invalid state (details on stderr)"}));
    // Loading is all or nothing: the last case holds one complete record, id 1 = 5.0, before the
    // data runs out, and even that must not be applied.
    EXPECT_EQ(all_values(plugin_), before);
  }
}

// Version 1 ends after its records, while version 2 adds the zoom float. The unknown id 99 sits
// between the known ones to prove that the record after it is still read, and skipping it logs
// nothing.
TEST_F(ExtensionsTest, OlderBlobsAndUnknownIdsLoadWhatTheyCan) {
  // Version 1: two known records and one unknown; everything else keeps its value.
  ASSERT_TRUE(load(plugin_, Bytes().raw("VRNL").u32(1).u32(3).u32(1).f32(12.0f).u32(99).f32(5.0f).u32(37).f32(40.0f).b));
  double v = 0;
  params(plugin_).get_value(plugin_, 1, &v);
  EXPECT_EQ(v, 12.0);
  params(plugin_).get_value(plugin_, 37, &v);
  EXPECT_EQ(v, 40.0);
  params(plugin_).get_value(plugin_, 11, &v);
  EXPECT_EQ(v, 300.0);  // Low Decay default
  // A stored zoom of 1.3 is the 1.25 step; it is what the next save writes.
  ASSERT_TRUE(load(plugin_, Bytes().raw("VRNL").u32(2).u32(0).f32(1.3f).b));
  const std::vector<std::uint8_t> blob = save(plugin_);
  float zoom = 0;
  // The zoom follows the header and records, at 12 + 304 = 316. memcpy avoids an aliasing
  // violation but reads in the machine's own byte order, so this check presumes a little-endian
  // one.
  std::memcpy(&zoom, blob.data() + 12 + 38 * 8, 4);
  EXPECT_EQ(zoom, 1.25f);
  EXPECT_TRUE(host_.logs.empty());
}
