// State blobs from hosts: decoding never crashes or reads past the end; whatever decodes
// encodes and decodes again to the same values, zoom and UI pairs.
#include "varnel_plugin/state_blob.hpp"
#include "varnel_core/utf8.hpp"
#include "varnel_core/zoom.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using varnel_model::ParamSpec;

// Ids 1, 34 and 2 sit at indices 0, 1 and 2; decoded values carry the index, not the id.
const std::array kTable = {
    ParamSpec::continuous("Gain", -24, 24, 0).with_id(1),
    ParamSpec::continuous("Xover", 20, 1000, 200).with_id(34),
    ParamSpec::toggle("On", 1).with_id(2),
};

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// Stricter than ==: -0 and 0 differ, and a NaN matches only a NaN with the same payload.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first call and reused for every later input, as the table never changes.
  static const varnel_plugin::ParamIds ids = varnel_plugin::ParamIds::build(kTable).value();
  auto decoded = varnel_plugin::decode_state(std::span(data, size), ids);
  if (!decoded) return 0;

  // A blob may leave parameters out, but encoding takes a value for each, so the gaps hold
  // defaults. If an index repeats, the last value wins.
  std::vector<float> values;
  for (const ParamSpec& spec : kTable) values.push_back(spec.default_value);
  for (const auto& [index, value] : decoded->values) {
    // Guards the write below, which would otherwise run past `values`.
    check(index < kTable.size(), "indices within the table");
    values[index] = value;
  }
  if (decoded->zoom) {
    check(std::find(varnel_core::kZoomSteps.begin(), varnel_core::kZoomSteps.end(), *decoded->zoom) !=
              varnel_core::kZoomSteps.end(),
          "a zoom is a zoom step");
  }
  for (const auto& [key, value] : decoded->ui)
    check(varnel_core::is_valid_utf8(key) && varnel_core::is_valid_utf8(value), "UI pairs are UTF-8");

  // A blob without a zoom is encoded with 1.0, and the second decode must then report 1.0; an
  // empty optional would fail the comparison below.
  const float zoom = decoded->zoom.value_or(1.0f);
  const std::vector<std::uint8_t> bytes = varnel_plugin::encode_state(kTable, values, decoded->ui, zoom);
  auto again = varnel_plugin::decode_state(bytes, ids);
  check(again.has_value(), "an encoded state decodes");
  check(again->values.size() == kTable.size(), "every parameter is written");
  for (const auto& [index, value] : again->values) check(same_bits(value, values[index]), "values bit for bit");
  check(again->zoom == zoom, "zoom");
  // Comes before the loop, which uses again's indices on decoded->ui.
  check(again->ui.size() == decoded->ui.size(), "pair count");
  for (std::size_t i = 0; i < again->ui.size(); ++i) {
    // Replacement characters can make a string longer than a blob holds; it is then cut.
    const auto& [key, value] = decoded->ui[i];
    // U+FFFD takes three bytes in UTF-8: 30000 bad bytes replaced one for one become 90000, well
    // over 65535.
    check(again->ui[i].first == varnel_core::utf8_prefix(key, 65535), "keys");
    check(again->ui[i].second == varnel_core::utf8_prefix(value, 65535), "values");
  }
  return 0;
}
