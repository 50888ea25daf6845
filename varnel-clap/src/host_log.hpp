// Error reporting to the host: through its "clap.log" when it has one, else standard error.
// Any thread; messages are fixed texts on the audio thread, so nothing allocates there.
#pragma once

#include "varnel_clap/clap_abi.h"

namespace varnel_clap {

// Tolerates a null host, a missing extension or a missing log function.
void report(const clap_host_t* host, clap_log_severity severity, const char* message) noexcept;

// "[CLAP_PLUGIN_FACTORY_ERROR] {}" on standard error.
void factory_error(const char* message) noexcept;

}  // namespace varnel_clap
