// Loads a .clap library and reaches its plug-in factory exactly as a DAW does.
#pragma once

#include "varnel_clap/clap_abi.h"
#include "varnel_core/result.hpp"

#include <string>

namespace tessik_host {

class PluginLibrary {
 public:
  // dlopen, clap_entry, init, get_factory; a one-line message for each way that can fail.
  static varnel_core::Result<PluginLibrary> open(const std::string& path);

  PluginLibrary(PluginLibrary&& other) noexcept;
  PluginLibrary& operator=(PluginLibrary&&) = delete;
  PluginLibrary(const PluginLibrary&) = delete;
  ~PluginLibrary();

  const clap_plugin_entry_t& entry() const { return *entry_; }
  const clap_plugin_factory_t& factory() const { return *factory_; }
  const std::string& path() const { return path_; }

 private:
  PluginLibrary(std::string path, void* handle, const clap_plugin_entry_t* entry,
                const clap_plugin_factory_t* factory);

  std::string path_;
  void* handle_ = nullptr;
  const clap_plugin_entry_t* entry_ = nullptr;
  const clap_plugin_factory_t* factory_ = nullptr;
};

}  // namespace tessik_host
