/*
 * Answers a plug-in's calls to its host: log messages reach stderr, while restart, process and
 * callback requests are dropped.
 */
#include "host.hpp"

#include <cstdio>
#include <cstring>

namespace tessik_host {

Host::Host() {
  // The static callbacks recover the Host from host_data, so it must not move while a plug-in
  // holds host_.
  host_ = clap_host_t{CLAP_VERSION_INIT, this, "tessik-host", "Orvane Labs", "", "0.2.0",
                      get_extension, request, request, request};
  log_ = clap_host_log_t{log};
}

const void* Host::get_extension(const clap_host_t* host, const char* id) {
  auto* self = static_cast<Host*>(host->host_data);
  if (id != nullptr && std::strcmp(id, CLAP_EXT_LOG) == 0) return &self->log_;
  return nullptr;
}

void Host::log(const clap_host_t*, clap_log_severity severity, const char* message) {
  static const char* const kNames[] = {"debug", "info", "warning", "error", "fatal", "host misbehaving",
                                       "plug-in misbehaving"};
  // Severity 6 still has a name; 7 or -1 prints as "log".
  const char* name = severity >= 0 && severity <= 6 ? kNames[severity] : "log";
  std::fprintf(stderr, "plug-in %s: %s\n", name, message);
}

void Host::request(const clap_host_t*) {}

}  // namespace tessik_host
