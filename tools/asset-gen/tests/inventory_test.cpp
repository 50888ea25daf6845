// The inventory is what the build embeds, with every image at its logical size.
#include "support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

using namespace asset_gen;
using namespace asset_gen::test_support;
namespace fp = tessik::faceplate;

TEST(InventoryTest, MatchesTheBuildsListAndSizes) {
  std::ostringstream names;
  std::set<std::string> seen;
  for (const Image& image : inventory(jost())) {
    names << (seen.empty() ? "" : ",") << image.name;
    EXPECT_TRUE(seen.insert(image.name).second) << image.name;
    const double side = image.name.starts_with("knob")     ? units(fp::kKnobSize)
                        : image.name.starts_with("button") ? units(fp::kButtonSize)
                        : image.name.starts_with("toggle") ? units(fp::kToggleSize)
                                                           : units(fp::kWidth);
    EXPECT_EQ(image.width, side) << image.name;
  }
  // The build embeds exactly what the program draws.
  EXPECT_EQ(names.str(), ASSET_GEN_IMAGES);
}
