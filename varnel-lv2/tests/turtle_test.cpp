// The Turtle written from a parameter table: what a host reads off each control port.
#include "varnel_lv2/turtle.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

using testing::HasSubstr;
using testing::Not;
using varnel_model::ParamSpec;

namespace {

// Checks the generated Turtle as text. A small parameter table and a stub product go through
// plugin_ttl and manifest_ttl, port_block cuts out one control port by its index, and the tests
// look for exact fragments in it. The ids in the table differ from its order, so port numbers show
// whether sorting took place. Quotes in a label and in the product name exercise the escaping.
constexpr std::array<std::string_view, 3> kModes = {"Soft", "Hard \"x\"", "Off"};
// Sorted by id the ports are Gain 4, Bypass 5, Mode 6 and Depth 7, since control ports start at
// index 4 here.
const std::array kTable = {
    ParamSpec::stepped("Mode", kModes, 0, 2, 1).with_id(3),
    ParamSpec::continuous("Gain", -24, 12, 0).with_id(1).with_unit("dB"),
    ParamSpec::toggle("Bypass", 0).with_id(2),
    ParamSpec::continuous("Depth", 1, 16, 4).with_id(4).with_unit("bits"),
};

// The Turtle writers read only identity and params, so the engine and editor factories can return
// null.
class Product final : public varnel_plugin::Product {
 public:
  const varnel_plugin::PluginIdentity& identity() const noexcept override { return identity_; }
  std::span<const ParamSpec> params() const noexcept override { return kTable; }
  std::unique_ptr<varnel_bridge::Engine> make_engine(float) const override { return nullptr; }
  std::unique_ptr<varnel::EditorState> make_editor(std::unique_ptr<varnel_bridge::EngineLink>) const override {
    return nullptr;
  }
  const varnel_core::Layout& layout() const noexcept override { return layout_; }

 private:
  // "audio-effect" has no entry in the class table, which leaves "distortion" to pick the LV2
  // class.
  static constexpr std::string_view kFeatures[] = {"audio-effect", "distortion"};
  varnel_plugin::PluginIdentity identity_{"com.example.tt", "Turtle \"Test\"", "Example", "1.4.2", kFeatures};
  varnel_core::Layout layout_{};
};

// The block of the control port with this index, from "lv2:index N" to the closing bracket.
std::string port_block(const std::string& ttl, int index) {
  // The closing " ;" is part of the key so that index 1 does not match the start of 10.
  const std::string key = "lv2:index " + std::to_string(index) + " ;";
  const std::size_t at = ttl.find(key);
  if (at == std::string::npos) return {};
  // A port's closing bracket sits on its own line after two spaces. The brackets of scale points
  // stay within their line, so they do not end the block early.
  return ttl.substr(at, ttl.find("\n  ]", at) - at);
}

TEST(TurtleTest, ControlPortsFollowIdsWithRangesDefaultsAndUnits) {
  const std::string ttl = varnel_lv2::plugin_ttl(Product{});
  const std::string gain = port_block(ttl, 4);
  EXPECT_THAT(gain, HasSubstr("lv2:symbol \"gain\""));
  EXPECT_THAT(gain, HasSubstr("lv2:minimum -24.0 ;"));
  EXPECT_THAT(gain, HasSubstr("lv2:maximum 12.0"));
  EXPECT_THAT(gain, HasSubstr("units:unit units:db"));
  EXPECT_THAT(port_block(ttl, 5), HasSubstr("lv2:symbol \"bypass\""));
  EXPECT_THAT(port_block(ttl, 5), HasSubstr("lv2:portProperty lv2:toggled"));
  // Index 6 is Mode, first in the table but third by id, and its default is 1.
  EXPECT_THAT(port_block(ttl, 6), HasSubstr("lv2:default 1.0 ;"));
  // A unit the extension has no word for is left out rather than guessed.
  EXPECT_THAT(port_block(ttl, 7), Not(HasSubstr("units:unit")));
  // Four parameters fill indices 4 to 7, so nothing is found at 8 and port_block returns an empty
  // string.
  EXPECT_EQ(port_block(ttl, 8), "");
}

TEST(TurtleTest, SteppedParametersAreEnumerationsWithEveryLabelEscaped) {
  const std::string mode = port_block(varnel_lv2::plugin_ttl(Product{}), 6);
  EXPECT_THAT(mode, HasSubstr("lv2:portProperty lv2:integer , lv2:enumeration"));
  EXPECT_THAT(mode, HasSubstr("[ rdfs:label \"Soft\" ; rdf:value 0.0 ]"));
  // The C++ literal stands for the Turtle text "Hard \"x\"", with each inner quote behind one
  // backslash.
  EXPECT_THAT(mode, HasSubstr("[ rdfs:label \"Hard \\\"x\\\"\" ; rdf:value 1.0 ]"));
  EXPECT_THAT(mode, HasSubstr("[ rdfs:label \"Off\" ; rdf:value 2.0 ]"));
}

TEST(TurtleTest, ThePluginIsFiledByItsFeaturesAndVersionedByItsIdentity) {
  const std::string ttl = varnel_lv2::plugin_ttl(Product{});
  EXPECT_THAT(ttl, HasSubstr("<urn:com.example.tt>\n  a lv2:Plugin , lv2:DistortionPlugin ;\n"));
  EXPECT_THAT(ttl, HasSubstr("  doap:name \"Turtle \\\"Test\\\"\" ;\n"));
  // From version 1.4.2; the leading 1 has no LV2 property and does not appear.
  EXPECT_THAT(ttl, HasSubstr("  lv2:minorVersion 4 ;\n  lv2:microVersion 2 ;\n"));
  EXPECT_THAT(ttl, HasSubstr("  lv2:extensionData state:interface ;\n"));
  EXPECT_THAT(ttl, HasSubstr("  lv2:requiredFeature ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"));
}

TEST(TurtleTest, ManifestNamesThePluginAndItsUiInTheBinary) {
  const std::string manifest = varnel_lv2::manifest_ttl(Product{}, "Tt.so", "Tt.ttl");
  // The manifest names just lv2:Plugin, without the distortion class that plugin_ttl adds.
  EXPECT_THAT(manifest, HasSubstr("<urn:com.example.tt>\n  a lv2:Plugin ;\n  lv2:binary <Tt.so> ;"));
  EXPECT_THAT(manifest, HasSubstr("<urn:com.example.tt:ui>\n  a ui:X11UI ;\n  ui:binary <Tt.so> ;"));
}

}  // namespace
