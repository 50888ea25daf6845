// The descriptor records: each C record is the first member of a struct that also holds the
// product, so a callback given the record finds everything.
#pragma once

#include "instance.hpp"

#include "varnel_lv2/descriptors.hpp"

namespace varnel_lv2 {

struct PluginRecord {
  LV2_Descriptor record;  // first: the host's descriptor pointer is this struct's
  const varnel_plugin::Product* product;
  const Names* names;
};

struct UiRecord {
  LV2UI_Descriptor record;  // first, as above
  const varnel_plugin::Product* product;
  const Names* names;
};

struct Descriptors::Records {
  Names names;
  PluginRecord plugin;
  UiRecord ui;
};

// The callbacks, in plugin.cpp and ui.cpp.
void fill_plugin_record(PluginRecord& record);
void fill_ui_record(UiRecord& record);

}  // namespace varnel_lv2
