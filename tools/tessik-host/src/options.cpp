// Command-line parsing for render and bench. Values that need the plug-in (names, texts,
// ranges) are resolved later, once it is loaded.
#include "commands.hpp"

#include <string_view>

namespace tessik_host {

using varnel_core::failure;
using varnel_core::Result;

namespace {

// Largest block we offer: far beyond any host's, small enough that buffers stay modest.
constexpr std::uint64_t kMaxBlock = 65536;
// The message in parse_bench_args spells this limit out as 600, so the two must change together.
constexpr double kMaxBenchSeconds = 600.0;

}  // namespace

// Options and files may be mixed in any order; files are gathered and counted at the end.
// Repeating --block or --random-blocks keeps the last value, while --set and --automate add up in
// the order given.
Result<RenderOptions> parse_render_args(std::span<const char* const> args) {
  RenderOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Decides whether the next argument is consumed. A new option must be listed here as well as
    // in the chain below, or it is refused as unknown.
    const bool takes_value = arg == "--block" || arg == "--random-blocks" || arg == "--set" || arg == "--automate";
    if (!takes_value) {
      // A single "-" is short enough to pass as a file name.
      if (arg.size() > 1 && arg.front() == '-') return failure("render: unknown option \"" + std::string(arg) + "\"");
      positional.emplace_back(arg);
      continue;
    }
    if (i + 1 == args.size()) return failure(std::string(arg) + " needs a value");
    // Steps past the value so that the loop does not see it again. It is taken whatever it looks
    // like: in "--block --set" the value is "--set".
    const std::string value = args[++i];
    const std::string quoted = std::string(arg) + " " + value;
    if (arg == "--block") {
      const auto block = parse_count(value, 1, kMaxBlock);
      if (!block) return failure(quoted + ": expected a whole number of frames from 1 to " + std::to_string(kMaxBlock));
      options.block = static_cast<std::uint32_t>(*block);
    } else if (arg == "--random-blocks") {
      const auto seed = parse_count(value, 0, UINT64_MAX);
      if (!seed) return failure(quoted + ": expected a whole number to seed the block lengths");
      // Any seed is allowed, 0 included, since render picks random blocks by whether a seed was
      // given, not by its value.
      options.random_seed = *seed;
    } else if (arg == "--set") {
      auto assignment = split_assignment(value);
      if (!assignment) return failure(quoted + ": " + assignment.error());
      // The text as typed is kept beside its parts so that render can quote it when the name or
      // value cannot be resolved later.
      options.sets.push_back({value, std::move(*assignment)});
    } else {
      auto assignment = split_assignment(value);
      // A failed split gives an empty span too, so both mistakes share the one message.
      const auto span = assignment ? parse_span(assignment->value) : std::nullopt;
      if (!span) return failure(quoted + ": expected ID=FROM..TO or NAME=FROM..TO with plain numbers");
      options.automations.push_back({value, assignment->key, *span});
    }
  }
  // Position alone gives the files their roles: in "a.clap --block 64 in.wav out.wav" the 64 is
  // already consumed, leaving three.
  if (positional.size() != 3) return failure("render takes three files: PLUGIN.clap IN OUT");
  options.plugin_path = positional[0];
  options.input_path = positional[1];
  options.output_path = positional[2];
  return options;
}

Result<BenchOptions> parse_bench_args(std::span<const char* const> args) {
  BenchOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--seconds") {
      if (i + 1 == args.size()) return failure("--seconds needs a value");
      const std::string value = args[++i];
      const auto seconds = parse_plain(value);
      // The range leaves out 0 and includes 600; the test for no value must come first, as the
      // others dereference it.
      if (!seconds || *seconds <= 0.0 || *seconds > kMaxBenchSeconds)
        return failure("--seconds " + value + ": expected a duration above 0 and at most 600");
      options.seconds = *seconds;
    } else if (arg.size() > 1 && arg.front() == '-') {
      return failure("bench: unknown option \"" + std::string(arg) + "\"");
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 1) return failure("bench takes one file: PLUGIN.clap");
  options.plugin_path = positional[0];
  return options;
}

Result<GuiOptions> parse_gui_args(std::span<const char* const> args) {
  GuiOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool takes_value = arg == "--zoom" || arg == "--screenshot" || arg == "--after-ms" ||
                             arg == "--load-state" || arg == "--save-state";
    if (!takes_value) {
      if (arg.size() > 1 && arg.front() == '-') return failure("gui: unknown option \"" + std::string(arg) + "\"");
      positional.emplace_back(arg);
      continue;
    }
    if (i + 1 == args.size()) return failure(std::string(arg) + " needs a value");
    const std::string value = args[++i];
    const std::string quoted = std::string(arg) + " " + value;
    if (arg == "--zoom") {
      const auto zoom = parse_plain(value);
      // Wider than the editor's own steps listed in the help: 1.1 is accepted and passed on as it
      // is.
      if (!zoom || *zoom < 0.5 || *zoom > 4.0) return failure(quoted + ": expected a zoom from 0.5 to 4");
      options.zoom = static_cast<float>(*zoom);
    } else if (arg == "--screenshot" || arg == "--load-state" || arg == "--save-state") {
      // Stops an empty argument from the shell; the three options then differ only in which field
      // takes the value.
      if (value.empty()) return failure(std::string(arg) + " needs a file name");
      (arg == "--screenshot" ? options.screenshot : arg == "--load-state" ? options.load_state : options.save_state) = value;
    } else {
      const auto ms = parse_count(value, 0, 3'600'000);
      if (!ms) return failure(quoted + ": expected a whole number of milliseconds up to 3600000");
      options.after_ms = static_cast<std::uint32_t>(*ms);
    }
  }
  if (positional.size() != 1) return failure("gui takes one file: PLUGIN.clap");
  options.plugin_path = positional[0];
  // Done after the loop so that an --after-ms given later than --screenshot still counts.
  if (options.screenshot && !options.after_ms) options.after_ms = 500;  // time for a first frame
  return options;
}

Result<DemoOptions> parse_demo_args(std::span<const char* const> args) {
  DemoOptions options;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Without this option, output_path keeps the default from DemoOptions.
    if (arg == "--out") {
      if (i + 1 == args.size()) return failure("--out needs a file name");
      options.output_path = args[++i];
    } else if (arg.size() > 1 && arg.front() == '-') {
      return failure("demo: unknown option \"" + std::string(arg) + "\"");
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 1) return failure("demo takes one file: PLUGIN.clap");
  options.plugin_path = positional[0];
  return options;
}

}  // namespace tessik_host
