// Preset text from files, drops and pastes: parsing never crashes, and whatever parses is
// written and read back to the same preset (one-line fields, values bit for bit).
#include "varnel_model/preset.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using varnel_model::ParamSpec;
using varnel_model::Preset;

constexpr std::string_view kModes[] = {"Off", "Soft", "Hard"};
// Ids differ from positions here (36 sits at index 1), while `values_for` returns its values in
// table order, so loaded[i] is judged against kSpecs[i].
const std::array kSpecs = {
    ParamSpec::continuous("Gain", -24, 24, 0).with_id(1).with_unit("dB"),
    ParamSpec::stepped("Mode", kModes, 0, 2, 1).with_id(36),
    ParamSpec::toggle("On", 1).with_id(2),
    ParamSpec::continuous("Xover", 20, 1000, 200).with_id(34).with_taper(varnel_model::Taper::skewed(200)),
};

// Aborts instead of using assert, so a broken property still stops the fuzzer in builds with
// NDEBUG.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

// A field that is absent, or empty once reduced to one line, must read back as absent; otherwise
// `read` must hold exactly the one-line form.
bool same_field(const std::optional<std::string>& written, const std::optional<std::string>& read) {
  if (!written || varnel_model::one_line(*written).empty()) return !read;
  return read == varnel_model::one_line(*written);
}

// Text need not keep a NaN's payload, so two NaNs match on sign alone. Other values compare by
// bits, which tells -0 from 0 where == would not.
bool same_value(float a, float b) {
  if (std::isnan(a)) return std::isnan(b) && std::signbit(a) == std::signbit(b);
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto preset = Preset::parse(text);
  if (!preset) {
    check(!preset.error().empty(), "a failure has a message");
    return 0;
  }
  const std::vector<float> loaded = preset->values_for(kSpecs);
  check(loaded.size() == kSpecs.size(), "one value per parameter");
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    // A NaN would fail the range check too; testing it first gives it its own message.
    check(!std::isnan(loaded[i]), "no NaN reaches the engine");
    check(loaded[i] >= kSpecs[i].min && loaded[i] <= kSpecs[i].max, "loaded values are within range");
  }

  // Writes the preset as parsed, not `loaded`, so the checks below compare values before any
  // limiting to a parameter's range.
  auto again = Preset::parse(preset->to_text(kSpecs));
  check(again.has_value(), "written text parses");
  check(again->name == varnel_model::one_line(preset->name), "name");
  check(same_field(preset->product, again->product) && same_field(preset->version, again->version) &&
            same_field(preset->category, again->category) && same_field(preset->author, again->author) &&
            same_field(preset->comment, again->comment),
        "optional fields in their one-line form");
  // Must precede the loop, which indexes both lists by the same i.
  check(again->values.size() == preset->values.size(), "value count");
  for (std::size_t i = 0; i < preset->values.size(); ++i) {
    check(again->values[i].id == preset->values[i].id, "ids in order");
    check(same_value(preset->values[i].value, again->values[i].value), "values bit for bit");
  }
  return 0;
}
