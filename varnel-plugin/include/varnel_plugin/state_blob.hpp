// The plug-in's saved state: every parameter value keyed by its stable id, the editor zoom
// and the editor's UI pairs. Main thread; pure functions.
#pragma once

#include "varnel_plugin/param_ids.hpp"
#include "varnel_core/result.hpp"
#include "varnel_model/param.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace varnel_plugin {

inline constexpr std::uint32_t kStateVersion = 3;

using UiPair = std::pair<std::string, std::string>;

struct DecodedState {
  std::vector<std::pair<std::uint32_t, float>> values;  // (parameter index, plain value), known ids only
  std::optional<float> zoom;                            // a zoom step; none for version 1 or a non-finite zoom
  std::vector<UiPair> ui;                               // empty for versions 1 and 2
};

// Version 3, N = table size, records in table order. Strings longer than 65535 bytes are cut
// on a character boundary.
std::vector<std::uint8_t> encode_state(std::span<const varnel_model::ParamSpec> table, std::span<const float> values,
                                       std::span<const UiPair> pairs, float zoom);

// Versions 1 to 3. Failures: "not varnel state (bad magic)", "state is truncated",
// "state version {} is newer than this build supports (3)".
varnel_core::Result<DecodedState> decode_state(std::span<const std::uint8_t> bytes, const ParamIds& ids);

}  // namespace varnel_plugin
