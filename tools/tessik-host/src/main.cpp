// tessik-host: loads any .clap through clap_entry as a DAW does. Our end-to-end driver.
#include "commands.hpp"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

// usage joins these pieces without separators, so each ends in a newline and the command parts
// carry their own indentation.
constexpr const char* kHead = "usage: tessik-host COMMAND ... (tessik-host COMMAND --help for one command)\n\ncommands:\n";
constexpr const char* kInfo =
    "  info PLUGIN.clap             describe the plug-ins, extensions, ports and latency\n"
    "      --params                 and every parameter: id, name, range, default and the\n"
    "                               default's text\n";
// The limits named here repeat checks made elsewhere: the 65536 is kMaxBlock in options.cpp, so
// the two change together.
constexpr const char* kRender =
    "  render PLUGIN.clap IN OUT    process an audio file through the plug-in\n"
    "      --block N                frames per process call (default 256, at most 65536)\n"
    "      --random-blocks SEED     uneven blocks of 1..N frames, the same for the same seed\n"
    "      --set ID=VALUE           a parameter's starting value, flushed to the plug-in before\n"
    "      --set NAME=TEXT          it is activated: a plain value in range as it is, any other\n"
    "                               text read by the plug-in (\"Low Gamma=2.00\", \"Stereo=Mono\")\n"
    "      --automate ID=FROM..TO   a linear sweep of plain values over the whole file (ID\n"
    "                               or NAME), one value event every 32 frames and one on\n"
    "                               the last frame\n"
    "    IN: WAV, FLAC or AIFF, mono or stereo, any rate. OUT keeps the rate and channels;\n"
    "    its extension picks the format: .wav or .aif/.aiff (32-bit float), .flac (24-bit).\n"
    "    A mono file feeds both input channels and is written from output channel 0.\n"
    "    OUT may not be IN.\n";
constexpr const char* kBench =
    "  bench PLUGIN.clap            real-time factor through the ABI at 48 kHz stereo for\n"
    "      --seconds S              Tessik's default and heavy settings, 256- and 32-frame\n"
    "                               blocks; S seconds of test signal per run (default 4)\n";
// The 500 ms default for screenshots is set in parse_gui_args.
constexpr const char* kGui =
    "  gui PLUGIN.clap              open the plug-in's editor in a window of its own; prints\n"
    "                               the parameter events the editor sends\n"
    "      --zoom Z                 proposed zoom (the editor snaps it to 0.75, 1, 1.25,\n"
    "                               1.5 or 2)\n"
    "      --screenshot FILE.png    save the window's pixels after --after-ms and exit\n"
    "      --after-ms N             exit after N milliseconds (default 500 with a screenshot)\n"
    "      --load-state FILE        load a state blob once the editor is open (a project\n"
    "                               reopened in a DAW); the plug-in may ask for a resize\n"
    "      --save-state FILE        save the plug-in's state when the editor closes\n"
    "    Right-click the editor for its menu: reset, typed values, undo, presets, zoom.\n";
constexpr const char* kDemo =
    "  demo PLUGIN.clap             the editor when a display is available; otherwise a\n"
    "      --out FILE               short demo render written to FILE (tessik-demo.wav)\n";

// Ties a parser to the command that takes the same Options type. Bad arguments give status 2
// before the command starts; otherwise its own status is passed on, such as render's 1 for a
// failed render.
template <typename Options>
int run(const varnel_core::Result<Options>& options, int (*command)(const Options&)) {
  if (!options) {
    std::fprintf(stderr, "tessik-host: %s\n", options.error().c_str());
    return 2;
  }
  return command(*options);
}

}  // namespace

namespace tessik_host {

// The strings are static, built together on the first call, so the returned pointers stay valid
// until the program ends. An empty command name gives the whole list and an unknown one an empty
// string, which main uses to tell whether a word is a command; a new command therefore needs a
// line here as well as in main.
const char* usage(std::string_view command) {
  static const std::string all = std::string(kHead) + kInfo + kRender + kBench + kGui + kDemo;
  static const std::string info = std::string("usage: tessik-host info PLUGIN.clap [--params]\n\n") + kInfo;
  static const std::string render = std::string("usage: tessik-host render PLUGIN.clap IN OUT [options]\n\n") + kRender;
  static const std::string bench = std::string("usage: tessik-host bench PLUGIN.clap [--seconds S]\n\n") + kBench;
  static const std::string gui = std::string("usage: tessik-host gui PLUGIN.clap [options]\n\n") + kGui;
  static const std::string demo = std::string("usage: tessik-host demo PLUGIN.clap [--out FILE]\n\n") + kDemo;
  if (command.empty()) return all.c_str();
  if (command == "info") return info.c_str();
  if (command == "render") return render.c_str();
  if (command == "bench") return bench.c_str();
  if (command == "gui") return gui.c_str();
  if (command == "demo") return demo.c_str();
  return "";
}

}  // namespace tessik_host

// Status 2 stands for a wrong command line, 0 for help that was asked for; otherwise the command's
// own result is returned.
int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    // Without arguments the text is an error message and goes to standard error; asked for, it is
    // the output.
    std::fputs(tessik_host::usage(""), argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  // argc is at least 2 here, so the length cannot go negative. For "tessik-host info a.clap
  // --params" rest holds the last two words.
  const std::span<const char* const> rest(argv + 2, static_cast<std::size_t>(argc - 2));
  // Every command answers --help, wherever it stands among the arguments.
  for (const char* arg : rest) {
    // Runs before the command's own parsing, so help wins over a wrong option, and even over an
    // option's value: "demo a.clap --out --help" prints help.
    if (std::strcmp(arg, "--help") != 0 && std::strcmp(arg, "-h") != 0) continue;
    // Leaves the loop so that an unknown command reaches the message at the end and status 2
    // instead of printing empty help.
    if (*tessik_host::usage(command) == '\0') break;  // not a command: said below
    std::fputs(tessik_host::usage(command), stdout);
    return 0;
  }
  if (command == "info") {
    std::vector<std::string> files;
    bool with_params = false;
    // The flag may stand before or after the file, so files are only counted once all arguments
    // are read.
    for (const char* arg : rest) {
      if (std::strcmp(arg, "--params") == 0) {
        with_params = true;
      } else if (arg[0] == '-' && arg[1] != '\0') {
        std::fprintf(stderr, "tessik-host: info: unknown option \"%s\"\n", arg);
        return 2;
      } else {
        // A lone "-" does not count as an option and is kept as a file name.
        files.emplace_back(arg);
      }
    }
    if (files.size() != 1) {
      std::fprintf(stderr, "tessik-host: info takes one argument, the plug-in file\n");
      return 2;
    }
    return tessik_host::info(files.front(), with_params);
  }
  if (command == "render") return run(tessik_host::parse_render_args(rest), tessik_host::render);
  if (command == "bench") return run(tessik_host::parse_bench_args(rest), tessik_host::bench);
  if (command == "gui") return run(tessik_host::parse_gui_args(rest), tessik_host::gui);
  if (command == "demo") return run(tessik_host::parse_demo_args(rest), tessik_host::demo);
  std::fprintf(stderr, "tessik-host: unknown command \"%s\" (try --help)\n", command.c_str());
  return 2;
}
