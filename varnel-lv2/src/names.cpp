// URIs and port symbols, derived once from the product's description.
#include "varnel_lv2/names.hpp"

#include <algorithm>
#include <numeric>

namespace varnel_lv2 {

// Turns product data into what LV2 identifies things by. The UI and state URIs are suffixes on the
// plug-in's URN, parameter names become ASCII snake case symbols, and control ports are ordered by
// parameter id. port_order also runs each pair of names through port_symbol and fails if two
// symbols match.
std::string plugin_uri(const varnel_plugin::PluginIdentity& identity) { return "urn:" + std::string(identity.id); }

std::string ui_uri(const varnel_plugin::PluginIdentity& identity) { return plugin_uri(identity) + ":ui"; }

std::string state_key_uri(const varnel_plugin::PluginIdentity& identity) { return plugin_uri(identity) + ":state"; }

std::string port_symbol(std::string_view name) {
  std::string symbol;
  bool gap = false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      // A separator counts only once something has been kept, and is written only before the next
      // kept character, so "  Mid  -  On " gives mid_on.
      gap = !symbol.empty();
      continue;
    }
    if (gap) symbol += '_';
    gap = false;
    symbol += letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // An LV2 symbol may be neither empty nor start with a digit: "2nd Stage" gives _2nd_stage.
  if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) symbol.insert(symbol.begin(), '_');
  return symbol;
}

varnel_core::Result<std::vector<std::uint32_t>> port_order(std::span<const varnel_model::ParamSpec> table) {
  std::vector<std::uint32_t> order(table.size());
  std::iota(order.begin(), order.end(), 0u);
  // The result holds table positions, not ids: ids 30, 10, 20 give 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return table[a].id < table[b].id; });
  for (std::size_t a = 0; a < table.size(); ++a) {
    for (std::size_t b = a + 1; b < table.size(); ++b) {
      if (port_symbol(table[a].name) == port_symbol(table[b].name)) {
        return varnel_core::failure("params \"" + std::string(table[a].name) + "\" and \"" +
                                    std::string(table[b].name) + "\" share the port symbol \"" +
                                    port_symbol(table[a].name) + "\"");
      }
    }
  }
  return order;
}

}  // namespace varnel_lv2
