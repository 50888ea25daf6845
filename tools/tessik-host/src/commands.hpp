// The tool's commands; each returns the process exit status.
#pragma once

#include <string>

namespace tessik_host {

int info(const std::string& plugin_path);

}  // namespace tessik_host
