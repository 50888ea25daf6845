// tessik-host: loads any .clap through clap_entry as a DAW does. Our end-to-end driver.
#include "commands.hpp"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: tessik-host COMMAND ...\n"
    "\n"
    "commands:\n"
    "  info PLUGIN.clap    describe the plug-ins, extensions, ports and latency\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "info") {
    if (argc != 3) {
      std::fprintf(stderr, "tessik-host: info takes one argument, the plug-in file\n");
      return 2;
    }
    return tessik_host::info(argv[2]);
  }
  std::fprintf(stderr, "tessik-host: unknown command \"%s\" (try --help)\n", command.c_str());
  return 2;
}
