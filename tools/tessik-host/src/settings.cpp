// Reading --set and --automate arguments and resolving them through clap.params. Main thread.
#include "settings.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessik_host {

using varnel_core::failure;
using varnel_core::Result;
using varnel_core::Status;

namespace {

// Only spaces and tabs are cut, and the result still points into the caller's text. The empty
// checks come first because front() and back() need a character; blank text ends as an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Shortest text that reads back as a value a user would recognise ("0.37", "250", "1e+06").
std::string number_text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

}  // namespace

Result<Assignment> split_assignment(std::string_view text) {
  // The first '=' splits, so "Mix=a=b" gives the key "Mix" and the value "a=b"; a name that itself
  // holds '=' has to be given by id.
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return failure("expected ID=VALUE or NAME=TEXT");
  const std::string_view key = trim(text.substr(0, eq));
  const std::string_view value = trim(text.substr(eq + 1));
  if (key.empty()) return failure("the parameter id or name is missing");
  if (value.empty()) return failure("the value is missing");
  return Assignment{std::string(key), std::string(value)};
}

std::optional<clap_id> parse_id(std::string_view text) {
  // from_chars would accept nothing else, but a leading '-' or '+' must not pass either.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  clap_id id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The end check refuses "12abc", where from_chars stops after "12", and the error check refuses
  // digits too large for clap_id.
  if (error != std::errc() || end != text.data() + text.size() || id == CLAP_INVALID_ID) return std::nullopt;
  return id;
}

std::optional<double> parse_plain(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", which isfinite drops; "3 dB" stops at the space and
  // fails the end check.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Span> parse_span(std::string_view text) {
  // The first ".." splits, so "1...5" reads as 1 to .5. FROM may exceed TO, which gives a falling
  // span.
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return std::nullopt;
  const auto from = parse_plain(trim(text.substr(0, dots)));
  const auto to = parse_plain(trim(text.substr(dots + 2)));
  if (!from || !to) return std::nullopt;
  return Span{*from, *to};
}

std::optional<std::uint64_t> parse_count(std::string_view text, std::uint64_t min, std::uint64_t max) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

ParamCatalog ParamCatalog::read(const clap_plugin_t& plugin) {
  ParamCatalog catalog;
  // The catalog keeps this pointer for later text_to_value calls, so the plug-in must outlive it.
  catalog.plugin_ = &plugin;
  const auto* params = static_cast<const clap_plugin_params_t*>(plugin.get_extension(&plugin, CLAP_EXT_PARAMS));
  // A record without the calls we use is treated as no extension at all.
  if (params == nullptr || params->count == nullptr || params->get_info == nullptr || params->text_to_value == nullptr)
    return catalog;
  // Set only after the checks above, so has_params() also means that the three calls can be made.
  catalog.params_ = params;
  const std::uint32_t count = params->count(&plugin);
  for (std::uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    // An index the plug-in gives no info for is left out, so positions in infos_ may differ from
    // plug-in indices; lookups go by id or name.
    if (!params->get_info(&plugin, i, &info)) continue;
    // The name is a fixed array; without a forced terminator, the conversion to std::string could
    // read past its end.
    info.name[CLAP_NAME_SIZE - 1] = '\0';
    catalog.infos_.push_back({info.id, info.name, info.min_value, info.max_value});
  }
  return catalog;
}

const ParamInfo* ParamCatalog::find(clap_id id) const {
  for (const ParamInfo& info : infos_)
    if (info.id == id) return &info;
  return nullptr;
}

std::string ParamCatalog::describe(const ParamInfo& info) const {
  return "parameter " + std::to_string(info.id) + " (\"" + info.name + "\")";
}

Result<clap_id> ParamCatalog::resolve_id(std::string_view key) const {
  // Digits are tried as an id first, so a parameter named "2" can be reached only by its id.
  if (const auto id = parse_id(key)) {
    if (has_params() && find(*id) == nullptr) return failure("the plug-in has no parameter with id " + std::to_string(*id));
    return *id;
  }
  if (!has_params())
    return failure("the plug-in has no clap.params extension, so parameter names cannot be resolved");
  const ParamInfo* match = nullptr;
  // The loop goes on after a match to notice a second parameter of the same name instead of
  // silently picking one.
  for (const ParamInfo& info : infos_) {
    if (info.name != key) continue;
    if (match != nullptr) return failure("the name \"" + std::string(key) + "\" is shared by several parameters; use the id");
    match = &info;
  }
  if (match == nullptr) return failure("the plug-in has no parameter named \"" + std::string(key) + "\"");
  return match->id;
}

Result<double> ParamCatalog::resolve_value(clap_id id, std::string_view value) const {
  // The plain reading wins: with a range of -1 to 1 holding log10 of a gamma, "0.5" is the plain
  // 0.5, while "2.00" is out of range and goes to the plug-in, which would answer about 0.301.
  const std::optional<double> number = parse_plain(value);
  // A plain value in range is taken as it is; anything else is the plug-in's to read, so a
  // text in the parameter's display form ("2.00" for a gamma stored as log10) works too.
  if (number && check_range(id, *number)) return *number;
  if (!has_params()) {
    if (number) return *number;  // nothing to check it against
    return failure("the plug-in has no clap.params extension, so value texts cannot be read");
  }
  const ParamInfo* info = find(id);
  if (info == nullptr) return failure("the plug-in has no parameter with id " + std::to_string(id));
  const std::string text(value);  // text_to_value wants a NUL-terminated string
  double plain = 0.0;
  // A number gets this far only if check_range refused it, so the repeated call has an error to
  // return.
  if (!params_->text_to_value(plugin_, id, text.c_str(), &plain) || !std::isfinite(plain)) {
    // A number the plug-in does not read either: say what the range is.
    if (number) return failure(check_range(id, *number).error());
    return failure("\"" + text + "\" is not a value of " + describe(*info));
  }
  if (plain < info->min || plain > info->max)
    return failure("\"" + text + "\" reads as " + number_text(plain) + ", which is outside the range " +
                   number_text(info->min) + " to " + number_text(info->max) + " of " + describe(*info));
  return plain;
}

Status ParamCatalog::check_range(clap_id id, double value) const {
  // Success here lets resolve_value accept a number as typed when there is no range to hold it to.
  if (!has_params()) return {};
  const ParamInfo* info = find(id);
  if (info == nullptr) return failure("the plug-in has no parameter with id " + std::to_string(id));
  if (value < info->min || value > info->max)
    return failure(number_text(value) + " is outside the range " + number_text(info->min) + " to " +
                   number_text(info->max) + " of " + describe(*info));
  return {};
}

}  // namespace tessik_host
