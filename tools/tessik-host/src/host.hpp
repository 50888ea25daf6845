// The host side of one plug-in instance: a clap_host whose log prints to standard error.
// Main thread only (the tool runs audio on the same thread).
#pragma once

#include "varnel_clap/clap_abi.h"

namespace tessik_host {

class Host {
 public:
  Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  const clap_host_t* clap() const { return &host_; }

 private:
  static const void* get_extension(const clap_host_t* host, const char* id);
  static void log(const clap_host_t* host, clap_log_severity severity, const char* message);
  static void request(const clap_host_t* host);

  clap_host_t host_;
  clap_host_log_t log_;
};

}  // namespace tessik_host
