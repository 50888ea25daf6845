// A .clap module loaded and initialised once for the whole test program, as a host keeps it, and
// its plug-in factory. A program loads one module this way.
#pragma once

#include "varnel_clap/clap_abi.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace varnel_clap_testing {

inline const clap_plugin_factory_t& loaded_factory(const char* path) {
  static const std::string first = path;
  if (first != path) throw std::logic_error("a test program loads one module: " + first);
  static const clap_plugin_factory_t* f = [] {
    void* lib = dlopen(first.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) throw std::runtime_error(dlerror());
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(lib, "clap_entry"));
    if (entry == nullptr || !entry->init(first.c_str())) throw std::runtime_error(first + ": no usable clap_entry");
    return static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  }();
  return *f;
}

}  // namespace varnel_clap_testing
