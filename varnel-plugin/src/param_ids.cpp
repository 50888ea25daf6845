// Builds and searches the id table.
#include "varnel_plugin/param_ids.hpp"

#include <algorithm>
#include <string>

namespace varnel_plugin {

using varnel_core::failure;
using varnel_model::ParamSpec;

// Pairs each id with its table position and sorts by id, so index() can search by halving. Ids 30,
// 4, 1000, 5 become the pairs (4,1), (5,3), (30,0), (1000,2). A missing or repeated id fails the
// whole build.
varnel_core::Result<ParamIds> ParamIds::build(std::span<const ParamSpec> table) {
  ParamIds ids;
  ids.pairs_.reserve(table.size());
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    const ParamSpec& spec = table[i];
    if (spec.id == ParamSpec::kNoId) {
      return failure("param " + std::to_string(i) + " (\"" + std::string(spec.name) +
                     "\") has no id. Give every ParamSpec a stable `.id(n)`; hosts save automation and "
                     "projects against it");
    }
    ids.pairs_.push_back({spec.id, i});
  }
  // Stable, so the message names the earlier table position first.
  std::stable_sort(ids.pairs_.begin(), ids.pairs_.end(),
                   [](const Pair& a, const Pair& b) { return a.id < b.id; });
  // Sorting has put equal ids side by side, so comparing neighbours finds every clash. An empty or
  // one-entry table skips the loop.
  for (std::size_t k = 1; k < ids.pairs_.size(); ++k) {
    const Pair& a = ids.pairs_[k - 1];
    const Pair& b = ids.pairs_[k];
    if (a.id == b.id) {
      return failure("params \"" + std::string(table[a.index].name) + "\" and \"" +
                     std::string(table[b.index].name) + "\" share id " + std::to_string(a.id) +
                     ". Param ids must be unique");
    }
  }
  return ids;
}

std::optional<std::uint32_t> ParamIds::index(std::uint32_t id) const noexcept {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), id,
                             [](const Pair& p, std::uint32_t v) { return p.id < v; });
  // The search stops at the first id not below the wanted one, which may be a larger id: 6 would
  // land on 30 above.
  if (it == pairs_.end() || it->id != id) return std::nullopt;
  return it->index;
}

}  // namespace varnel_plugin
