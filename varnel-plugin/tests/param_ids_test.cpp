/*
 * Checks that a built id table maps ids back to positions in the original table, and that build
 * refuses tables with missing or repeated ids. The failure tests compare whole messages, so a
 * change of wording in build has to be repeated here. Each test builds its own small table and
 * shares nothing with the others.
 */
#include "varnel_plugin/param_ids.hpp"

#include <gtest/gtest.h>

#include <array>

using varnel_plugin::ParamIds;
using varnel_model::ParamSpec;

namespace {

ParamSpec spec(const char* name, std::uint32_t id) { return ParamSpec::continuous(name, 0, 1, 0).with_id(id); }

}  // namespace

TEST(ParamIdsTest, MapsIdsToTablePositions) {
  const std::array table = {spec("a", 30), spec("b", 4), spec("c", 1000), spec("d", 5)};
  auto ids = ParamIds::build(table);
  ASSERT_TRUE(ids) << ids.error();
  struct Case { std::uint32_t id; std::optional<std::uint32_t> index; };
  // The misses lie below the smallest id, between 5 and 30, and past the largest, where the search
  // reaches the end.
  const Case cases[] = {{30, 0}, {4, 1}, {1000, 2}, {5, 3}, {0, std::nullopt}, {6, std::nullopt},
                        {1001, std::nullopt}, {0xFFFFFFFFu, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ids->index(c.id), c.index);
  }
}

TEST(ParamIdsTest, NamesTheSpecWithoutAnId) {
  const std::array table = {spec("Gain", 1), ParamSpec::continuous("Drive", 0, 1, 0), spec("Mix", 3)};
  auto ids = ParamIds::build(table);
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error(),
            "param 1 (\"Drive\") has no id. Give every ParamSpec a stable `.id(n)`; hosts save automation and "
            "projects against it");
}

TEST(ParamIdsTest, NamesBothSpecsSharingAnIdInTableOrder) {
  // Id 5 sits at positions 1, 3 and 4. Only the first neighbouring pair is reported, and the
  // stable sort keeps position 1 ahead of 3.
  const std::array table = {spec("Tone", 9), spec("Gain", 5), spec("Mix", 2), spec("Level", 5), spec("Pan", 5)};
  auto ids = ParamIds::build(table);
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error(), "params \"Gain\" and \"Level\" share id 5. Param ids must be unique");
}

TEST(ParamIdsTest, EmptyTableIsValid) {
  auto ids = ParamIds::build({});
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->index(1), std::nullopt);
}
