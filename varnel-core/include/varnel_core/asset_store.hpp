// The asset store: images that are not embedded in the program but supplied by name at run
// time. Rasters ask for names here; a loader (if any) takes the queue and fills the store.
// One store per thread, used by everything on that thread (the editor's main thread).
#pragma once

#include "varnel_text/pixels.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_core {

class AssetStore {
 public:
  // This thread's store: empty, generation 0, until something loads an image into it.
  static AssetStore& current() noexcept;

  // Asks for the image `name` (compared byte for byte) unless it is loaded. A name is queued
  // once, the first time it is asked for.
  void request(std::string_view name);
  bool is_requested(std::string_view name) const;
  // The names asked for, in request order, that no loader has taken yet.
  const std::vector<std::string>& queue() const noexcept { return queue_; }
  // Hands the queue to a loader and empties it; the names stay requested.
  std::vector<std::string> take_queue() noexcept;

  // The image loaded as `name`; null when there is none.
  std::shared_ptr<const varnel_text::PixelBuffer> loaded(std::string_view name) const;
  // Makes `pixels` the image `name` (replacing any earlier one) and moves the generation.
  void load(std::string_view name, std::shared_ptr<const varnel_text::PixelBuffer> pixels);
  // Changes whenever the loaded images change, so renderings made without them go stale.
  std::uint64_t generation() const noexcept { return generation_; }

 private:
  std::vector<std::string> queue_;
  std::set<std::string, std::less<>> requested_;
  std::map<std::string, std::shared_ptr<const varnel_text::PixelBuffer>, std::less<>> loaded_;
  std::uint64_t generation_ = 0;
};

}  // namespace varnel_core
