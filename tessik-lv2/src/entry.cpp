// The library's two exports. Everything behind them is the framework's descriptor holder
// serving Tessik's description.
#include "tessik/plugin.hpp"
#include "varnel_lv2/descriptors.hpp"

namespace {

const varnel_lv2::Descriptors& holder() {
  static const tessik::TessikPlugin product;
  static const varnel_lv2::Descriptors descriptors(product);
  return descriptors;
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index);
__attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index);

const LV2_Descriptor* lv2_descriptor(uint32_t index) { return holder().plugin(index); }
const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) { return holder().ui(index); }
}
