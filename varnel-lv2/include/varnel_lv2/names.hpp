// How a product appears in LV2: its URIs (derived from the reverse-domain id every edition
// shares), its ports in index order and their symbols. Pure functions; any thread.
#pragma once

#include "varnel_core/result.hpp"
#include "varnel_model/param.hpp"
#include "varnel_plugin/product.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_lv2 {

// Ports 0 and 1 are the left and right audio inputs, 2 and 3 the outputs; then one control
// input per parameter, in id order.
inline constexpr std::uint32_t kAudioInLeft = 0;
inline constexpr std::uint32_t kAudioInRight = 1;
inline constexpr std::uint32_t kAudioOutLeft = 2;
inline constexpr std::uint32_t kAudioOutRight = 3;
inline constexpr std::uint32_t kFirstControlPort = 4;

// "com.example.synth" -> "urn:com.example.synth"; the UI and the state property hang off it.
std::string plugin_uri(const varnel_plugin::PluginIdentity& identity);
std::string ui_uri(const varnel_plugin::PluginIdentity& identity);
std::string state_key_uri(const varnel_plugin::PluginIdentity& identity);

// A parameter name as a port symbol: lower_snake_case of its letters and digits ("Filter Cutoff"
// -> "filter_cutoff"); a leading digit gets an underscore in front. Never empty.
std::string port_symbol(std::string_view name);

// Table positions in port order (by id). Fails naming the parameters when two names give the
// same symbol: hosts save port values under the symbol.
varnel_core::Result<std::vector<std::uint32_t>> port_order(std::span<const varnel_model::ParamSpec> table);

}  // namespace varnel_lv2
