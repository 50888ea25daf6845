// Readable GoogleTest output for the model's records (shared by the model's test files).
#pragma once

#include "varnel_model/event_log.hpp"
#include "varnel_model/model.hpp"

#include <bit>
#include <cstdint>
#include <ios>
#include <ostream>

namespace varnel_model {

// The bits tell apart floats whose short decimal text is the same; 1 prints as "1 (0x3f800000)".
// std::hex sticks to the stream, so std::dec must follow or later integers would print in hex.
inline void print_value(float v, std::ostream* os) {
  *os << v << " (0x" << std::hex << std::bit_cast<std::uint32_t>(v) << std::dec << ")";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the record's
// namespace.
inline void PrintTo(const ModelEvent& e, std::ostream* os) {
  static constexpr const char* kKinds[] = {"Set", "Begin", "End"};
  static constexpr const char* kOrigins[] = {"User", "Host", "Replay"};
  // The enum's number indexes the name tables, so their order must match; numbers from 3 up print
  // "?".
  const auto kind = static_cast<unsigned>(e.kind);
  const auto origin = static_cast<unsigned>(e.origin);
  *os << "{" << (kind < 3 ? kKinds[kind] : "?") << ", " << (origin < 3 ? kOrigins[origin] : "?")
      << ", param " << e.param << ", ";
  print_value(e.value, os);
  *os << "}";
}

inline void PrintTo(const ParamChange& c, std::ostream* os) {
  *os << "{param " << c.param << ", ";
  print_value(c.before, os);
  *os << " -> ";
  print_value(c.after, os);
  *os << "}";
}

}  // namespace varnel_model
