// Whole-file replacement with POSIX calls: exclusive creation of a uniquely named temporary
// file (O_EXCL | O_NOFOLLOW, so neither another writer's file nor a planted link is ever
// opened), rename into place, and renames that refuse to replace.
#include "atomic_file.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace varnel_host_native::detail {

namespace fs = std::filesystem;
using varnel_core::failure;
using varnel_core::Status;

namespace {

constexpr std::string_view kTemporaryTag = ".tmp";
constexpr std::size_t kRandomLength = 6;
static_assert(kTemporaryNameExtra == 1 + kTemporaryTag.size() + 1 + kRandomLength);

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string os_error(int code) { return std::generic_category().message(code); }

// Six characters no other writer is likely to pick; O_EXCL settles the unlikely case. Fresh
// kernel randomness each time: a generator seeded once would repeat itself in forked copies.
std::string random_suffix() {
  std::array<unsigned char, kRandomLength> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
    static std::atomic<std::uint64_t> counter{0};
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t z = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                      (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15u);
    for (unsigned char& b : bytes) {
      z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9u;
      b = static_cast<unsigned char>(z >> 56);
    }
  }
  std::string out;
  for (const unsigned char b : bytes) out += kAlphabet[b % kAlphabet.size()];
  return out;
}

bool is_random_suffix(std::string_view s) {
  return s.size() == kRandomLength && s.find_first_not_of(kAlphabet) == std::string_view::npos;
}

}  // namespace

namespace {

fs::path temporary_path(const fs::path& target, std::string_view suffix) {
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  return dir / ("." + target.filename().native() + std::string(kTemporaryTag) + "." + std::string(suffix));
}

}  // namespace

varnel_core::Result<TemporaryFile> TemporaryFile::create_for(const fs::path& target) {
  int code = EEXIST;
  for (int attempt = 0; attempt < 16 && code == EEXIST; ++attempt) {
    fs::path path = temporary_path(target, random_suffix());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return TemporaryFile(fd, std::move(path));
    code = errno;
  }
  return failure(os_error(code));
}

fs::path TemporaryFile::pattern_for(const fs::path& target) { return temporary_path(target, "XXXXXX"); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, fs::path())) {}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

Status TemporaryFile::write(std::string_view text, bool sync) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failure(os_error(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  if (sync) {
    if (::fsync(fd_) != 0) return failure(os_error(errno));
  } else {
    // The data starts on its way to the disk now; the batch's folder sync then finds it there.
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
  return {};
}

void TemporaryFile::set_mode(unsigned mode) noexcept { ::fchmod(fd_, static_cast<mode_t>(mode & 07777u)); }

int TemporaryFile::place(const fs::path& target, int (*move)(const char*, const char*)) {
  // A full disk can surface only at close on some file systems.
  const int closed = ::close(std::exchange(fd_, -1));
  int code = closed != 0 && errno != EINTR ? errno : 0;
  if (code == 0 && move(path_.c_str(), target.c_str()) != 0) code = errno;
  if (code != 0) ::unlink(path_.c_str());
  path_.clear();
  return code;
}

int rename_no_replace(const char* from, const char* to) noexcept {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL: a file system without the flag; ENOSYS: a kernel without the call.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return rename_no_replace_fallback(from, to);
}

int rename_no_replace_fallback(const char* from, const char* to) noexcept {
  if (::link(from, to) == 0) {
    if (::unlink(from) == 0) return 0;
    const int code = errno;
    ::unlink(to);  // one name again, as before
    errno = code;
    return -1;
  }
  // EPERM: a folder, or a file system without hard links (EOPNOTSUPP too).
  if (errno != EPERM && errno != EOPNOTSUPP) return -1;
  struct stat info {};
  if (::lstat(to, &info) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(from, to);
}

void sync_directory(const fs::path& dir) noexcept {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void remove_stale_temporaries(const fs::path& dir, std::string_view file_name, std::chrono::system_clock::time_point now) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  const std::string prefix = "." + std::string(file_name) + std::string(kTemporaryTag);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    // This scheme's ".XXXXXX", or nothing: the fixed name earlier versions used.
    if (!rest.empty() && !(rest.front() == '.' && is_random_suffix(rest.substr(1)))) continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    if (now - changed >= kStaleAfter) ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace varnel_host_native::detail
