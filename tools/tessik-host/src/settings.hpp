// Parameter settings from the command line (--set, --automate) and their resolution through the
// plug-in's "clap.params" extension. Main thread.
#pragma once

#include "varnel_clap/clap_abi.h"
#include "varnel_core/result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik_host {

// "KEY=VALUE" split at the first '=', both sides trimmed of spaces. KEY is an id or a name, VALUE
// a plain number or a text; neither may be empty.
struct Assignment {
  std::string key;
  std::string value;
};
varnel_core::Result<Assignment> split_assignment(std::string_view text);

// Decimal digits only; none for anything else (a name) and for CLAP_INVALID_ID.
std::optional<clap_id> parse_id(std::string_view text);

// A finite number in C notation ("3", "-0.5", "1e3") filling the whole text; none otherwise.
// Independent of the locale.
std::optional<double> parse_plain(std::string_view text);

// "FROM..TO", two plain numbers.
struct Span {
  double from;
  double to;
};
std::optional<Span> parse_span(std::string_view text);

// Whole decimal number in [min, max]; none otherwise.
std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t min, std::uint64_t max);

struct ParamInfo {
  clap_id id;
  std::string name;
  double min;  // plain values
  double max;
};

// What "clap.params" says about the instance's parameters, listed once after init. Without the
// extension a plug-in declares no parameters a host could check, so ids pass unchecked (the
// plug-in ignores ids it does not know) and names and texts cannot be resolved.
class ParamCatalog {
 public:
  static ParamCatalog read(const clap_plugin_t& plugin);

  bool has_params() const { return params_ != nullptr; }

  // An id in digits or an exact parameter name.
  varnel_core::Result<clap_id> resolve_id(std::string_view key) const;
  // A plain number within the parameter's range as it is; anything else through the plug-in's
  // text_to_value (when it has clap.params), then the range.
  varnel_core::Result<double> resolve_value(clap_id id, std::string_view value) const;
  // The value lies in the parameter's [min, max] (always true without clap.params).
  varnel_core::Status check_range(clap_id id, double value) const;

 private:
  const ParamInfo* find(clap_id id) const;
  std::string describe(const ParamInfo& info) const;

  const clap_plugin_t* plugin_ = nullptr;
  const clap_plugin_params_t* params_ = nullptr;
  std::vector<ParamInfo> infos_;
};

}  // namespace tessik_host
