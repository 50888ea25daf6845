// Writes Tessik.lv2's manifest.ttl and Tessik.ttl into the bundle folder given as the only
// argument. Runs at build time, so the Turtle always follows the parameter table.
#include "tessik/plugin.hpp"
#include "varnel_lv2/turtle.hpp"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "could not write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BUNDLE_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const tessik::TessikPlugin product;
  const bool ok = write(dir + "/manifest.ttl", varnel_lv2::manifest_ttl(product, "Tessik.so", "Tessik.ttl")) &&
                  write(dir + "/Tessik.ttl", varnel_lv2::plugin_ttl(product));
  return ok ? 0 : 1;
}
