// Entry: the process-wide holder behind a product's exported `clap_entry`. It builds the
// descriptor and factory on the first init (or get_factory) and releases them when the init
// count falls to zero. Every operation is serialised by one mutex; any thread.
#pragma once

#include "varnel_clap/clap_abi.h"
#include "varnel_plugin/product.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

namespace varnel_clap {

class Entry {
 public:
  explicit Entry(const varnel_plugin::Product& product) noexcept;
  ~Entry();
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  bool init(const char* plugin_path) noexcept;
  void deinit() noexcept;
  // The factory for exactly "clap.plugin-factory", else null.
  const void* get_factory(const char* factory_id) noexcept;

  bool is_instantiated() const noexcept;
  std::uint32_t init_count() const noexcept;

  struct Factory;  // the factory record and the descriptor it owns

 private:
  void instantiate_locked();

  const varnel_plugin::Product& product_;
  mutable std::mutex mutex_;
  std::unique_ptr<Factory> factory_;
  std::uint32_t count_ = 0;
};

}  // namespace varnel_clap
