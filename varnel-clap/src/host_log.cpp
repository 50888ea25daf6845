/*
 * Hands a message to the host's own log or prints it to standard error under one of two prefixes,
 * never both; the printed form drops the severity, and factory errors are always printed.
 */
#include "host_log.hpp"

#include <cstdio>
#include <cstring>

namespace varnel_clap {

void report(const clap_host_t* host, clap_log_severity severity, const char* message) noexcept {
  if (host != nullptr && host->get_extension != nullptr) {
    const auto* log = static_cast<const clap_host_log_t*>(host->get_extension(host, CLAP_EXT_LOG));
    if (log != nullptr && log->log != nullptr) {
      log->log(host, severity, message);
      return;
    }
  }
  std::fprintf(stderr, "[CLAP_PLUGIN_ERROR] %s\n", message);
}

void factory_error(const char* message) noexcept {
  std::fprintf(stderr, "[CLAP_PLUGIN_FACTORY_ERROR] %s\n", message);
}

}  // namespace varnel_clap
