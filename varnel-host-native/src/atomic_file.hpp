// Files replaced whole: each write goes to a temporary file of its own beside the target and
// is renamed into place, so readers see the old file or the new one, never a part, and two
// programs saving the same name never write into one file. Main thread; blocking file I/O.
#pragma once

#include "varnel_core/result.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace varnel_host_native::detail {

// A temporary file of "{file}" is ".{file}.tmp.XXXXXX" (six random letters or digits): the
// leading dot keeps it out of listings. This many bytes longer than the file's own name.
inline constexpr std::size_t kTemporaryNameExtra = 12;

// The longest file name the file systems we run on take (NAME_MAX).
inline constexpr std::size_t kFileNameLimit = 255;

// Older temporary files than this are what a crash left behind; younger ones may belong to
// a save still running in another instance.
inline constexpr std::chrono::minutes kStaleAfter{10};

// A temporary file being written; removed again unless it was moved into place.
class TemporaryFile {
 public:
  // A new file beside `target` (created exclusively, never through a link), mode 0666 less
  // the umask. Failure: the system's description.
  static varnel_core::Result<TemporaryFile> create_for(const std::filesystem::path& target);
  // How messages name the temporary files of `target`: ".{file}.tmp.XXXXXX" beside it.
  static std::filesystem::path pattern_for(const std::filesystem::path& target);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  ~TemporaryFile();

  const std::filesystem::path& path() const noexcept { return path_; }

  // Writes all of `text`, then makes it durable (`sync`) or only starts writing it to disk
  // without waiting (for batches that sync their folders once at the end). Failure: the
  // system's description.
  varnel_core::Status write(std::string_view text, bool sync);
  // Gives the file these permission bits (a replaced file keeps its own).
  void set_mode(unsigned mode) noexcept;
  // Closes and moves the file to `target` with `move` (rename(2) semantics: 0, or -1 with
  // errno). 0, or the errno value of the failure; the temporary file is then removed.
  int place(const std::filesystem::path& target, int (*move)(const char*, const char*));

 private:
  TemporaryFile(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::filesystem::path path_;  // empty once placed or moved from
};

// rename(2) that never replaces anything: fails with EEXIST when `to` exists, even when it
// appeared a moment ago. 0, or -1 with errno.
int rename_no_replace(const char* from, const char* to) noexcept;

// What rename_no_replace does where the kernel or the file system lacks RENAME_NOREPLACE: a
// hard link (which never replaces) and then the old name removed; where there are no hard
// links (or `from` is a folder), a check and a plain rename.
int rename_no_replace_fallback(const char* from, const char* to) noexcept;

// Best effort: makes renames in `dir` survive a power cut.
void sync_directory(const std::filesystem::path& dir) noexcept;

// Removes the temporary files of `file_name` in `dir` (".{file_name}.tmp.XXXXXX", and the
// fixed ".{file_name}.tmp" of earlier versions) last changed at least kStaleAfter before `now`.
void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view file_name,
                              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace varnel_host_native::detail
