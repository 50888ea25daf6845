// DirStore: user presets as text files in a folder tree on disk, "{root}/{name}.preset" and
// "{root}/{folder}/{name}.preset". Names follow the store's rules and fit the file system,
// every directory touched is checked to lie inside the root after resolving links, files are
// replaced atomically through a temporary file of each write's own, and renames and moves
// never replace anything. Several instances may use one folder at once. Main thread.
#pragma once

#include "varnel/presets.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel_host_native {

class DirStore final : public varnel::PresetStore {
 public:
  // rename(2) semantics: 0, or -1 with errno. `rename_file` moves a finished temporary file
  // over the preset; `move_file` renames and moves presets and folders, failing with EEXIST
  // rather than replacing anything. Tests pass their own to interrupt a write or to make a
  // preset appear at that moment.
  using RenameFn = int (*)(const char* from, const char* to);

  // The longest preset name in bytes: its temporary file name (".{name}.preset.tmp.XXXXXX")
  // must still fit a file name (255 bytes).
  static constexpr std::size_t kNameLimit = 236;
  // The longest folder name in bytes.
  static constexpr std::size_t kFolderNameLimit = 255;

  // `root` need not exist until something is written.
  explicit DirStore(std::filesystem::path root, RenameFn rename_file = &system_rename,
                    RenameFn move_file = &system_move);

  // "$HOME/Library/Audio/Presets/{vendor}/{product}" on every platform, so presets move
  // between machines unchanged. None when HOME is unset or not an absolute path. Creates nothing.
  static std::optional<DirStore> default_for(std::string_view vendor, std::string_view product);

  const std::filesystem::path& root_path() const noexcept { return root_; }

  std::vector<varnel::Folder> tree() const override;
  std::optional<std::string> read(const varnel::PresetPath& path) const override;
  varnel_core::Status write(const varnel::PresetPath& path, std::string_view text) override;
  varnel_core::Status remove(const varnel::PresetPath& path) override;
  varnel_core::Status add_folder(std::string_view name) override;
  varnel_core::Status rename_folder(std::string_view old_name, std::string_view new_name) override;
  varnel_core::Status remove_folder(std::string_view name) override;
  varnel_core::Status rename(const varnel::PresetPath& path, std::string_view new_name) override;
  varnel_core::Status move_to(const varnel::PresetPath& path, const std::optional<std::string>& folder) override;
  // Whether anything at all is at the preset's name, readable or not: one look at the path.
  bool exists(const varnel::PresetPath& path) const override;
  // Within a batch, a new preset's file and folder are synced at end_batch (each folder
  // once); a write over an existing preset is still synced before it returns.
  void begin_batch() override;
  void end_batch() override;

  static int system_rename(const char* from, const char* to) noexcept;
  // Never replaces: renameat2 with RENAME_NOREPLACE, else a hard link and an unlink.
  static int system_move(const char* from, const char* to) noexcept;

 private:
  // Creates the root (and parents) and returns its canonical path.
  varnel_core::Result<std::filesystem::path> root() const;
  // The canonical `dir`, when it lies inside the canonical root.
  varnel_core::Result<std::filesystem::path> ensure_within(const std::filesystem::path& dir) const;
  // root/name, which must be a real folder (not a link) inside the root.
  varnel_core::Result<std::filesystem::path> existing_folder(std::string_view name) const;
  // The folder of a valid path: the root or root/folder (not resolved).
  std::filesystem::path folder_dir(const std::optional<std::string>& folder) const;
  std::filesystem::path file(const varnel::PresetPath& valid) const;
  varnel_core::Status relocate(const varnel::PresetPath& from, const varnel::PresetPath& to);

  std::filesystem::path root_;
  RenameFn rename_file_;
  RenameFn move_file_;
  bool batch_ = false;
  std::vector<std::filesystem::path> unsynced_;  // folders of a batch's writes, each once
};

}  // namespace varnel_host_native
