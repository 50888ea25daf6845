// The bundle's Turtle, written from the product's description at build time so the ports,
// ranges and names can never drift from the parameter table. Pure functions; any thread.
#pragma once

#include "varnel_plugin/product.hpp"

#include <string>
#include <string_view>

namespace varnel_lv2 {

// manifest.ttl: the plug-in and its UI, both in `binary` (a file name inside the bundle),
// described in `data_file`.
std::string manifest_ttl(const varnel_plugin::Product& product, std::string_view binary, std::string_view data_file);

// The plug-in's data: its ports (audio, then a control per parameter in id order with name,
// range, default, unit, toggled/integer/enumeration and scale points), features, state
// interface and the X11 UI.
std::string plugin_ttl(const varnel_plugin::Product& product);

}  // namespace varnel_lv2
