/*
 * Checks the saved state from both sides: encoded bytes against a layout written out by hand, and
 * hand-made blobs against what decoding returns. A round trip alone would miss a mistake made the
 * same way in both directions. The fixture's 38-entry table and its id index serve all the tests,
 * while each test makes its own blobs. Older versions, damaged input and text limits each have
 * their own cases, so a format change should keep the old blobs here loading.
 */
#include "varnel_plugin/state_blob.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using testing::ElementsAre;
using varnel_plugin::decode_state;
using varnel_plugin::encode_state;
using varnel_plugin::ParamIds;
using varnel_plugin::UiPair;
using varnel_model::ParamSpec;

namespace {

// Ids run from 1 to n, so a parameter's position is its id minus 1.
std::vector<ParamSpec> table_of(std::uint32_t n) {
  std::vector<ParamSpec> t;
  for (std::uint32_t i = 0; i < n; ++i) t.push_back(ParamSpec::continuous("p", -100, 100, 0).with_id(i + 1));
  return t;
}

// Builds blobs by hand, so decoding is checked against the byte layout, not against encode.
struct Bytes {
  // The writers below return the object itself so that calls chain; the finished bytes are then
  // taken from this field.
  std::vector<std::uint8_t> b;
  // Writes the bytes with no length in front, which suits the magic and deliberately broken tails.
  Bytes& raw(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
  Bytes& u16(std::uint16_t v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); return *this; }
  Bytes& u32(std::uint32_t v) { for (int s = 0; s < 32; s += 8) b.push_back(std::uint8_t(v >> s)); return *this; }
  Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
  // Takes text of at most 65535 bytes, as the length is narrowed to 16 bits.
  Bytes& str(std::string_view s) { u16(std::uint16_t(s.size())); return raw(s); }
};

class StateBlobTest : public ::testing::Test {
 protected:
  // ids_ is built from table_, so table_ has to stay declared first.
  StateBlobTest() : table_(table_of(38)), ids_(ParamIds::build(table_).value()) {}
  std::vector<ParamSpec> table_;
  ParamIds ids_;
};

}  // namespace

TEST_F(StateBlobTest, WritesVersion3WithEveryRecordInTableOrder) {
  std::vector<float> values(38);
  for (std::size_t i = 0; i < 38; ++i) values[i] = static_cast<float>(i) * 0.5f;
  const std::vector<std::uint8_t> blob = encode_state(table_, values, {}, 1.5f);
  // 12 header bytes, 38 records of 8, then 4 for the zoom and 4 for the pair count.
  EXPECT_EQ(blob.size(), 324u);
  Bytes expected;
  expected.raw("VRNL").u32(3).u32(38);
  for (std::uint32_t i = 0; i < 38; ++i) expected.u32(i + 1).f32(values[i]);
  expected.f32(1.5f).u32(0);
  EXPECT_EQ(blob, expected.b);

  const std::vector<UiPair> pairs = {{"preset.name", "Grit"}, {"page.main", "2"}};
  // Each pair costs 4 bytes for its two lengths plus its text: 4 + 11 + 4 = 19 and 4 + 9 + 1 = 14.
  EXPECT_EQ(encode_state(table_, values, pairs, 1.0f).size(), 324u + (4 + 11 + 4) + (4 + 9 + 1));
}

TEST_F(StateBlobTest, RoundTripsValuesZoomAndPairs) {
  std::vector<float> values(38, -3.25f);
  // A different last value shows up records that were shifted or lost at the end.
  values[37] = 2.0f;
  const std::vector<UiPair> pairs = {{"preset.name", "Crunch \xC3\xA9t\xC3\xA9"}, {"preset.modified", "1"}};
  auto decoded = decode_state(encode_state(table_, values, pairs, 2.0f), ids_);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->values.size(), 38u);
  EXPECT_EQ(decoded->values[37], std::make_pair(37u, 2.0f));
  EXPECT_EQ(decoded->zoom, 2.0f);
  EXPECT_EQ(decoded->ui, pairs);
}

TEST_F(StateBlobTest, OlderVersionsLoadWithoutTheLaterSections) {
  // The blob ends right after its single record, as version 1 has no zoom. Id 5 comes back as
  // position 4.
  auto v1 = decode_state(Bytes().raw("VRNL").u32(1).u32(1).u32(5).f32(4.5f).b, ids_);
  ASSERT_TRUE(v1) << v1.error();
  EXPECT_THAT(v1->values, ElementsAre(std::make_pair(4u, 4.5f)));
  EXPECT_EQ(v1->zoom, std::nullopt);
  EXPECT_TRUE(v1->ui.empty());

  // Text after the zoom must not be taken for pairs, because version 2 ends there.
  auto v2 = decode_state(Bytes().raw("VRNL").u32(2).u32(0).f32(1.3f).raw("ignored").b, ids_);
  ASSERT_TRUE(v2) << v2.error();
  EXPECT_EQ(v2->zoom, 1.25f);  // the nearest step
}

TEST_F(StateBlobTest, UnknownIdsAreSkippedAndNonFiniteZoomIgnored) {
  // Ids 99 and 0xFFFFFFFF are not in the table, yet the record after them must still be read at
  // the right offset: id 38 gives position 37.
  auto d = decode_state(
      Bytes().raw("VRNL").u32(3).u32(3).u32(99).f32(1).u32(0xFFFFFFFFu).f32(2).u32(38).f32(3).f32(NAN).u32(0).b, ids_);
  ASSERT_TRUE(d) << d.error();
  EXPECT_THAT(d->values, ElementsAre(std::make_pair(37u, 3.0f)));
  EXPECT_EQ(d->zoom, std::nullopt);
}

TEST_F(StateBlobTest, RejectsWhatIsNotOurs) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // Each blob breaks one check. The 11-byte one is a byte short of the header, "zoom missing" has
  // 2 of 4 bytes, and the broken pair claims 10 bytes where 5 follow. The huge counts must fail
  // before any memory is reserved for them.
  const Case cases[] = {
      {"empty", {}, "not varnel state (bad magic)"},
      {"other magic", Bytes().raw("RIFF").u32(3).u32(0).b, "not varnel state (bad magic)"},
      {"11 bytes", Bytes().raw("VRNL").u32(3).raw("abc").b, "state is truncated"},
      {"too new", Bytes().raw("VRNL").u32(4).u32(0).b, "state version 4 is newer than this build supports (3)"},
      {"records missing", Bytes().raw("VRNL").u32(1).u32(2).u32(1).f32(0).b, "state is truncated"},
      {"zoom missing", Bytes().raw("VRNL").u32(2).u32(0).u16(0).b, "state is truncated"},
      {"huge count", Bytes().raw("VRNL").u32(1).u32(0xFFFFFFFFu).b, "state is truncated"},
      {"pair count missing", Bytes().raw("VRNL").u32(3).u32(0).f32(1).b, "state is truncated"},
      {"pair runs past the end", Bytes().raw("VRNL").u32(3).u32(0).f32(1).u32(1).str("key").u16(10).raw("short").b,
       "state is truncated"},
      {"huge pair count", Bytes().raw("VRNL").u32(3).u32(0).f32(1).u32(0x7FFFFFFF).b, "state is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = decode_state(c.bytes, ids_);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), c.message);
  }
}

TEST_F(StateBlobTest, LongStringsAreCutOnACharacterBoundary) {
  struct Case {
    std::string text;
    std::size_t written;
  };
  // In the second case the two-byte é would end at byte 65536, one past the limit, so the cut
  // falls back to 65534.
  const Case cases[] = {
      {std::string(70000, 'a'), 65535},
      {std::string(65534, 'a') + "\xC3\xA9" + "tail", 65534},  // é would straddle the limit
      {std::string(65535, 'a'), 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::vector<UiPair> pairs = {{"k", c.text}};
    // The empty value list makes the encoder write defaults, which do not matter here.
    auto d = decode_state(encode_state(table_, {}, pairs, 1.0f), ids_);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->ui[0].second, c.text.substr(0, c.written));
  }
}

TEST_F(StateBlobTest, InvalidUtf8InPairsBecomesReplacementCharacters) {
  // FF can never occur in UTF-8 and gives one replacement. E0 cannot be followed by 80, so those
  // two bytes give one each. F0 90 80 is a valid start that lacks its last byte, so the three
  // together give one.
  auto d = decode_state(Bytes().raw("VRNL").u32(3).u32(0).f32(1).u32(1).str("k\xFF").str("a\xE0\x80z\xF0\x90\x80").b, ids_);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->ui[0].first, "k\xEF\xBF\xBD");
  EXPECT_EQ(d->ui[0].second, "a\xEF\xBF\xBD\xEF\xBF\xBDz\xEF\xBF\xBD");
}
