// The holder behind the exported descriptor functions.
#include "records.hpp"

#include "varnel_core/internal_error.hpp"
#include "varnel_lv2/names.hpp"

namespace varnel_lv2 {

// The records live on the heap, so the pointers set here between their parts stay valid for the
// holder's lifetime. The product is kept by address and must outlive it.
Descriptors::Descriptors(const varnel_plugin::Product& product) : records_(std::make_unique<Records>()) {
  const varnel_plugin::PluginIdentity& who = product.identity();
  Names& names = records_->names;
  names.plugin = plugin_uri(who);
  names.ui = ui_uri(who);
  names.state_key = state_key_uri(who);
  auto order = port_order(product.params());
  if (!order) varnel_core::internal_error("parameter names do not make distinct LV2 port symbols");
  names.order = std::move(*order);
  records_->plugin.product = &product;
  records_->plugin.names = &names;
  // Points into the string's own buffer, so the name must be set before this and never changed
  // afterwards.
  records_->plugin.record.URI = names.plugin.c_str();
  fill_plugin_record(records_->plugin);
  records_->ui.product = &product;
  records_->ui.names = &names;
  records_->ui.record.URI = names.ui.c_str();
  fill_ui_record(records_->ui);
}

// Defined here because unique_ptr needs the complete Records type, which the header only declares.
Descriptors::~Descriptors() = default;

// LV2 hosts count up from index 0 until they get null, so null ends the listing.
const LV2_Descriptor* Descriptors::plugin(std::uint32_t index) const noexcept {
  return index == 0 ? &records_->plugin.record : nullptr;
}

const LV2UI_Descriptor* Descriptors::ui(std::uint32_t index) const noexcept {
  return index == 0 ? &records_->ui.record : nullptr;
}

}  // namespace varnel_lv2
