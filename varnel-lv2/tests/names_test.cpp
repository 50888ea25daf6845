// Port symbols, port order and URIs as LV2 hosts see them.
#include "varnel_lv2/names.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

using testing::ElementsAre;
using testing::HasSubstr;
using varnel_model::ParamSpec;

namespace {

// Pins down the identifiers a host sees: how names turn into symbols, how ids set the port order,
// which names are refused together and how URIs grow from the product id. The functions are called
// directly with small tables and a hand-built identity, so no plug-in instance is needed. The
// expected texts are exact, so a change to a symbol or URI rule shows up here.
TEST(PortSymbolTest, NamesBecomeLowerSnakeCaseValidSymbols) {
  struct Case {
    const char* name;
    const char* symbol;
  };
  // The later rows are the edge cases: outer separators vanish, a leading digit gets an
  // underscore, empty or all-separator names become a lone underscore, and the bytes of a
  // non-ASCII letter count as separators.
  const Case kCases[] = {{"Low Gain", "low_gain"},     {"High Bit Depth", "high_bit_depth"},
                         {"Low Xover", "low_xover"},   {"Mix", "mix"},
                         {"  Mid  -  On ", "mid_on"},  {"Gain (dB)", "gain_db"},
                         {"2nd Stage", "_2nd_stage"},  {"", "_"},
                         {"Über", "ber"},              {"--", "_"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(varnel_lv2::port_symbol(c.name), c.symbol);
  }
}

TEST(PortOrderTest, PortsFollowIdsNotTablePositions) {
  const std::array table = {ParamSpec::continuous("C", 0, 1, 0).with_id(30), ParamSpec::continuous("A", 0, 1, 0).with_id(10),
                            ParamSpec::continuous("B", 0, 1, 0).with_id(20)};
  auto order = varnel_lv2::port_order(table);
  ASSERT_TRUE(order) << order.error();
  // Positions in the table: A with id 10 sits at 1, B with 20 at 2 and C with 30 at 0.
  EXPECT_THAT(*order, ElementsAre(1u, 2u, 0u));
}

TEST(PortOrderTest, NamesThatShareASymbolAreRefused) {
  // The clashing pair is not adjacent, so comparing neighbours alone would miss it.
  const std::array table = {ParamSpec::continuous("Low Gain", 0, 1, 0).with_id(1),
                            ParamSpec::continuous("Mix", 0, 1, 0).with_id(2),
                            ParamSpec::continuous("low-gain", 0, 1, 0).with_id(3)};
  auto order = varnel_lv2::port_order(table);
  ASSERT_FALSE(order);
  EXPECT_EQ(order.error(), "params \"Low Gain\" and \"low-gain\" share the port symbol \"low_gain\"");
}

TEST(UriTest, EveryUriHangsOffTheProductId) {
  constexpr std::string_view kFeatures[] = {"audio-effect"};
  const varnel_plugin::PluginIdentity who{"com.example.gain", "Gain", "Example", "1.0.0", kFeatures};
  EXPECT_EQ(varnel_lv2::plugin_uri(who), "urn:com.example.gain");
  EXPECT_EQ(varnel_lv2::ui_uri(who), "urn:com.example.gain:ui");
  EXPECT_EQ(varnel_lv2::state_key_uri(who), "urn:com.example.gain:state");
}

}  // namespace
