/*
 * Turns a file path into a loaded, initialised CLAP library and holds it for as long as the object
 * lives. open goes through its checks in order and, on failure, undoes just the steps already
 * taken, so it returns a PluginLibrary only with handle, entry and factory all set. Moving hands
 * these three over, and the destructor releases what the object still owns. Plug-in instances run
 * code from the library, so they must be destroyed first.
 */
#include "plugin_library.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

namespace tessik_host {

using varnel_core::failure;

PluginLibrary::PluginLibrary(std::string path, void* handle, const clap_plugin_entry_t* entry,
                             const clap_plugin_factory_t* factory)
    : path_(std::move(path)), handle_(handle), entry_(entry), factory_(factory) {}

PluginLibrary::PluginLibrary(PluginLibrary&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_), entry_(other.entry_), factory_(other.factory_) {
  // The destructor tests for these nulls, so deinit and dlclose run once for each successful open.
  other.handle_ = nullptr, other.entry_ = nullptr, other.factory_ = nullptr;
}

PluginLibrary::~PluginLibrary() {
  // deinit is code inside the library, so it must run before dlclose may unmap it.
  if (entry_ != nullptr) entry_->deinit();
  if (handle_ != nullptr) dlclose(handle_);
}

varnel_core::Result<PluginLibrary> PluginLibrary::open(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return failure(path + ": no such file");
  if (!S_ISREG(st.st_mode)) return failure(path + ": not a file");
  // dlopen searches the library path for names without a slash; a plug-in path is a file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes missing functions fail here rather than in the middle of a later call.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return failure(path + ": cannot load the library (" + (why != nullptr ? why : "unknown reason") + ")");
  }
  const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
  if (entry == nullptr) {
    dlclose(handle);
    return failure(path + ": not a CLAP plug-in (no clap_entry symbol)");
  }
  if (entry->init == nullptr || entry->get_factory == nullptr || entry->deinit == nullptr) {
    dlclose(handle);
    return failure(path + ": clap_entry is incomplete");
  }
  // Checked before init, so no clap_entry function is called on a library with another major
  // version.
  if (entry->clap_version.major != CLAP_VERSION_MAJOR) {
    dlclose(handle);
    return failure(path + ": unsupported CLAP version " + std::to_string(entry->clap_version.major) + "." +
                   std::to_string(entry->clap_version.minor));
  }
  if (!entry->init(file.c_str())) {
    dlclose(handle);
    return failure(path + ": clap_entry.init failed");
  }
  const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
  if (factory == nullptr || factory->get_plugin_count == nullptr || factory->get_plugin_descriptor == nullptr ||
      factory->create_plugin == nullptr) {
    entry->deinit();
    dlclose(handle);
    return failure(path + ": the library offers no plug-in factory");
  }
  return PluginLibrary(path, handle, entry, factory);
}

}  // namespace tessik_host
