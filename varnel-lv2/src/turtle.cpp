// Writing the bundle's Turtle from the parameter table.
#include "varnel_lv2/turtle.hpp"

#include "varnel_core/internal_error.hpp"
#include "varnel_lv2/names.hpp"

#include <charconv>
#include <optional>
#include <span>
#include <utility>
#include <sstream>

namespace varnel_lv2 {

namespace {

// Shortest text that reads back as the same float: the host shows exactly our numbers.
std::string number(float v) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, v);
  // to_chars writes no terminating zero, so the string is cut at the returned end pointer.
  std::string s(text, written.ptr);
  // Turtle reads "20" as an integer and "2e+01" as a double; both are fine for lv2 ranges,
  // but a decimal point keeps every value a decimal, as LV2's own examples write them.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  // For example -24 becomes -24.0, while 0.5 already has its point and stays as it is.
  return s;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Turtle ends a string at a bare quote and reads a backslash as the start of an escape, so
    // both get a backslash in front.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The units extension's unit for the units our tables use; none for the others.
const char* unit_of(std::string_view unit) {
  // The match is exact and case-sensitive. A unit such as "bits" falls through to null, and
  // control_port then writes no units:unit at all.
  if (unit == "dB") return "units:db";
  if (unit == "Hz") return "units:hz";
  if (unit == "%") return "units:pc";
  if (unit == "ms") return "units:ms";
  return nullptr;
}

// Symbol and name go out unescaped, so callers must pass text without quotes or backslashes, as
// the literals in plugin_ttl are. The block ends in " ;" because more properties of the plug-in
// follow.
void audio_port(std::ostringstream& out, std::uint32_t index, bool input, const char* symbol, const char* name) {
  out << "  lv2:port [\n"
      << "    a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol \"" << symbol << "\" ;\n"
      << "    lv2:name \"" << name << "\"\n"
      << "  ] ;\n";
}

// Writes one parameter as an input control port. The symbol comes from port_symbol, the same
// function port_order checks for collisions, so the text and the check cannot disagree.
void control_port(std::ostringstream& out, std::uint32_t index, const varnel_model::ParamSpec& spec) {
  out << "  lv2:port [\n"
      << "    a lv2:ControlPort , lv2:InputPort ;\n"
      << "    lv2:index " << index << " ;\n"
      << "    lv2:symbol " << quoted(port_symbol(spec.name)) << " ;\n"
      << "    lv2:name " << quoted(spec.name) << " ;\n"
      << "    lv2:default " << number(spec.default_value) << " ;\n"
      << "    lv2:minimum " << number(spec.min) << " ;\n"
      << "    lv2:maximum " << number(spec.max);
  // lv2:maximum was left without a separator, so each optional property from here on starts with
  // its own " ;" and the block stays well formed whichever of them are written.
  if (const char* unit = unit_of(spec.unit)) out << " ;\n    units:unit " << unit;
  if (!spec.automatable) out << " ;\n    lv2:portProperty pprops:notAutomatic";
  if (spec.kind == varnel_model::ParamKindCode::Toggle) {
    out << " ;\n    lv2:portProperty lv2:toggled , lv2:integer";
  } else if (spec.kind == varnel_model::ParamKindCode::Stepped) {
    out << " ;\n    lv2:portProperty lv2:integer , lv2:enumeration";
  }
  // Scale points need both a discrete kind and labels in the table; a toggle without labels gets
  // just its toggled and integer properties.
  if (spec.is_discrete() && !spec.labels.empty()) {
    const auto labels = spec.effective_labels();
    for (std::size_t k = 0; k < labels.size(); ++k) {
      // Label k belongs to the value min + k, one whole step per label: with min 0 the third label
      // gets 2.0.
      out << " ;\n    lv2:scalePoint [ rdfs:label " << quoted(labels[k]) << " ; rdf:value "
          << number(spec.min + static_cast<float>(k)) << " ]";
    }
  }
  out << "\n  ] ;\n";
}

// The LV2 class a host files the plug-in under, from the features every edition declares.
const char* plugin_class(std::span<const std::string_view> features) {
  struct Class {
    std::string_view feature;
    const char* lv2_class;
  };
  static constexpr Class kClasses[] = {{"distortion", "lv2:DistortionPlugin"}, {"compressor", "lv2:CompressorPlugin"},
                                       {"delay", "lv2:DelayPlugin"},           {"reverb", "lv2:ReverbPlugin"},
                                       {"equalizer", "lv2:EQPlugin"},          {"filter", "lv2:FilterPlugin"}};
  // The class table is the outer loop, so its order decides and not the order of the features: a
  // product listing "reverb" before "delay" is filed as lv2:DelayPlugin.
  for (const Class& c : kClasses)
    for (std::string_view f : features)
      if (f == c.feature) return c.lv2_class;
  // Null leaves the plug-in a plain lv2:Plugin with no narrower class.
  return nullptr;
}

// "MAJOR.MINOR.MICRO" -> LV2's minor and micro version; none for another shape.
std::optional<std::pair<unsigned, unsigned>> lv2_version(std::string_view version) {
  unsigned parts[3] = {};
  const char* p = version.data();
  const char* const end = p + version.size();
  for (std::size_t k = 0; k < 3; ++k) {
    // Reads digits up to the first other character and moves on from there. An empty part, a sign
    // or a number too large for unsigned sets ec and rejects the whole version.
    const auto [next, ec] = std::from_chars(p, end, parts[k]);
    if (ec != std::errc{}) return std::nullopt;
    p = next;
    if (k < 2) {
      // A dot must follow the first two numbers, so "1.4" is refused here once the text runs out
      // after the 4.
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  // Text after the third number also disqualifies the version: "1.4.2-beta" yields none.
  if (p != end) return std::nullopt;
  // The major number has to parse but is dropped, so "1.4.2" gives 4 and 2.
  return std::pair{parts[1], parts[2]};
}

}  // namespace

// Gives the host just enough to find both URIs: each is typed, tied to the binary and pointed at
// the data file, where plugin_ttl's text holds the rest. Both file names are written as relative
// URI references exactly as passed.
std::string manifest_ttl(const varnel_plugin::Product& product, std::string_view binary, std::string_view data_file) {
  const varnel_plugin::PluginIdentity& who = product.identity();
  std::ostringstream out;
  out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << "<" << plugin_uri(who) << ">\n"
      << "  a lv2:Plugin ;\n"
      << "  lv2:binary <" << binary << "> ;\n"
      << "  rdfs:seeAlso <" << data_file << "> .\n\n"
      << "<" << ui_uri(who) << ">\n"
      << "  a ui:X11UI ;\n"
      << "  ui:binary <" << binary << "> ;\n"
      << "  rdfs:seeAlso <" << data_file << "> .\n";
  return out.str();
}

// Describes the plug-in first, with its ports in index order, and then its UI. The plug-in's part
// is one long statement whose properties are joined by " ;", so anything added before the closing
// comment must end that way too.
std::string plugin_ttl(const varnel_plugin::Product& product) {
  const varnel_plugin::PluginIdentity& who = product.identity();
  const auto table = product.params();
  auto order = port_order(table);
  // A host tells ports apart by symbol, so a table with a collision has no valid description.
  if (!order) varnel_core::internal_error("parameter names do not make distinct LV2 port symbols");

  std::ostringstream out;
  out << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
      << "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
      << "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
      << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
      << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
      << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
      << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
      << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

  out << "<" << plugin_uri(who) << ">\n"
      << "  a lv2:Plugin";
  if (const char* lv2_class = plugin_class(who.features)) out << " , " << lv2_class;
  out << " ;\n"
      << "  doap:name " << quoted(who.name) << " ;\n"
      << "  doap:maintainer [ foaf:name " << quoted(who.vendor) << " ] ;\n";
  // Both version properties are left out together when the version does not parse.
  if (const auto version = lv2_version(who.version))
    out << "  lv2:minorVersion " << version->first << " ;\n  lv2:microVersion " << version->second << " ;\n";
  out << "  lv2:optionalFeature lv2:hardRTCapable , log:log , urid:map ;\n"
      << "  lv2:extensionData state:interface ;\n"
      << "  ui:ui <" << ui_uri(who) << "> ;\n";
  audio_port(out, kAudioInLeft, true, "in_l", "In L");
  audio_port(out, kAudioInRight, true, "in_r", "In R");
  audio_port(out, kAudioOutLeft, false, "out_l", "Out L");
  audio_port(out, kAudioOutRight, false, "out_r", "Out R");
  // Port kFirstControlPort + k belongs to table[order[k]]. Instance::connect makes the same step
  // from port to parameter through names_.order, so numbering and order must stay equal on both
  // sides.
  for (std::uint32_t k = 0; k < order->size(); ++k) control_port(out, kFirstControlPort + k, table[(*order)[k]]);
  // The last port ends with " ;"; a final property closes the description.
  out << "  rdfs:comment " << quoted(std::string(who.name) + " by " + std::string(who.vendor)) << " .\n\n";

  // instance-access and the parent window are required because the UI's instantiate returns null
  // without either one. The extension data listed here matches the three interfaces the UI's
  // extension_data answers for.
  out << "<" << ui_uri(who) << ">\n"
      << "  a ui:X11UI ;\n"
      << "  lv2:requiredFeature ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "  lv2:optionalFeature ui:resize , ui:touch , log:log , urid:map ;\n"
      << "  lv2:extensionData ui:idleInterface , ui:showInterface , ui:resize .\n";
  return out.str();
}

}  // namespace varnel_lv2
