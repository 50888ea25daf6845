// The one place failures are made and internal errors stop the program.
#include "varnel_core/internal_error.hpp"
#include "varnel_core/result.hpp"

#include <cstdio>
#include <cstdlib>

namespace varnel_core {

Failure failure(std::string message) { return Failure{std::move(message)}; }

void internal_error(std::string_view message) noexcept {
  std::fprintf(stderr, "internal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace varnel_core
