// ParamIds: maps the host's stable parameter ids to table positions. Built once at instance
// initialisation, immutable afterwards, so any thread may look ids up.
#pragma once

#include "varnel_core/result.hpp"
#include "varnel_model/param.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace varnel_plugin {

class ParamIds {
 public:
  // Fails with a one-line message naming the offending parameter when an id is missing or shared.
  static varnel_core::Result<ParamIds> build(std::span<const varnel_model::ParamSpec> table);

  // [any thread] Binary search; no alloc.
  std::optional<std::uint32_t> index(std::uint32_t id) const noexcept;

  std::size_t size() const noexcept { return pairs_.size(); }

 private:
  struct Pair {
    std::uint32_t id;
    std::uint32_t index;
  };
  std::vector<Pair> pairs_;  // sorted by id
};

}  // namespace varnel_plugin
