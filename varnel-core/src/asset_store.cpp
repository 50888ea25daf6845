// The per-thread asset store. Nothing in the product loads named images, so in practice each
// thread's store stays empty at generation 0.
#include "varnel_core/asset_store.hpp"

#include <utility>

namespace varnel_core {

AssetStore& AssetStore::current() noexcept {
  // Per thread so that no lock is needed: the store is only used where the editor draws.
  thread_local AssetStore store;
  return store;
}

void AssetStore::request(std::string_view name) {
  if (loaded_.contains(name)) return;
  if (requested_.emplace(name).second) queue_.emplace_back(name);
}

bool AssetStore::is_requested(std::string_view name) const { return requested_.contains(name); }

std::vector<std::string> AssetStore::take_queue() noexcept { return std::exchange(queue_, {}); }

std::shared_ptr<const varnel_text::PixelBuffer> AssetStore::loaded(std::string_view name) const {
  const auto it = loaded_.find(name);
  return it == loaded_.end() ? nullptr : it->second;
}

void AssetStore::load(std::string_view name, std::shared_ptr<const varnel_text::PixelBuffer> pixels) {
  const auto it = loaded_.find(name);
  if (it == loaded_.end()) {
    loaded_.emplace(std::string(name), std::move(pixels));
  } else {
    it->second = std::move(pixels);
  }
  ++generation_;
}

}  // namespace varnel_core
