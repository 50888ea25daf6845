// Descriptors: the process-wide holder behind a product's exported `lv2_descriptor` and
// `lv2ui_descriptor`: one plug-in (the product) and one X11 UI (its editor), both built once
// from the product's description. Any thread after construction.
#pragma once

#include "varnel_plugin/product.hpp"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <memory>

namespace varnel_lv2 {

class Descriptors {
 public:
  // Stops with an internal error when the product's table cannot be served as ports.
  explicit Descriptors(const varnel_plugin::Product& product);
  ~Descriptors();
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;

  // Index 0 is the product; any other index null.
  const LV2_Descriptor* plugin(std::uint32_t index) const noexcept;
  const LV2UI_Descriptor* ui(std::uint32_t index) const noexcept;

  struct Records;  // the descriptor records and the strings they point into

 private:
  std::unique_ptr<Records> records_;
};

}  // namespace varnel_lv2
