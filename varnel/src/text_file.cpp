// Whole-file text reads with POSIX calls, so that a FIFO or device named like a preset can't
// block the host's main thread and every failure has the system's own description.
#include "varnel/text_file.hpp"

#include "varnel_core/utf8.hpp"

#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

using varnel_core::failure;

namespace {

std::string os_error(int code) { return std::generic_category().message(code); }

class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

}  // namespace

varnel_core::Result<std::string> read_text_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; regular files ignore it.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return failure(os_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure(os_error(errno));
  if (S_ISDIR(info.st_mode)) return failure(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return failure("not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > kTextFileLimit) return failure("larger than 64 MiB");
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(os_error(errno));
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > kTextFileLimit) return failure("larger than 64 MiB");  // it grew while read
  }
  if (!varnel_core::is_valid_utf8(text)) return failure("not UTF-8 text");
  return text;
}

}  // namespace varnel
