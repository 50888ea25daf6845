// Reading a whole text file that a user named (a drop, an import dialog, a preset store).
// Main thread; blocking file I/O on small files.
#pragma once

#include "varnel_core/result.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace varnel {

// Larger files are refused rather than read into memory: no preset or library comes close.
inline constexpr std::size_t kTextFileLimit = std::size_t{64} << 20;

// The whole regular file as UTF-8 text. Failures are the system's description ("No such file
// or directory"), "not a regular file", "larger than 64 MiB" or "not UTF-8 text".
varnel_core::Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace varnel
