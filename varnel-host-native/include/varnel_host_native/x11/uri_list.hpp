// The text/uri-list payload of a file drop: which local files were dropped. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_host_native::x11 {

// The local path of one "file:" URI ("file:///p", "file://localhost/p", "file:/p"),
// percent-decoded; none for other schemes, remote hosts, malformed escapes and paths that
// decode to a NUL byte.
std::optional<std::string> file_uri_path(std::string_view uri);

// The paths of the file URIs in a uri-list: one URI per CRLF (or LF) line, lines starting
// with '#' are comments; entries that are not local files are skipped.
std::vector<std::string> uri_list_paths(std::string_view list);

}  // namespace varnel_host_native::x11
