// ParamSpec: one parameter described once for the host, the editor, presets and the engine
// bridge. Pure functions of the ParamSpec; safe on any thread. Only format() allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnel_model {

enum class ParamKindCode : std::uint8_t { Continuous = 0, Stepped = 1, Toggle = 2 };

enum class TaperCode : std::uint8_t { Linear = 0, BipolarLinear = 1, Skewed = 2, BipolarSkewed = 3 };

struct Taper {
  TaperCode code = TaperCode::Linear;
  float centre = 0.0f;

  static constexpr Taper linear() { return {TaperCode::Linear, 0.0f}; }
  // Same mapping as linear; controls draw their arc from the middle.
  static constexpr Taper bipolar_linear() { return {TaperCode::BipolarLinear, 0.0f}; }
  // `centre` sits at normalised 0.5.
  static constexpr Taper skewed(float centre) { return {TaperCode::Skewed, centre}; }
  // Symmetric range around 0: `centre` at 0.75 and -`centre` at 0.25.
  static constexpr Taper bipolar_skewed(float centre) { return {TaperCode::BipolarSkewed, centre}; }
};

// Maps a stored value to the value shown and typed (and back).
using DisplayFn = float (*)(float);

struct ParamSpec {
  static constexpr std::uint32_t kNoId = 0xFFFFFFFFu;

  std::uint32_t id = kNoId;
  std::string_view name;
  std::string_view unit;
  ParamKindCode kind = ParamKindCode::Continuous;
  // Stepped: label k names value k. Toggle: empty means "Off", "On".
  std::span<const std::string_view> labels;
  float min = 0.0f;
  float max = 1.0f;
  float default_value = 0.0f;
  Taper taper;
  std::uint8_t precision = 0;
  bool automatable = true;
  DisplayFn to_display = nullptr;
  DisplayFn from_display = nullptr;

  // Builders for static tables: ParamSpec::continuous("Gain", 0, 20, 0).with_id(1).with_unit("dB").
  static constexpr ParamSpec continuous(std::string_view name, float min, float max, float def) {
    ParamSpec s;
    s.name = name, s.min = min, s.max = max, s.default_value = def;
    return s;
  }
  static constexpr ParamSpec stepped(std::string_view name, std::span<const std::string_view> labels,
                                     float min, float max, float def) {
    ParamSpec s = continuous(name, min, max, def);
    s.kind = ParamKindCode::Stepped, s.labels = labels;
    return s;
  }
  // Two positions, 0 and 1; without labels they read "Off" and "On".
  static constexpr ParamSpec toggle(std::string_view name, float def,
                                    std::span<const std::string_view> labels = {}) {
    ParamSpec s = continuous(name, 0.0f, 1.0f, def);
    s.kind = ParamKindCode::Toggle, s.labels = labels;
    return s;
  }
  constexpr ParamSpec with_id(std::uint32_t v) const { ParamSpec s = *this; s.id = v; return s; }
  constexpr ParamSpec with_unit(std::string_view v) const { ParamSpec s = *this; s.unit = v; return s; }
  constexpr ParamSpec with_taper(Taper v) const { ParamSpec s = *this; s.taper = v; return s; }
  constexpr ParamSpec with_precision(std::uint8_t v) const { ParamSpec s = *this; s.precision = v; return s; }
  constexpr ParamSpec with_automatable(bool v) const { ParamSpec s = *this; s.automatable = v; return s; }
  constexpr ParamSpec with_display(DisplayFn to, DisplayFn from) const {
    ParamSpec s = *this;
    s.to_display = to, s.from_display = from;
    return s;
  }

  bool is_discrete() const noexcept { return kind != ParamKindCode::Continuous; }
  // The labels in effect: a toggle without its own reads "Off", "On".
  std::span<const std::string_view> effective_labels() const noexcept;

  // Limited to [min, max]; rounded for stepped and toggle kinds. [any thread] no alloc.
  float clamp(float x) const noexcept;
  // Plain -> [0, 1] through the taper. [any thread] no alloc.
  float normalize(float x) const noexcept;
  // [0, 1] -> plain through the taper, limited and rounded. [any thread] no alloc.
  float denormalize(float n) const noexcept;
  // Label, or the (display) value in fixed notation with `precision` decimals and the unit.
  std::string format(float x) const;
  // Label (ASCII case-insensitive) or a number with anything after it; none for bad text.
  std::optional<float> parse(std::string_view text) const;
};

// Halves away from zero: truncate(x + copysign(0.49999997, x)).
float round_half_away(float x) noexcept;

}  // namespace varnel_model
