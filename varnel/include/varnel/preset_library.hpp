// Preset libraries: one UTF-8 text carrying many presets and their folders, so that a whole
// user store can be exported and imported at once. Main thread (it works on a store).
#pragma once

#include "varnel/presets.hpp"
#include "varnel_core/result.hpp"
#include "varnel_model/preset.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

inline constexpr std::uint32_t kLibraryFormat = 1;

struct LibraryEntry {
  PresetPath path;   // as written in the section, not yet validated
  std::string text;  // the preset's own text, ending with one LF
  friend bool operator==(const LibraryEntry&, const LibraryEntry&) = default;
};

struct Library {
  std::optional<std::string> product;
  std::optional<std::string> version;
  std::vector<std::string> folders;   // declared by empty-folder sections, in file order
  std::vector<LibraryEntry> entries;  // in file order
};

struct LibraryImport {
  std::vector<std::string> skipped;  // one message per folder or preset not imported, in order
  std::size_t imported = 0;
  std::size_t renamed = 0;  // of those imported, written under another name than their own

  // "Imported 2 presets (1 renamed, 1 skipped: {first skipped message})".
  std::string summary() const;
};

struct LibraryExport {
  std::string text;
  std::size_t count = 0;  // presets written; 0 means there was nothing to export
};

// The first non-blank line, trimmed, is "# varnel preset library".
bool is_library(std::string_view text);

// Fails with the first problem, naming its line.
varnel_core::Result<Library> parse_library(std::string_view text);

// Every readable preset of the store, and its empty folders. Presets that can't be read are
// left out.
LibraryExport export_library(const PresetStore& store, const std::optional<varnel_model::AppVersion>& app);

// Writes every acceptable entry into the store, never over an existing preset: a clash takes
// the first free "{name} 2", "{name} 3", ... (names compared lower-cased). What can't be
// imported is skipped with a message. The caller holds the store for the whole import, which
// runs as one batch (PresetStore::begin_batch).
LibraryImport import_library(PresetStore& store, const Library& library,
                             const std::optional<varnel_model::AppVersion>& app);

// A store folder known to an import, with its presets' lower-cased names.
struct KnownFolder {
  std::optional<std::string> name;  // the store's spelling; absent for the root
  std::vector<std::string> presets;
};

// The known folders of `store`, the root first.
std::vector<KnownFolder> known_folders(const PresetStore& store);

// The index in `known` of `folder` (none: the root), matched ignoring case; a folder not yet
// known is added to the store and to `known`.
varnel_core::Result<std::size_t> folder_index(PresetStore& store, std::vector<KnownFolder>& known,
                                              const std::optional<std::string>& folder);

}  // namespace varnel
