// Decoding the uri-list of a file drop. Pure.
#include "varnel_host_native/x11/uri_list.hpp"

namespace varnel_host_native::x11 {
namespace {

// Gives 0 to 15 for a hex digit in either case and -1 for anything else, so a caller must test the
// sign before combining two digits.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only s is folded to lower case, so prefix must be given in lower case; a capital in it could
// never match.
bool starts_with_ci(std::string_view s, std::string_view prefix) noexcept {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> file_uri_path(std::string_view uri) {
  if (!starts_with_ci(uri, "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    // Only this machine's files can be opened; file managers write an empty host or localhost.
    if (!host.empty() && !starts_with_ci(host, "localhost")) return std::nullopt;
    // The prefix test above also lets a host such as localhostx through; localhost has nine
    // letters, so this length limit leaves just the exact word or an empty host.
    if (host.size() > 9) return std::nullopt;
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  // A query or fragment is not part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the text: /a%4 has size 4 and its % at index 2, so 4 >= 4
    // refuses it.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int hi = hex_value(rest[i + 1]);
    const int lo = hex_value(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // %C3 gives 12 * 16 + 3 = 195, one raw byte; a UTF-8 character is rebuilt byte by byte this
    // way.
    const char c = static_cast<char>(hi * 16 + lo);
    // A NUL would end the path early for C file calls.
    if (c == '\0') return std::nullopt;
    path += c;
    i += 2;
  }
  return path;
}

std::vector<std::string> uri_list_paths(std::string_view list) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    // A line that is not a local file is passed over without ending the list.
    if (std::optional<std::string> p = file_uri_path(line)) paths.push_back(std::move(*p));
  }
  return paths;
}

}  // namespace varnel_host_native::x11
