// Presets as small UTF-8 texts: the record, its exact text form, how its values resolve
// against a parameter table, and whether a preset from outside suits this product. Pure
// functions; any thread.
#pragma once

#include "varnel_core/result.hpp"
#include "varnel_model/param.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel_model {

inline constexpr std::uint32_t kPresetFormat = 1;

struct PresetValue {
  std::uint32_t id = 0;  // the parameter's stable id; need not exist in the table
  float value = 0.0f;    // plain value
  friend bool operator==(const PresetValue& a, const PresetValue& b) noexcept;  // value bit for bit
};

struct Preset {
  std::string name;
  std::vector<PresetValue> values;  // in reading or capture order; an id may repeat
  std::optional<std::string> product;
  std::optional<std::string> version;
  std::optional<std::string> category;
  std::optional<std::string> author;
  std::optional<std::string> comment;

  // One entry per spec, in table order, from the current values.
  static Preset capture(std::string name, std::span<const ParamSpec> specs, std::span<const float> values);
  // Fails with a one-line message naming the line.
  static varnel_core::Result<Preset> parse(std::string_view text);
  // The text; `specs` only annotates value lines.
  std::string to_text(std::span<const ParamSpec> specs) const;
  // Exactly one value per spec: the first entry with its id, limited (and rounded for
  // discrete kinds), else the default. A NaN entry loads as the default.
  std::vector<float> values_for(std::span<const ParamSpec> specs) const;

  friend bool operator==(const Preset&, const Preset&) = default;
};

// Line breaks become single spaces; pieces are trimmed and empty ones dropped.
std::string one_line(std::string_view text);

// (major, minor) of "major.minor.patch[-+...]", or none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> major_minor(std::string_view text);

// The running product, which presets from outside are checked against.
struct AppVersion {
  std::string product;
  std::string version;
  // Success, or why a preset with this product and version is refused.
  varnel_core::Status accepts(const std::optional<std::string>& product,
                              const std::optional<std::string>& preset_version) const;
};

// The shortest decimal that reads back to the same float, without an exponent.
std::string float_text(float value);

}  // namespace varnel_model
