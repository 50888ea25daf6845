// The library's one export. Everything behind it is the framework's entry holder serving
// Tessik's description.
#include "tessik/plugin.hpp"
#include "varnel_clap/clap_abi.h"
#include "varnel_clap/entry.hpp"

namespace {

varnel_clap::Entry& holder() {
  static const tessik::TessikPlugin product;
  static varnel_clap::Entry entry(product);
  return entry;
}

bool entry_init(const char* plugin_path) { return holder().init(plugin_path); }
void entry_deinit() { holder().deinit(); }
const void* entry_get_factory(const char* factory_id) { return holder().get_factory(factory_id); }

}  // namespace

extern "C" {
__attribute__((visibility("default"))) extern const clap_plugin_entry_t clap_entry;
const clap_plugin_entry_t clap_entry = {CLAP_VERSION_INIT, entry_init, entry_deinit, entry_get_factory};
}
