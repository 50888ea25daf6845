// The product hook's defaults. Main thread.
#include "varnel_plugin/product.hpp"

#include "varnel_plugin/editor_window.hpp"

#include "varnel_host_native/dir_store.hpp"

namespace varnel_plugin {

// Null means no default store could be had for this vendor and name, so callers must check before
// use.
std::unique_ptr<varnel::PresetStore> Product::preset_store() const {
  auto store = varnel_host_native::DirStore::default_for(identity().vendor, identity().name);
  if (!store) return nullptr;
  return std::make_unique<varnel_host_native::DirStore>(std::move(*store));
}

const varnel_core::RasterSet& Product::faceplate() const noexcept {
  // Static, because the function returns a reference that has to outlive the call.
  static constexpr varnel_core::RasterSet kNone{};
  return kNone;
}

// A product that does not override this shares the one platform factory.
WindowFactory& Product::window_factory() const { return platform_window_factory(); }

}  // namespace varnel_plugin
