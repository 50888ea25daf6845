// Stops the program when a product's static tables (parameters, layout, bindings, assets)
// disagree. No user input or host data reaches it; any thread.
#pragma once

#include <string_view>

namespace varnel_core {

[[noreturn]] void internal_error(std::string_view message) noexcept;

}  // namespace varnel_core
