// The tool's commands; each returns the process exit status (0 done, 1 failed, 2 bad usage).
#pragma once

#include "settings.hpp"
#include "varnel_core/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessik_host {

// `with_params` adds every parameter: id, name, range, default and the default's text.
int info(const std::string& plugin_path, bool with_params = false);

// The usage text of one command ("info", "render", ...), or of all of them for "".
const char* usage(std::string_view command);

// `--set KEY=VALUE`: sent as value events at frame 0.
struct SetArg {
  std::string text;  // as given, for messages
  Assignment assignment;
};

// `--automate KEY=FROM..TO`: a linear sweep over the whole file.
struct AutomateArg {
  std::string text;
  std::string key;
  Span span;
};

struct RenderOptions {
  std::string plugin_path;
  std::string input_path;
  std::string output_path;
  std::uint32_t block = 256;                 // frames; the maximum with random blocks
  std::optional<std::uint64_t> random_seed;  // random block lengths in [1, block]
  std::vector<SetArg> sets;                  // command-line order
  std::vector<AutomateArg> automations;
  bool report = true;  // say what was written (the demo says it its own way)
};

struct BenchOptions {
  std::string plugin_path;
  double seconds = 4.0;  // of test signal per run
};

// Parse the arguments after the command name; failures are usage errors.
varnel_core::Result<RenderOptions> parse_render_args(std::span<const char* const> args);
varnel_core::Result<BenchOptions> parse_bench_args(std::span<const char* const> args);

int render(const RenderOptions& options);
int bench(const BenchOptions& options);

struct GuiOptions {
  std::string plugin_path;
  float zoom = 1.0f;                        // proposed to the plug-in, which snaps it to a step
  std::optional<std::string> screenshot;    // a PNG of the window, taken after `after_ms`
  std::optional<std::uint32_t> after_ms;    // then the tool exits
  std::optional<std::string> load_state;    // loaded through clap.state once the editor is open
  std::optional<std::string> save_state;    // saved through clap.state when the editor closes
};

struct DemoOptions {
  std::string plugin_path;
  std::string output_path = "tessik-demo.wav";  // rendered when no display is available
};

varnel_core::Result<GuiOptions> parse_gui_args(std::span<const char* const> args);
varnel_core::Result<DemoOptions> parse_demo_args(std::span<const char* const> args);

// Whether an X display can be opened (DISPLAY set and reachable).
bool display_available();
int gui(const GuiOptions& options);
int demo(const DemoOptions& options);

}  // namespace tessik_host
