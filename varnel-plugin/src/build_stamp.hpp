// The build stamp shown in the editor's badge: a seven-character short revision, a space and
// the build time as HH:MM (UTC), 13 characters in all, fixed when the build is configured.
#pragma once

#include <string_view>

namespace varnel_plugin {

std::string_view build_stamp() noexcept;

}  // namespace varnel_plugin
