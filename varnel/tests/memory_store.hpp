// A preset store in memory for the editor's and the libraries' tests: the store contract's
// names and listing order without a disk. Tests only.
#pragma once

#include "varnel/presets.hpp"

#include <map>
#include <string>
#include <vector>

namespace varnel_testing {

// Maps folder name to preset name to preset text. Tests may fill or inspect the maps directly, but
// the root entry must stay: listing the tree looks it up with at(), which throws if it is gone.
class MemoryStore final : public varnel::PresetStore {
 public:
  // Folder "" is the root (no folder can be named "").
  std::map<std::string, std::map<std::string, std::string>> folders{{"", {}}};

  // Lists the root first, with no folder name, then the named folders. Names go through sort_names
  // because the map's own byte order need not be the listing order.
  std::vector<varnel::Folder> tree() const override {
    std::vector<varnel::Folder> out;
    std::vector<std::string> names;
    for (const auto& [folder, presets] : folders)
      if (!folder.empty()) names.push_back(folder);
    varnel::sort_names(names);
    out.push_back({listed(folders.at("")), std::nullopt});
    for (const std::string& name : names) out.push_back({listed(folders.at(name)), name});
    return out;
  }
  // An invalid path, an unknown folder and an unknown preset all give nullopt. Lookups use the
  // validated path rather than the caller's, and find() keeps a read from creating entries.
  std::optional<std::string> read(const varnel::PresetPath& path) const override {
    auto valid = varnel::valid_path(path);
    if (!valid) return std::nullopt;
    const auto folder = folders.find(valid->folder.value_or(""));
    if (folder == folders.end()) return std::nullopt;
    const auto preset = folder->second.find(valid->name);
    if (preset == folder->second.end()) return std::nullopt;
    return preset->second;
  }
  // Overwrites an existing preset and creates a missing folder on the way. The counter rises
  // before validation, so refused writes are counted too.
  varnel_core::Status write(const varnel::PresetPath& path, std::string_view text) override {
    ++writes;
    auto valid = varnel::valid_path(path);
    if (!valid) return varnel_core::failure(valid.error());
    folders[valid->folder.value_or("")][valid->name] = std::string(text);
    return {};
  }
  varnel_core::Status remove(const varnel::PresetPath&) override { return unused(); }
  varnel_core::Status add_folder(std::string_view name) override {
    auto valid = varnel::valid_folder_name(name);
    if (!valid) return varnel_core::failure(valid.error());
    if (folders.contains(*valid)) return varnel_core::failure("a folder called \"" + *valid + "\" already exists");
    // The lookup alone inserts an empty folder. The check above it matters because otherwise a
    // duplicate would be reported as added.
    folders[*valid];
    return {};
  }
  varnel_core::Status rename_folder(std::string_view, std::string_view) override { return unused(); }
  varnel_core::Status remove_folder(std::string_view) override { return unused(); }
  varnel_core::Status rename(const varnel::PresetPath&, std::string_view) override { return unused(); }
  varnel_core::Status move_to(const varnel::PresetPath&, const std::optional<std::string>&) override { return unused(); }

  int writes = 0;

 private:
  static std::vector<std::string> listed(const std::map<std::string, std::string>& presets) {
    std::vector<std::string> names;
    for (const auto& [name, text] : presets) names.push_back(name);
    varnel::sort_names(names);
    return names;
  }
  // Returned by the operations that this store does not carry out, so a test that reaches one gets
  // a failure instead of a false success.
  static varnel_core::Status unused() { return varnel_core::failure("not used by these tests"); }
};

}  // namespace varnel_testing
